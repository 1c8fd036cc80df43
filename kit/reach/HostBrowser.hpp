#pragma once

#include "kit/base/Queue.hpp"
#include "kit/reach/DiscoveredHost.hpp"
#include "kit/reach/ServiceBrowsing.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vel {

// The phone side's list of hosts advertising on the local network.
//
// Lives on the main queue: start(), stop(), host(withLanTag:) and the
// destructor run there, `hosts` is written there and `onChange` runs there.
// Browse events arrive on the browser's own queue ("velmora.browser"),
// where each new list is built. A failed browse hands `onChange` an empty
// list at once and starts again 1 s later unless the browser was started or
// stopped in between. Destroying the browser ends its browse.
class HostBrowser : public std::enable_shared_from_this<HostBrowser> {
public:
    using ChangeHandler = std::function<void(const std::vector<DiscoveredHost>&)>;

    static constexpr double restartDelaySeconds = 1.0;

    // `queue` defaults to a new serial queue "velmora.browser".
    static std::shared_ptr<HostBrowser> make(Queue& mainQueue, ServiceBrowserFactory factory,
                                             std::shared_ptr<Queue> queue = nullptr);
    ~HostBrowser();
    HostBrowser(const HostBrowser&) = delete;
    HostBrowser& operator=(const HostBrowser&) = delete;

    // Starts browsing, replacing a running browse.
    void start(ChangeHandler onChange);
    // Stops browsing; `hosts` keeps its last list.
    void stop();

    bool isBrowsing() const { return browser_ != nullptr; }
    // The last list a change of results delivered.
    const std::vector<DiscoveredHost>& hosts() const { return hosts_; }
    // The first host in `hosts` with this LAN tag.
    std::optional<DiscoveredHost> host(const std::string& withLanTag) const;
    const std::shared_ptr<Queue>& queue() const { return queue_; }

    // One list from a browse's results: services only (a result of any
    // other kind is left out), each result its own entry, in ascending
    // byte order of name, so capitals come first: "Alpha" < "Zed" < "alpha".
    static std::vector<DiscoveredHost> hostList(const std::vector<BrowseResult>& results);

private:
    HostBrowser(Queue& mainQueue, ServiceBrowserFactory factory, std::shared_ptr<Queue> queue);

    void deliver(const std::shared_ptr<ServiceBrowsing>& from, std::vector<DiscoveredHost> list,
                 const ChangeHandler& onChange);
    void failed(const std::weak_ptr<ServiceBrowsing>& from, const ChangeHandler& onChange);

    Queue& main_;
    ServiceBrowserFactory factory_;
    std::shared_ptr<Queue> queue_;
    std::shared_ptr<ServiceBrowsing> browser_;
    std::vector<DiscoveredHost> hosts_;
    TimerHandle restart_;
};

}  // namespace vel
