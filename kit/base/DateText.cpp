/*
 * Converts between whole UTC seconds and a fixed 20-character text. Parsing checks the length,
 * then the separators, then the digits, and last the calendar, each step relying on the ones
 * before it.
 */
#include "kit/base/DateText.hpp"

#include <cstdio>

namespace vel {

using namespace std::chrono;

std::string formatDate(Date date) {
    // floor rounds down before 1970 too: -1 second is day -1 plus 86,399 seconds, giving
    // 1969-12-31T23:59:59Z rather than a negative time of day.
    const auto days = floor<std::chrono::days>(date);
    const year_month_day ymd{days};
    const hh_mm_ss hms{date - days};
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                  static_cast<int>(hms.seconds().count()));
    return buffer;
}

std::optional<Date> parseDate(std::string_view text) {
    // 0123456789012345678 9
    // YYYY-MM-DDTHH:MM:SS Z
    if (text.size() != 20) return std::nullopt;
    // Does no bounds check of its own; the length test above keeps every index valid.
    auto digits = [&](std::size_t at, std::size_t count) -> std::optional<int> {
        int value = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
        text[19] != 'Z')
        return std::nullopt;
    const auto y = digits(0, 4), mo = digits(5, 2), d = digits(8, 2), h = digits(11, 2), mi = digits(14, 2),
               s = digits(17, 2);
    if (!y || !mo || !d || !h || !mi || !s) return std::nullopt;
    const year_month_day ymd{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
    // ok() refuses dates such as 30 February or month 0. A second of 60 is refused too, so leap
    // seconds do not parse.
    if (!ymd.ok() || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
    return sys_days{ymd} + hours{*h} + minutes{*mi} + std::chrono::seconds{*s};
}

Date currentDate() { return floor<std::chrono::seconds>(system_clock::now()); }

}  // namespace vel
