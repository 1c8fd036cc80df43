#pragma once

#include "host/engine/displays/DisplaySizer.hpp"
#include "host/engine/displays/ModeRestoreLedger.hpp"
#include "host/engine/displays/PhoneScreen.hpp"
#include "kit/base/Queue.hpp"
#include "kit/protocol/messages/ClientInfo.hpp"
#include "platform/display/DisplayModes.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vel {

// Shapes the shared display for the streaming phone (the phone's shape on a
// virtual output, or Larger Text through a mode with fewer points) and puts
// the computer's own modes back after the phone leaves, at once or after a
// delay; a new session in between cancels that. The phone may reshape the
// display only while it streams. Lives on the engine queue; its timers hold
// it weakly. Every mode it sets is in the restore ledger first.
class DisplayShaping : public std::enable_shared_from_this<DisplayShaping> {
public:
    struct Hooks {
        std::function<std::optional<std::uint32_t>(const ClientInfo&)> displayToShare;
        std::function<std::optional<std::uint32_t>()> mainDisplay;
        // Displays that are lit, and displays listed for the phone.
        std::function<std::size_t()> awakeDisplayCount;
        std::function<std::size_t()> listedDisplayCount;
        // The streaming phone's settings while its media runs, else none.
        std::function<std::optional<ClientInfo>()> streamingInfo;
        // The display changed under a running stream: capture restarts and
        // the phone hears about it.
        std::function<void(const ClientInfo&)> reshaped;
        std::function<void(const std::string&)> log;
    };

    static std::shared_ptr<DisplayShaping> make(std::shared_ptr<Queue> queue, std::shared_ptr<DisplayModes> modes,
                                                std::filesystem::path ledgerFile, bool testPattern, Hooks hooks);
    ~DisplayShaping();

    // Shapes the display for `info`; true when it changed, so the capture
    // restarts.
    bool apply(const ClientInfo& info);
    bool wantsPhoneShape(const ClientInfo& info);
    bool applyLargerText(const ClientInfo& info);
    // A phone being turned sends several sizes; the display follows once
    // they settle.
    void viewportChanged();
    void reshape();
    void scheduleRestore(double delaySeconds);
    void restoreDisplay();
    // What hostInfo offers: none where the switch does not exist.
    std::optional<bool> largerTextState(const std::optional<ClientInfo>& info);
    std::optional<bool> phoneShapeState(const std::optional<ClientInfo>& info);

    // Engine start: modes an earlier run left switched come back.
    void restoreLeftovers();
    // Engine stop: everything back, whatever is pending.
    void restoreAll();

    bool restorePending() const { return restoreTimer_.isActive(); }
    // The shared display has the phone's shape now.
    bool phoneShaped() const { return phoneScreen_.displayID().has_value(); }

private:
    DisplayShaping(std::shared_ptr<Queue> queue, std::shared_ptr<DisplayModes> modes, std::filesystem::path ledgerFile,
                   bool testPattern, Hooks hooks);

    std::optional<std::uint32_t> sharedDisplay(const ClientInfo& info);

    std::shared_ptr<Queue> queue_;
    std::shared_ptr<DisplayModes> modes_;
    const bool testPattern_;
    Hooks hooks_;
    ModeRestoreLedger ledger_;
    DisplaySizer sizer_;
    PhoneScreen phoneScreen_;
    TimerHandle reshapeTimer_;
    TimerHandle restoreTimer_;
};

}  // namespace vel
