// The launcher's apps while the demo runs, and what opening one does.
#include "kit/base/VelText.hpp"
#include "kit/demo/DemoDesktop.hpp"

#include <algorithm>

namespace vel {

std::vector<MacApp> DemoDesktop::launcherApps() {
    std::vector<MacApp> apps{
        {"velmora.demo.writer", "Writer", "1"},     {"velmora.demo.weather", "Weather", "1"},
        {"velmora.demo.chat", "Chat", "1"},         {"velmora.demo.gallery", "Gallery", "1"},
        {"velmora.demo.music", "Music", "1"},       {"velmora.demo.settings", "Settings", "1"},
        {"velmora.demo.terminal", "Terminal", "1"},
    };
    // Code takes Writer's place, so the list keeps its seven entries.
    if (codeMode) apps.front() = {"velmora.demo.code", "Code", "1"};
    return apps;
}

void DemoDesktop::openApp(const std::string& id) {
    const auto apps = launcherApps();
    const auto app = std::find_if(apps.begin(), apps.end(), [&](const MacApp& a) { return a.id == id; });
    if (app == apps.end()) return;
    if (codeMode && openCodeApp(id)) return;
    // Nothing really opens: the toast says the launcher was heard.
    showToast(VelText::filled("Opened %@", app->name));
}

}  // namespace vel
