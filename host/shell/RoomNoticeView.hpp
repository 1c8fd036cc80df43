#pragma once

#include <QWidget>

#include <filesystem>
#include <functional>

namespace vel {

// The notice that the status icon has nowhere to appear, with the way to
// make room and a way in meanwhile. `done` hears the "Don't show this
// again" choice. Main thread.
class RoomNoticeView : public QWidget {
public:
    struct Actions {
        std::function<void()> open;
        std::function<void(bool mute)> done;
    };
    RoomNoticeView(bool behindNotch, Actions actions, QWidget* parent = nullptr);
};

}  // namespace vel
