/*
 * Edits a copy of the state and publishes it once, both relay fields together.
 */
#include "host/shell/DetachedEngineModel.hpp"

#include "host/shell/MenuTexts.hpp"

namespace vel {

void DetachedEngineModel::setRelayAddress(std::string value) {
    auto snapshot = state();
    // Must come before `value` is moved from.
    snapshot.effectiveRelayAddress = MenuTexts::effectiveRelayAddress(value);
    snapshot.relayAddress = std::move(value);
    publish(std::move(snapshot));
}

}  // namespace vel
