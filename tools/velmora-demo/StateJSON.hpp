#pragma once

#include "kit/base/VelJSON.hpp"
#include "kit/demo/DemoDesktop.hpp"

namespace vel::tool {

// What a person or a test checks of the desktop at time `at` of its clock:
// the effects' ages are `at` minus the time each was raised.
Json stateJSON(const DemoDesktop& desktop, double at);

}  // namespace vel::tool
