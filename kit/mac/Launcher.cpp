/*
 * Chooses and orders applications for display, working only on the lists passed in and returning
 * copies. Search folds the query and each name the same way, ranks the matches in three groups and
 * then sorts inside each group by a locale's collation. Plain sorting shares that collation, while
 * favourites skip it and follow the order of an identifier list.
 */
#include "kit/mac/Launcher.hpp"

#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

namespace vel {

namespace {

// Compares names the way a file manager lists them. A collator that cannot
// be made falls back to comparing the folded bytes, so sorting never fails.
class NameOrder {
public:
    explicit NameOrder(std::string_view locale) {
        UErrorCode status = U_ZERO_ERROR;
        const auto where = locale.empty() ? icu::Locale::getDefault() : icu::Locale(std::string(locale).c_str());
        collator_.reset(icu::Collator::createInstance(where, status));
        if (U_FAILURE(status)) {
            // An empty pointer is the signal for less() to compare folded text; a collator that
            // cannot sort numbers by value is dropped too.
            collator_.reset();
            return;
        }
        collator_->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        if (U_FAILURE(status)) collator_.reset();
    }

    bool less(const std::string& a, const std::string& b) const {
        if (!collator_) return Launcher::folded(a) < Launcher::folded(b);
        UErrorCode status = U_ZERO_ERROR;
        return collator_->compareUTF8(a, b, status) == UCOL_LESS;
    }

private:
    std::unique_ptr<icu::Collator> collator_;
};

std::string_view trimmedBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Words are cut at the separators, so a key that itself holds a space or hyphen never matches
// here. For the name "visual studio code", "code" matches, but "studio code" does not and search()
// finds it only as text inside the name.
bool hasWordStartingWith(std::string_view name, std::string_view key) {
    std::size_t start = 0;
    while (start < name.size()) {
        auto end = name.find_first_of(" -", start);
        if (end == std::string_view::npos) end = name.size();
        if (end > start && name.substr(start, end - start).starts_with(key)) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

// Decomposes first so that an accent becomes a character of its own that can be dropped: "É"
// becomes "E" plus a combining mark, then "E", then "e". If normalization fails the text is used
// undecomposed, and precomposed accents then survive.
std::string Launcher::folded(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const auto* nfd = icu::Normalizer2::getNFDInstance(status);
    auto source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    icu::UnicodeString decomposed = U_SUCCESS(status) ? nfd->normalize(source, status) : source;
    if (U_FAILURE(status)) decomposed = source;
    icu::UnicodeString kept;
    for (std::int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) kept.append(c);
        // Advances by one or two UTF-16 units, so a character outside the basic plane is not
        // split.
        i += U16_LENGTH(c);
    }
    kept.foldCase();
    std::string out;
    kept.toUTF8String(out);
    return out;
}

std::vector<MacApp> Launcher::favorites(const std::optional<std::vector<std::string>>& saved,
                                        const std::vector<MacApp>& apps) {
    std::map<std::string_view, const MacApp*> byID;
    // The map points into `apps` and borrows its identifiers, which holds because `apps` outlives
    // it. When two apps share an identifier, emplace keeps the first.
    for (const auto& app : apps) byID.emplace(app.id, &app);
    std::vector<MacApp> result;
    if (saved) {
        for (const auto& id : *saved) {
            if (auto found = byID.find(id); found != byID.end()) result.push_back(*found->second);
        }
        // Returns even when nothing saved is installed, so a user's own list is never replaced by
        // suggestions.
        return result;
    }
    for (const auto id : suggested) {
        if (auto found = byID.find(id); found != byID.end()) result.push_back(*found->second);
    }
    if (result.empty()) result.assign(apps.begin(), apps.begin() + std::min<std::size_t>(apps.size(), 4));
    if (result.size() > suggestedCount) result.resize(suggestedCount);
    return result;
}

std::vector<MacApp> Launcher::search(std::string_view query, const std::vector<MacApp>& apps,
                                     std::string_view locale) {
    const auto key = folded(trimmedBlanks(query));
    // The key is tested after folding, so a query of combining marks alone also returns the whole
    // list.
    if (key.empty()) return apps;
    std::vector<std::pair<int, MacApp>> ranked;
    for (const auto& app : apps) {
        const auto name = folded(app.name);
        if (name.starts_with(key)) {
            // Lower ranks sort first, and the else-chain gives each app only its best rank, so
            // none appears twice.
            ranked.emplace_back(0, app);
        } else if (hasWordStartingWith(name, key)) {
            ranked.emplace_back(1, app);
        } else if (name.find(key) != std::string::npos) {
            ranked.emplace_back(2, app);
        }
    }
    const NameOrder order(locale);
    // Rank decides before name; the stable sort keeps apps with equal names in their given order.
    std::stable_sort(ranked.begin(), ranked.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return order.less(a.second.name, b.second.name);
    });
    std::vector<MacApp> result;
    result.reserve(ranked.size());
    for (auto& [rank, app] : ranked) result.push_back(std::move(app));
    return result;
}

std::vector<MacApp> Launcher::sorted(std::vector<MacApp> apps, std::string_view locale) {
    const NameOrder order(locale);
    std::stable_sort(apps.begin(), apps.end(), [&](const MacApp& a, const MacApp& b) { return order.less(a.name, b.name); });
    return apps;
}

}  // namespace vel
