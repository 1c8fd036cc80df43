/*
 * Publishes a new snapshot in which the saved relay address and the one in use change together.
 */
#include "host/model/DetachedEngineModel.hpp"

#include "host/model/MenuTexts.hpp"

namespace vel {

void DetachedEngineModel::setRelayAddress(std::string value) {
    auto snapshot = state();
    // Runs first, because the next line moves value away.
    snapshot.effectiveRelayAddress = MenuTexts::effectiveRelayAddress(value);
    snapshot.relayAddress = std::move(value);
    publish(std::move(snapshot));
}

}  // namespace vel
