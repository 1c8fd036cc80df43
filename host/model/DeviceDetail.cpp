/*
 * Turns device dates into text with ICU: a short clock time, and the line that says when a phone
 * was paired and last used. An empty locale name selects ICU's default locale. Where ICU supplies
 * no formatter or calendar, or reports a failure while counting units, the text falls back to
 * formatDate.
 */
#include "host/model/SettingsRules.hpp"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/reldatefmt.h>

#include <memory>

namespace vel::SettingsRules {

namespace {

icu::Locale localeOf(const std::string& name) {
    return name.empty() ? icu::Locale::getDefault() : icu::Locale(name.c_str());
}

// Date counts seconds and ICU wants milliseconds as a double, so 90 becomes 90000.0.
UDate udate(Date date) { return static_cast<UDate>(date.time_since_epoch().count()) * 1000.0; }

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string mediumDate(Date date, const icu::Locale& locale) {
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
    if (!format) return formatDate(date);
    icu::UnicodeString text;
    format->format(udate(date), text);
    return utf8(text);
}

// "yesterday", "5 minutes ago": the largest calendar unit in which the two
// dates differ, named where the language has a word for it.
std::string relative(Date then, Date now, const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(locale, status));
    icu::RelativeDateTimeFormatter formatter(locale, status);
    // ICU calls do nothing once status holds a failure, so one check covers both calls above.
    if (U_FAILURE(status) || !calendar) return formatDate(then);
    calendar->setTime(udate(then), status);
    struct Step {
        UCalendarDateFields field;
        URelativeDateTimeUnit unit;
    };
    // Largest unit first, since the first non-zero difference ends the search.
    constexpr Step steps[] = {
        {UCAL_YEAR, UDAT_REL_UNIT_YEAR},     {UCAL_MONTH, UDAT_REL_UNIT_MONTH},
        {UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK}, {UCAL_DATE, UDAT_REL_UNIT_DAY},
        {UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR}, {UCAL_MINUTE, UDAT_REL_UNIT_MINUTE},
        {UCAL_SECOND, UDAT_REL_UNIT_SECOND},
    };
    // fieldDifference walks the calendar towards `now`, so each smaller unit
    // measures only what the larger ones left over.
    for (const auto& step : steps) {
        // For a gap of 26 hours the day step yields 1 and the search stops; the 2 hours left over
        // are not shown.
        const int32_t difference = calendar->fieldDifference(udate(now), step.field, status);
        if (U_FAILURE(status)) return formatDate(then);
        if (difference == 0) continue;
        icu::UnicodeString text;
        // The formatter takes past times as negative: a day ago gives difference 1, passed as -1,
        // which English words as "yesterday".
        formatter.format(-static_cast<double>(difference), step.unit, text, status);
        if (U_FAILURE(status)) return formatDate(then);
        return utf8(text);
    }
    icu::UnicodeString text;
    // No unit differs, so both dates are the same second; an offset of zero reads as "now" in
    // English.
    formatter.format(0.0, UDAT_REL_UNIT_SECOND, text, status);
    return U_FAILURE(status) ? formatDate(then) : utf8(text);
}

}  // namespace

std::string shortTime(Date date, const std::string& localeName) {
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, localeOf(localeName)));
    if (!format) return formatDate(date);
    icu::UnicodeString text;
    format->format(udate(date), text);
    return utf8(text);
}

std::string detailLine(const PairedDevice& device, Date now, const std::string& localeName) {
    const icu::Locale locale = localeOf(localeName);
    std::string line = "Paired " + mediumDate(device.pairedAt, locale);
    // A device with no recorded use shows its pairing date alone.
    if (device.lastSeen) line += " \u00B7 Last used " + relative(*device.lastSeen, now, locale);
    return line;
}

}  // namespace vel::SettingsRules
