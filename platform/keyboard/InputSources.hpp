#pragma once

#include "kit/base/Queue.hpp"
#include "kit/mac/MacKeyboardInfo.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vel {

// Keeps an observation of the input sources alive; destroying it (or calling
// cancel) stops the calls. Cancelled on the handler's queue, no call comes
// after it. Move-only.
class InputSourcesObservation {
public:
    InputSourcesObservation() = default;
    explicit InputSourcesObservation(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    InputSourcesObservation(InputSourcesObservation&& other) noexcept
        : cancel_(std::exchange(other.cancel_, nullptr)) {}
    InputSourcesObservation& operator=(InputSourcesObservation&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    InputSourcesObservation(const InputSourcesObservation&) = delete;
    InputSourcesObservation& operator=(const InputSourcesObservation&) = delete;
    ~InputSourcesObservation() { cancel(); }

    void cancel() {
        if (cancel_) std::exchange(cancel_, nullptr)();
    }
    bool isActive() const { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};

// The computer's keyboard input sources as the phone's keyboard needs them:
// what each key types in the current one, the ones the user can switch to,
// switching, and word of changes made on either side.
//
// Call the methods from one queue at a time (the owner's). Nothing here
// fails loudly: what cannot be read is absent, and an unknown source id in a
// switch request does nothing.
class InputSources {
public:
    virtual ~InputSources() = default;

    // The current source with the characters of its keys, the enabled
    // sources and the keyboard's shape; none when there is no keyboard to
    // read.
    virtual std::optional<MacKeyboardInfo> currentInputSource() = 0;
    virtual std::vector<MacKeyboardInfo::Source> enabledInputSources() = 0;
    // Selects the enabled source whose id is exactly `id`; anything else does
    // nothing.
    virtual void selectInputSource(std::string_view id) = 0;
    // Calls `handler` on `queue` after each change of the current source or
    // of the set of sources, whoever made it, for as long as the observation
    // is kept. The queue must outlive the observation.
    [[nodiscard]] virtual InputSourcesObservation observeInputSources(Queue& queue,
                                                                      std::function<void()> handler) = 0;
    // The display server can be reached again (perhaps a new one): the
    // sources are read from it anew, and the observers hear of it.
    virtual void reconnect() {}
};

// What the environment says of this login session's display: the values
// of $WAYLAND_DISPLAY, $XDG_SESSION_TYPE and $DISPLAY, empty when unset.
struct SessionVariables {
    std::string waylandDisplay;
    std::string sessionType;
    std::string display;

    static SessionVariables current();
};

// Why this session's keyboard layouts cannot be read, from the environment
// ($WAYLAND_DISPLAY, $XDG_SESSION_TYPE, $DISPLAY); none when an X display
// may have them.
std::optional<std::string> inputSourcesUnavailableReason(std::string_view waylandDisplay,
                                                         std::string_view sessionType, std::string_view display);

// The input sources of this session: the X server's keyboard groups when
// there is an X display, else a stand-in that has none and says once why
// (no display, or a Wayland session); reconnect() follows a server that
// came back.
std::unique_ptr<InputSources> makeInputSources();

}  // namespace vel
