#include "Scenes.hpp"

namespace vel::tool {

const std::vector<Scene>& scenes() {
    static const std::vector<Scene> all{
        {"desktop", "0 moveTo 0.6 0.62\n", 5},
        {"typing",
         "0 text \"Hello from the phone.\\nEvery key lands here, and Return starts a new line.\"\n"
         "0.2 moveTo 0.5 0.7\n",
         0.3},
        {"indicators",
         "0 media volumeUp\n"
         "0.1 media volumeUp\n"
         "0.2 press 55 8\n"
         "0.3 moveTo 0.7 0.5\n",
         0.8},
    };
    return all;
}

std::optional<Scene> sceneNamed(const std::string& name) {
    for (const auto& scene : scenes())
        if (name == scene.name) return scene;
    return std::nullopt;
}

std::string sceneNames() {
    std::string out;
    for (const auto& scene : scenes()) {
        if (!out.empty()) out += ", ";
        out += scene.name;
    }
    return out;
}

}  // namespace vel::tool
