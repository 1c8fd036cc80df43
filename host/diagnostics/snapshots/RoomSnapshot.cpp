/*
 * Draws the notice view twice, once for each value of its notch flag, and writes both as PNGs; a
 * folder that can't be looked up counts as missing instead of throwing.
 */
#include "host/diagnostics/snapshots/RoomSnapshot.hpp"

#include "host/diagnostics/snapshots/WidgetSnapshot.hpp"
#include "host/shell/RoomNoticeView.hpp"

#include <string>
#include <utility>

namespace vel {

void renderRoomNoticeSnapshot(const std::filesystem::path& folder) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return;
    for (const auto& [name, behindNotch] : {std::pair{"menubar-room", false}, std::pair{"menubar-room-notch", true}}) {
        RoomNoticeView view(behindNotch, {});
        writeWidgetSnapshot(view, folder / (std::string(name) + ".png"));
    }
}

}  // namespace vel
