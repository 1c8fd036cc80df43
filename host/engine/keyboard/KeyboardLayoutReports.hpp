#pragma once

#include "host/engine/session/EngineLink.hpp"
#include "host/engine/session/MainQueuePart.hpp"
#include "kit/base/Queue.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "kit/base/VelJSON.hpp"
#include "kit/mac/MacKeyboardInfo.hpp"
#include "platform/keyboard/InputSources.hpp"

#include <memory>
#include <optional>

namespace vel {

// Tells the streaming phone this computer's keyboard layout: once when a
// session starts, then after every change of the input sources, whoever
// made it. The keyboard's word of a change also comes for things the phone
// cannot see (typing text rebinds spare keys), so a layout equal to the last
// one sent is not sent again.
//
// Lives on the main queue, where the sources are read; a layout reaches the
// phone that streams by the time the engine queue gets to it, through the
// engine link. The watch starts with the first session and lasts as long as
// this object; a phone streaming when the display server is back hears the
// layout read from the new server. Where the keyboard cannot be read there
// is no layout, and nothing is sent.
class KeyboardLayoutReports {
public:
    static std::shared_ptr<KeyboardLayoutReports> make(std::shared_ptr<Queue> main,
                                                       std::shared_ptr<InputSources> sources, EngineLink& link) {
        std::shared_ptr<KeyboardLayoutReports> reports(new KeyboardLayoutReports(main, std::move(sources), link));
        restartWhenDisplayServerReady(link, std::move(main), std::weak_ptr(reports), &KeyboardLayoutReports::start);
        return reports;
    }

    void start() {
        VEL_ON_QUEUE(*main_);
        if (!watch_.isActive()) watch_ = sources_->observeInputSources(*main_, [this] { report(false); });
        report(true);
    }

private:
    KeyboardLayoutReports(std::shared_ptr<Queue> main, std::shared_ptr<InputSources> sources, EngineLink& link)
        : main_(std::move(main)), sources_(std::move(sources)), link_(link.keep()) {}

    void report(bool always) {
        VEL_ON_QUEUE(*main_);
        auto layout = sources_->currentInputSource();
        if (!layout || (!always && layout == lastSent_)) return;
        lastSent_ = layout;
        link_->sendLater(MessageType::keyboardLayout, VelJSON::encode(*layout));
    }

    std::shared_ptr<Queue> main_;
    std::shared_ptr<InputSources> sources_;
    std::shared_ptr<EngineLink> link_;
    std::optional<MacKeyboardInfo> lastSent_;
    InputSourcesObservation watch_;  // last: ends before what its handler uses
};

}  // namespace vel
