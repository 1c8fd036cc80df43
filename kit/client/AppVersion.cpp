#include "kit/client/AppVersion.hpp"

#include "kit/base/Graphemes.hpp"
#include "kit/base/Unicode.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

namespace vel::AppVersion {
namespace {

bool isNumber(std::string_view character) {
    const auto first = decodeUTF8At(character, 0);
    return first && u_getIntPropertyValue(static_cast<UChar32>(first->value), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// The piece's leading run of number characters as a decimal integer. A run
// that is not plain ASCII digits ("²", "١٢") or does not fit 64 bits counts
// as 0, like a piece without digits.
std::int64_t pieceValue(std::string_view piece) {
    std::string run;
    for (const auto& character : graphemeClusters(piece)) {
        if (!isNumber(character)) break;
        run += character;
    }
    if (run.empty() || !std::all_of(run.begin(), run.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(run.data(), run.data() + run.size(), value);
    if (error != std::errc() || end != run.data() + run.size()) return 0;
    return value;
}

std::vector<std::int64_t> numbers(std::string_view version) {
    std::vector<std::int64_t> out;
    std::size_t start = 0;
    while (start <= version.size()) {
        auto end = version.find('.', start);
        if (end == std::string_view::npos) end = version.size();
        if (end > start) out.push_back(pieceValue(version.substr(start, end - start)));
        start = end + 1;
    }
    return out;
}

}  // namespace

bool isNewer(std::string_view version, std::string_view other) {
    const auto a = numbers(version), b = numbers(other);
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const auto x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
        if (x != y) return x > y;
    }
    return false;
}

}  // namespace vel::AppVersion
