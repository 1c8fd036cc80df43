#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vel {

// The one hook through which every user-visible text of the shared kit
// passes. It returns its input until the phone app installs its own lookup,
// which it does once at start-up before any other thread uses the kit.
struct VelText {
    static inline std::function<std::string(const std::string&)> translate = [](const std::string& text) {
        return text;
    };

    // The translated text with each "%@" replaced, in order, by the next
    // argument, literally: never a printf format, so neither a translation
    // nor an argument from outside can inject one. Placeholders beyond the
    // arguments stay as they are.
    static std::string filled(const std::string& text, const std::vector<std::string>& arguments) {
        auto translated = translate(text);
        std::string out;
        out.reserve(translated.size());
        std::size_t next = 0;
        for (std::size_t i = 0; i < translated.size();) {
            if (next < arguments.size() && translated.compare(i, 2, "%@") == 0) {
                out += arguments[next++];
                i += 2;
            } else {
                out.push_back(translated[i++]);
            }
        }
        return out;
    }
    template <typename... Args>
    static std::string filled(const std::string& text, const Args&... arguments) {
        return filled(text, std::vector<std::string>{std::string(arguments)...});
    }
};

}  // namespace vel
