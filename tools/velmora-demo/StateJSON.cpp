/*
 * Describes the desktop as one JSON object, mostly from a single snapshot so that the fields
 * belong to the same moment. Times stored in the snapshot become ages relative to `at`, while the
 * animation flag, the code mode and the launcher's apps are asked of DemoDesktop directly. main
 * sets its clock to `at` before calling, which keeps both sources on the same time.
 */
#include "StateJSON.hpp"

namespace vel::tool {
namespace {

const char* kindName(DemoDesktop::HUDKind kind) {
    switch (kind) {
        case DemoDesktop::HUDKind::volume: return "volume";
        case DemoDesktop::HUDKind::brightness: return "brightness";
        case DemoDesktop::HUDKind::keyboardLight: return "keyboardLight";
        case DemoDesktop::HUDKind::muted: return "muted";
    }
    return "";
}

}  // namespace

Json stateJSON(const DemoDesktop& desktop, double at) {
    const auto s = desktop.snapshot();
    Json out = Json::object();
    out["logicalWidth"] = s.logicalWidth;
    out["text"] = s.text;
    out["locked"] = s.locked;
    out["pointer"] = Json::array({s.pointer.x, s.pointer.y});
    out["space"] = s.space;
    out["revision"] = s.revision;
    out["front"] = s.front;
    out["windows"] = Json::array();
    for (const auto& w : s.windows) out["windows"].push_back(Json::array({w.x, w.y, w.width, w.height}));
    out["selectedAll"] = s.selectedAll;
    out["volume"] = s.volume;
    out["brightness"] = s.brightness;
    // An effect that is absent is written as null, so its key is still present. A toast raised at
    // 1.5 and viewed at 2.5 has age 1.
    out["toast"] = s.toast ? Json{{"text", s.toast->text}, {"age", at - s.toast->at}} : Json(nullptr);
    out["hud"] = s.hud ? Json{{"kind", kindName(s.hud->kind)}, {"level", s.hud->level}, {"age", at - s.hud->at}}
                       : Json(nullptr);
    out["spaceChange"] =
        s.spaceChange ? Json{{"from", s.spaceChange->from}, {"age", at - s.spaceChange->at}} : Json(nullptr);
    out["terminalAge"] = s.terminalShownAt ? Json(at - *s.terminalShownAt) : Json(nullptr);
    out["screen"] = s.screen;
    out["isAnimating"] = desktop.isAnimating();
    out["codeMode"] = DemoDesktop::codeMode;
    out["launcherApps"] = Json::array();
    for (const auto& app : DemoDesktop::launcherApps()) out["launcherApps"].push_back(app.toJSON());
    return out;
}

}  // namespace vel::tool
