#pragma once

#include "host/engine/session/EngineLink.hpp"
#include "host/engine/session/HostEvents.hpp"
#include "kit/base/Bytes.hpp"
#include "kit/base/Queue.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "kit/base/Unicode.hpp"
#include "platform/keyboard/InputSources.hpp"

#include <algorithm>
#include <memory>
#include <string>

namespace vel {

// Switches this computer's keyboard layout when the streaming phone asks.
// Lives on the engine queue; the input sources are read and switched on the
// main queue, where the layout reports read them too. The phone's text
// only ever picks one of the host's own sources, compared exactly: a near
// miss switches nothing. The layout that results reaches the phone through
// the layout reports. When the display server is back, the sources are
// read from it anew, on the main queue. Both queues and the sources must
// outlive it.
class InputSourceSelection {
public:
    InputSourceSelection(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> main,
                         std::shared_ptr<InputSources> sources, EngineLink& link)
        : queue_(std::move(queue)), main_(std::move(main)), sources_(std::move(sources)) {
        link.events().on<events::DisplayServerBack>([main = main_, sources = sources_] {
            main->async([sources] { sources->reconnect(); });
        });
    }

    // `payload`: the source's id as UTF-8 text (ill-formed bytes replaced,
    // so they can match nothing).
    void select(const Bytes& payload) {
        VEL_ON_QUEUE(*queue_);
        main_->async([sources = sources_, id = decodeUTF8Lossy(payload)] {
            const auto enabled = sources->enabledInputSources();
            const bool known = std::ranges::any_of(enabled, [&](const auto& source) { return source.id == id; });
            if (known) sources->selectInputSource(id);
        });
    }

private:
    std::shared_ptr<Queue> queue_;
    std::shared_ptr<Queue> main_;
    std::shared_ptr<InputSources> sources_;
};

}  // namespace vel
