#pragma once

#include "platform/keyboard/InputSources.hpp"

#include <string>

namespace vel {

// Stands in where the keyboard's layouts cannot be read: no current source,
// no sources, switching and watching do nothing. Says once, when made, why.
class UnavailableInputSources final : public InputSources {
public:
    explicit UnavailableInputSources(std::string reason);

    std::optional<MacKeyboardInfo> currentInputSource() override { return std::nullopt; }
    std::vector<MacKeyboardInfo::Source> enabledInputSources() override { return {}; }
    void selectInputSource(std::string_view) override {}
    InputSourcesObservation observeInputSources(Queue&, std::function<void()>) override { return {}; }

    const std::string& reason() const { return reason_; }

private:
    std::string reason_;
};

}  // namespace vel
