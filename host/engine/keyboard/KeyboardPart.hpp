/*
 * Forwards each selectInputSource payload to the selection, which checks it against the enabled
 * sources on the main queue; held by reference, the selection must outlive this part.
 */
#pragma once

#include "host/engine/keyboard/InputSourceSelection.hpp"
#include "host/engine/session/SessionPart.hpp"

namespace vel {

// The phone's choice of keyboard layout.
class KeyboardPart final : public SessionPart {
public:
    explicit KeyboardPart(InputSourceSelection& sources) : sources_(sources) {}

    std::vector<MessageType> handles() const override { return {MessageType::selectInputSource}; }
    void handle(MessageType, Bytes payload) override { sources_.select(payload); }

private:
    InputSourceSelection& sources_;
};

}  // namespace vel
