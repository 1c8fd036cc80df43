#pragma once

#include "host/engine/displays/DisplayList.hpp"
#include "host/engine/displays/DisplaySizer.hpp"
#include "host/engine/displays/ModeRestoreLedger.hpp"
#include "host/engine/displays/PhoneScreen.hpp"
#include "host/engine/displays/PhoneShaping.hpp"
#include "host/engine/displays/SharedDisplayChoice.hpp"
#include "host/engine/session/EngineLink.hpp"
#include "kit/base/Queue.hpp"
#include "kit/protocol/messages/ClientInfo.hpp"
#include "platform/display/DisplayModes.hpp"
#include "platform/power/MachineState.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace vel {

// Shapes the shared display for the streaming phone (the phone's shape on a
// virtual output, or Larger Text through a mode with fewer points) and puts
// the computer's own modes back after the phone leaves, at once or after a
// delay; a new session in between cancels that. The phone may reshape the
// display only while it streams (its media running, as the facts say); a
// reshape then is announced as DisplaysReshaped. Lives on the engine queue;
// its timers hold it weakly. Every mode it sets is in the restore ledger
// first. A display server that comes back may be a new one that was never
// shaped: what it no longer shows is no longer said nor put back.
class DisplayShaping : public std::enable_shared_from_this<DisplayShaping>, public PhoneShaping {
public:
    // What it reads: the listed displays, the lit ones, and the display a
    // request shares.
    struct Reads {
        DisplayList& displays;
        MachineState& machine;
        const SharedDisplayChoice& choice;
    };

    static std::shared_ptr<DisplayShaping> make(std::shared_ptr<Queue> queue, std::shared_ptr<DisplayModes> modes,
                                                std::filesystem::path ledgerFile, bool testPattern, Reads reads,
                                                EngineLink& link);
    ~DisplayShaping() override;

    bool apply(const ClientInfo& info) override;
    bool wantsPhoneShape(const ClientInfo& info) override;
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
    bool phoneShaped() const override { return phoneScreen_.displayID().has_value(); }

private:
    DisplayShaping(std::shared_ptr<Queue> queue, std::shared_ptr<DisplayModes> modes, std::filesystem::path ledgerFile,
                   bool testPattern, Reads reads, EngineLink& link);

    std::optional<std::uint32_t> sharedDisplay(const ClientInfo& info);
    void followDisplayServer();
    void displayServerBack();

    std::shared_ptr<Queue> queue_;
    std::shared_ptr<DisplayModes> modes_;
    const bool testPattern_;
    Reads reads_;
    std::shared_ptr<EngineLink> link_;
    ModeRestoreLedger ledger_;
    DisplaySizer sizer_;
    PhoneScreen phoneScreen_;
    TimerHandle reshapeTimer_;
    TimerHandle restoreTimer_;
};

}  // namespace vel
