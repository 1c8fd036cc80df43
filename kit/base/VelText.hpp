#pragma once

#include <functional>
#include <string>

namespace vel {

// The one hook through which every user-visible text of the shared kit
// passes. It returns its input until the phone app installs its own lookup,
// which it does once at start-up before any other thread uses the kit.
struct VelText {
    static inline std::function<std::string(const std::string&)> translate = [](const std::string& text) {
        return text;
    };
};

}  // namespace vel
