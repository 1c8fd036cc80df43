#pragma once

#include "kit/base/Queue.hpp"

#include <functional>
#include <memory>

namespace vel {

// Follows the machine's network path: after each burst of changes to links,
// addresses or routes has settled, it says whether the path is usable (an
// interface other than loopback up with an address, and a default route).
// Lives on one queue and reports there; destroying it stops the reports.
class PathMonitor {
public:
    using Handler = std::function<void(bool satisfied)>;
    virtual ~PathMonitor() = default;
    // Once. A monitor that cannot watch reports nothing.
    virtual void start(Handler onPath) = 0;
};

using PathMonitorFactory = std::function<std::unique_ptr<PathMonitor>(Queue& queue)>;

}  // namespace vel
