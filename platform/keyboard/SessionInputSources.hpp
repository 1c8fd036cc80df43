#pragma once

#include "platform/keyboard/InputSources.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace vel {

// The input sources of this session, following its display server: the X
// server's keyboard groups while it can be reached, else a stand-in that
// has none and says once why (no display, a Wayland session, no XKB).
// reconnect() reads them from a server that came back (or appeared after
// the host started); every observer then hears of it as of any change, and
// goes on hearing of the new server's changes.
//
// Called from one queue (the owner's), like every InputSources.
class SessionInputSources final : public InputSources {
public:
    // From $WAYLAND_DISPLAY, $XDG_SESSION_TYPE and $DISPLAY.
    static std::unique_ptr<SessionInputSources> make();
    SessionInputSources(std::string_view waylandDisplay, std::string_view sessionType, std::string_view display);
    ~SessionInputSources() override;

    std::optional<MacKeyboardInfo> currentInputSource() override { return current_->currentInputSource(); }
    std::vector<MacKeyboardInfo::Source> enabledInputSources() override { return current_->enabledInputSources(); }
    void selectInputSource(std::string_view id) override { current_->selectInputSource(id); }
    InputSourcesObservation observeInputSources(Queue& queue, std::function<void()> handler) override;
    void reconnect() override;

private:
    struct Observer {
        Queue* queue;
        std::shared_ptr<std::function<void()>> handler;
        InputSourcesObservation onCurrent;
    };
    struct Observers {
        std::map<std::uint64_t, Observer> byId;
        std::uint64_t nextId = 1;
    };

    void connect();

    const std::string waylandDisplay_;
    const std::string sessionType_;
    const std::string display_;
    std::unique_ptr<InputSources> current_;
    std::shared_ptr<Observers> observers_ = std::make_shared<Observers>();
};

}  // namespace vel
