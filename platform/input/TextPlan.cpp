/*
 * Turns text into typing steps in one pass, decoding a code point at a time and remembering only
 * whether the last one was a carriage return.
 */
#include "platform/input/TextPlan.hpp"

#include "kit/base/Unicode.hpp"

namespace vel {
namespace {

// Tab and line breaks fall in the first range too, so planText() must test for them before it asks
// this.
bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::vector<TextStep> planText(std::string_view utf8) {
    std::vector<TextStep> steps;
    bool afterCarriageReturn = false;
    for (std::size_t offset = 0; offset < utf8.size();) {
        const auto decoded = decodeUTF8At(utf8, offset);
        if (!decoded) {
            ++offset;
            afterCarriageReturn = false;
            continue;
        }
        offset += decoded->length;
        const char32_t c = decoded->value;
        // For "\r\n\n" the first "\n" joins the "\r" and the second does not, because the flag is
        // updated before the skip: two Returns in all.
        const bool joinsCarriageReturn = afterCarriageReturn && c == U'\n';
        afterCarriageReturn = c == U'\r';
        if (joinsCarriageReturn) continue;
        if (c == U'\n' || c == U'\r') {
            steps.push_back({TextStep::Kind::returnKey});
        } else if (c == U'\t') {
            steps.push_back({TextStep::Kind::tab});
        } else if (!isControl(c)) {
            steps.push_back({TextStep::Kind::character, c});
        }
    }
    return steps;
}

}  // namespace vel
