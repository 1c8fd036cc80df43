#pragma once

#include "host/shell/SetupContent.hpp"

#include <QWidget>

#include <functional>

namespace vel {

// The setup window's content for one `SetupContent`: a header with the
// count of open steps, one row per step with its badge and control, and
// Done or Later. Rebuilt by its owner when the content changes. Main thread.
class SetupView : public QWidget {
public:
    struct Actions {
        std::function<void()> checkAgain;    // the session rows' "Allow…"
        std::function<void()> askDownloads;  // runs off the main thread
        std::function<void()> reopen;
        std::function<void()> done;
    };
    SetupView(const SetupContent& content, Actions actions, QWidget* parent = nullptr);
};

}  // namespace vel
