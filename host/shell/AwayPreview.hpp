#pragma once

#include "host/model/EngineSnapshot.hpp"

namespace vel {

// The engine's state as the away-stopped preview shows it: away access on
// and the router refusing to forward.
EngineSnapshot awayStoppedPreview(EngineSnapshot state);

}  // namespace vel
