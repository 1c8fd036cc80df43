#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vel {

// Notices anybody using this computer's own keyboard, mouse, trackpad or
// touch screen, as opposed to the input the host posts itself. `start` and
// `stop` are called on one queue (the engine queue); `onLocalInput` runs on
// the watch's own thread and must hand its work elsewhere at once.
class LocalInputWatch {
public:
    virtual ~LocalInputWatch() = default;

    // Set before start.
    virtual void setOnLocalInput(std::function<void()> onLocalInput) = 0;
    // None when watching (also when already watching), else why it cannot.
    virtual std::optional<std::string> start() = 0;
    // Harmless when not watching; no call of `onLocalInput` starts after it.
    virtual void stop() = 0;
};

// The X11 back end: XInput 2.2 raw events of every master device on the
// root, read on a connection and thread of the watch's own. Input whose
// source is one of the core pair's XTEST devices is the host's own (its
// injector posts there); any other source is someone at the computer.
std::unique_ptr<LocalInputWatch> makeX11LocalInputWatch(std::optional<std::string> display = std::nullopt);

}  // namespace vel
