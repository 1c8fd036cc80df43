#include "kit/demo/paint/DemoDates.hpp"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

namespace vel {

std::string formattedNow(const std::string& pattern) {
    UErrorCode status = U_ZERO_ERROR;
    // A new formatter each time, so a change of locale or zone shows at once.
    icu::SimpleDateFormat format(icu::UnicodeString::fromUTF8(pattern), icu::Locale::getDefault(), status);
    if (U_FAILURE(status)) return {};
    icu::UnicodeString text;
    format.format(icu::Calendar::getNow(), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace vel
