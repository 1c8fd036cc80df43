#pragma once

#include "kit/base/Queue.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "kit/mac/MacKeyboardInfo.hpp"
#include "platform/keyboard/InputSources.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace vel {

// Tells the streaming phone this computer's keyboard layout: once when a
// session starts, then after every change of the input sources, whoever
// made it. The keyboard's word of a change also comes for things the phone
// cannot see (typing text rebinds spare keys), so a layout equal to the last
// one sent is not sent again.
//
// Lives on the main queue, where the sources are read; `send` hops to the
// engine queue and sends only while a session streams. The watch starts with
// the first session and lasts as long as this object. Where the keyboard
// cannot be read there is no layout, and nothing is sent.
class KeyboardLayoutReports {
public:
    using Send = std::function<void(const MacKeyboardInfo& layout)>;

    KeyboardLayoutReports(std::shared_ptr<Queue> main, std::shared_ptr<InputSources> sources, Send send)
        : main_(std::move(main)), sources_(std::move(sources)), send_(std::move(send)) {}

    void start() {
        VEL_ON_QUEUE(*main_);
        if (!watch_.isActive()) watch_ = sources_->observeInputSources(*main_, [this] { report(false); });
        report(true);
    }

private:
    void report(bool always) {
        VEL_ON_QUEUE(*main_);
        auto layout = sources_->currentInputSource();
        if (!layout || (!always && layout == lastSent_)) return;
        lastSent_ = layout;
        send_(*layout);
    }

    std::shared_ptr<Queue> main_;
    std::shared_ptr<InputSources> sources_;
    Send send_;
    std::optional<MacKeyboardInfo> lastSent_;
    InputSourcesObservation watch_;  // last: ends before what its handler uses
};

}  // namespace vel
