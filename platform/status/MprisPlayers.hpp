#pragma once

#include "platform/dbus/DbusBus.hpp"
#include "platform/status/MprisChoice.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace vel {

// The media players of the session bus (MPRIS). Every question goes to the
// bus thread with the bus's one-second time-out; a player that does not
// answer in time is skipped, so one hung player costs one second and no
// more. Shares the session bus with the other users of it.
class MprisPlayers {
public:
    enum Key { playPause = 0, next = 1, previous = 2 };

    explicit MprisPlayers(std::shared_ptr<DbusBus> session) : bus_(std::move(session)) {}

    // Any thread but the bus thread; blocks while the players answer. The
    // player the widgets show (see choosePlayer), with its name and desktop
    // entry; none when none plays or pauses.
    std::optional<MprisAnswer> chosen();
    // Any thread; returns at once. Sends the key to the chosen player;
    // `done` runs on the bus thread with whether a player took it.
    void press(Key key, std::function<void(bool sent)> done);

private:
    // Bus thread.
    static std::optional<MprisAnswer> chooseOn(DbusBus& bus);

    std::shared_ptr<DbusBus> bus_;
};

}  // namespace vel
