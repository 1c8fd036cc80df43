/*
 * Splits, counts, cuts, normalizes and case-maps UTF-8 text with ICU. Functions taking text
 * convert it with toICU, work on UTF-16 offsets and go back through toUTF8, so no offset is ever
 * one into the caller's bytes. The cluster functions share one break iterator per thread, which
 * keeps pointing at the text it was last given: each use must call setText first and keep that
 * text alive and unchanged until it is done.
 */
#include "kit/base/Graphemes.hpp"

#include "kit/base/Unicode.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <memory>
#include <stdexcept>

namespace vel {
namespace {

icu::UnicodeString toICU(std::string_view text) {
    // Ill-formed input is repaired first, so decodeUTF8Lossy decides how bad bytes are replaced,
    // not fromUTF8.
    auto valid = isValidUTF8(text) ? std::string(text) : decodeUTF8Lossy(text);
    return icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), static_cast<std::int32_t>(valid.size())));
}

std::string toUTF8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Break iterators are not thread-safe and costly to build: one per thread,
// cloned from a prototype made once.
icu::BreakIterator& characterIterator() {
    // Runs on a thread's first call; if it throws, nothing is stored and the next call tries
    // again.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !made) throw std::runtime_error("ICU character break iterator unavailable");
        return made;
    }();
    return *iterator;
}

// Gives `visit` each cluster as a half-open range until it returns false; empty text gives none.
// `visit` must not start another walk, which would move this same iterator.
template <typename Visit>
void forEachCluster(const icu::UnicodeString& text, Visit visit) {
    auto& it = characterIterator();
    it.setText(text);
    std::int32_t start = it.first();
    for (std::int32_t end = it.next(); end != icu::BreakIterator::DONE; start = end, end = it.next()) {
        if (!visit(start, end)) break;
    }
}

const icu::Normalizer2& nfc() {
    UErrorCode status = U_ZERO_ERROR;
    const auto* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || !normalizer) throw std::runtime_error("ICU NFC normalizer unavailable");
    // ICU owns this shared instance, so nobody deletes it.
    return *normalizer;
}

}  // namespace

std::vector<std::string> graphemeClusters(std::string_view text) {
    auto u = toICU(text);
    std::vector<std::string> clusters;
    forEachCluster(u, [&](std::int32_t start, std::int32_t end) {
        clusters.push_back(toUTF8(u.tempSubStringBetween(start, end)));
        return true;
    });
    return clusters;
}

std::size_t graphemeCount(std::string_view text) {
    auto u = toICU(text);
    std::size_t count = 0;
    forEachCluster(u, [&](std::int32_t, std::int32_t) {
        ++count;
        return true;
    });
    return count;
}

std::string graphemePrefix(std::string_view text, std::size_t count) {
    auto u = toICU(text);
    std::int32_t cut = 0;
    std::size_t seen = 0;
    if (count == 0) return {};
    forEachCluster(u, [&](std::int32_t, std::int32_t end) {
        cut = end;
        // With "abc" and a count of 2, the ends 1 and 2 are seen, the second answer is false and
        // `cut` stays 2. Text with fewer clusters leaves `cut` at its end.
        return ++seen < count;
    });
    return toUTF8(u.tempSubStringBetween(0, cut));
}

std::string graphemeSuffix(std::string_view text, std::size_t count) {
    auto u = toICU(text);
    std::vector<std::int32_t> starts;
    forEachCluster(u, [&](std::int32_t start, std::int32_t) {
        starts.push_back(start);
        return true;
    });
    // Tested before the subtraction below, which would otherwise wrap around.
    if (count >= starts.size()) return toUTF8(u);
    // A count of 0 would index one past the last start.
    if (count == 0) return {};
    return toUTF8(u.tempSubStringBetween(starts[starts.size() - count], u.length()));
}

std::string droppingLastGrapheme(std::string_view text) {
    auto u = toICU(text);
    auto& it = characterIterator();
    it.setText(u);
    it.last();
    // The start of the last cluster. For "a", "e", U+0301 the boundaries are 0, 1 and 3, so this
    // is 1 and "a" remains.
    std::int32_t previous = it.previous();
    if (previous == icu::BreakIterator::DONE) return {};
    return toUTF8(u.tempSubStringBetween(0, previous));
}

std::string normalizedNFC(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    auto normalized = nfc().normalize(toICU(text), status);
    // On failure the caller gets its own bytes back, unrepaired.
    if (U_FAILURE(status)) return std::string(text);
    return toUTF8(normalized);
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    return a == b || normalizedNFC(a) == normalizedNFC(b);
}

bool isLetter(char32_t c) { return u_isalpha(static_cast<UChar32>(c)); }

std::string uppercased(std::string_view text) {
    auto u = toICU(text);
    // The root locale keeps the result independent of the user's language; Turkish, for one, maps
    // "i" differently.
    u.toUpper(icu::Locale::getRoot());
    return toUTF8(u);
}

std::string lowercased(std::string_view text) {
    auto u = toICU(text);
    u.toLower(icu::Locale::getRoot());
    return toUTF8(u);
}

}  // namespace vel
