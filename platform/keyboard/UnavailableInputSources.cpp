/*
 * Writes the reason for the missing layouts to the log once, at construction, and keeps it for
 * reason().
 */
#include "platform/keyboard/UnavailableInputSources.hpp"

#include "kit/base/Log.hpp"

namespace vel {

UnavailableInputSources::UnavailableInputSources(std::string reason) : reason_(std::move(reason)) {
    Log::engine("Keyboard layouts are not available: " + reason_);
}

}  // namespace vel
