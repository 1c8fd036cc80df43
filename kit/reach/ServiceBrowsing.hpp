#pragma once

#include "kit/reach/NetworkEndpoint.hpp"
#include "kit/reach/TxtRecord.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vel {

class Queue;

// One result of a browse: where it is, and its TXT record when the
// result carries one.
struct BrowseResult {
    NetworkEndpoint endpoint;
    std::optional<TxtRecord> txt;

    bool operator==(const BrowseResult&) const = default;
};

// A running browse for one service type in the default domain: the back
// end under HostBrowser (Avahi on this system, a fake in tests). Handlers
// run on the queue the browse was made with, never inline from start() or
// cancel(). After `onFailed` the browse reports nothing more.
class ServiceBrowsing {
public:
    struct Handlers {
        // Every current result, each time the set changes.
        std::function<void(std::vector<BrowseResult>)> onResults;
        std::function<void(std::string reason)> onFailed;
    };

    virtual ~ServiceBrowsing() = default;
    virtual void start(Handlers handlers) = 0;
    // Ends the browse: a handler that has not begun when this returns never
    // runs. Safe on any thread.
    virtual void cancel() = 0;
};

using ServiceBrowserFactory =
    std::function<std::shared_ptr<ServiceBrowsing>(std::shared_ptr<Queue> queue, const std::string& type)>;

}  // namespace vel
