/*
 * Holds the built-in scenes in one table, which both the lookup by name and the list of names
 * read, so a new entry reaches both. The usage text in Options.hpp names the scenes by hand and
 * must be kept in step.
 */
#include "Scenes.hpp"

namespace vel::tool {

const std::vector<Scene>& scenes() {
    // Built on the first call and then shared. Each time to look is later than the script's last
    // step: "typing" ends at 0.2 and is seen at 0.3.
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
        {"locked", "0 press 59 55 12\n", 1},
        {"desktop2", "0 press 59 124\n0 moveTo 0.55 0.6\n", 1},
        {"code",
         "0 moveTo 0.62 0.82\n"
         "0 press 36\n"
         "0 text \".refreshable {\"\n"
         "0.1 press 36\n"
         "0.2 text \"await forecast.load()\"\n"
         "0.3 press 36\n"
         "0.4 text \"}\"\n",
         0.5, true},
        {"terminal", "0 moveTo 0.62 0.82\n0 open velmora.demo.terminal\n", 4.5, true},
        {"preview", "0 moveTo 0.62 0.82\n0 screen 1\n", 1, true},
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
        // Empty only before the first name, so no comma leads or trails.
        if (!out.empty()) out += ", ";
        out += scene.name;
    }
    return out;
}

}  // namespace vel::tool
