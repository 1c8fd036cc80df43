#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vel::tool {

// A built-in script and the time to look at it, for a person to see a
// scene without writing one.
struct Scene {
    const char* name;
    const char* script;
    double at;
    bool codeMode = false;
};

const std::vector<Scene>& scenes();
std::optional<Scene> sceneNamed(const std::string& name);
// "desktop, typing, …" for messages.
std::string sceneNames();

// The menu-bar clock scenes show unless --clock gives another, so that a
// scene looks the same every time.
inline constexpr const char* sceneClock = "Tue 9 Jun  9:41 AM";

}  // namespace vel::tool
