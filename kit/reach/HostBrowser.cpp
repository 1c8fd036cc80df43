/*
 * Turns browse events into a sorted host list on the main queue. Results are converted on the
 * browse queue, then posted to the main queue, where deliver() stores the list and calls the
 * handler. A failure takes the same hop to failed(), which schedules a restart. Since events can
 * arrive late, each carries a weak reference to its browse and is dropped unless that browse is
 * still the one in browser_.
 */
#include "kit/reach/HostBrowser.hpp"

#include "kit/base/QueueAffinity.hpp"
#include "kit/base/SerialQueue.hpp"
#include "kit/protocol/VelProtocol.hpp"

#include <algorithm>

namespace vel {

std::shared_ptr<HostBrowser> HostBrowser::make(Queue& mainQueue, ServiceBrowserFactory factory,
                                               std::shared_ptr<Queue> queue) {
    if (!queue) queue = std::make_shared<SerialQueue>("velmora.browser");
    // The constructor is private, which rules out make_shared. The object must be owned by a
    // shared_ptr, or weak_from_this() in start() would give an empty pointer and every event would
    // be dropped.
    return std::shared_ptr<HostBrowser>(new HostBrowser(mainQueue, std::move(factory), std::move(queue)));
}

HostBrowser::HostBrowser(Queue& mainQueue, ServiceBrowserFactory factory, std::shared_ptr<Queue> queue)
    : main_(mainQueue), factory_(std::move(factory)), queue_(std::move(queue)) {}

HostBrowser::~HostBrowser() {
    restart_.cancel();
    // Nobody could stop a browse that outlived its owner.
    if (browser_) browser_->cancel();
}

std::vector<DiscoveredHost> HostBrowser::hostList(const std::vector<BrowseResult>& results) {
    std::vector<DiscoveredHost> list;
    for (const auto& result : results) {
        const auto* service = std::get_if<NetworkEndpoint::Service>(&result.endpoint.value);
        if (!service) continue;
        std::optional<std::string> tag;
        // A result without a TXT record is still listed, but with no tag host() can't find it.
        if (result.txt) tag = result.txt->value("tag");
        list.push_back({service->name, std::move(tag), result.endpoint});
    }
    // Hosts with equal names stay in the order the browse gave them.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return list;
}

void HostBrowser::start(ChangeHandler onChange) {
    VEL_ON_QUEUE(main_);
    // A restart left over from an earlier failure must not fire into the new browse.
    restart_.cancel();
    if (browser_) browser_->cancel();
    browser_.reset();

    auto browse = factory_(queue_, std::string(VelProtocol::bonjourType));
    const std::weak_ptr<HostBrowser> weakSelf = weak_from_this();
    // The browse is handed these handlers; a strong reference in them could keep it alive through
    // itself.
    const std::weak_ptr<ServiceBrowsing> weakBrowse = browse;
    // These run on the browse queue and may outlive this object; the main
    // queue outlives both.
    Queue* main = &main_;
    ServiceBrowsing::Handlers handlers;
    handlers.onResults = [main, weakSelf, weakBrowse, onChange](std::vector<BrowseResult> results) {
        auto list = hostList(results);
        main->async([weakSelf, weakBrowse, onChange, list = std::move(list)]() mutable {
            const auto self = weakSelf.lock();
            const auto from = weakBrowse.lock();
            if (self && from) self->deliver(from, std::move(list), onChange);
        });
    };
    handlers.onFailed = [main, weakSelf, weakBrowse, onChange](const std::string&) {
        main->async([weakSelf, weakBrowse, onChange] {
            if (const auto self = weakSelf.lock()) self->failed(weakBrowse, onChange);
        });
    };
    browser_ = std::move(browse);
    browser_->start(std::move(handlers));
}

void HostBrowser::deliver(const std::shared_ptr<ServiceBrowsing>& from, std::vector<DiscoveredHost> list,
                          const ChangeHandler& onChange) {
    VEL_ON_QUEUE(main_);
    // A list still on its way from a browse that was since stopped or
    // replaced is old news.
    if (from != browser_) return;
    hosts_ = std::move(list);
    onChange(hosts_);
}

void HostBrowser::failed(const std::weak_ptr<ServiceBrowsing>& from, const ChangeHandler& onChange) {
    const auto failedBrowse = from.lock();
    if (!failedBrowse || failedBrowse != browser_) return;
    // Only the handler sees the empty list. hosts_ is left alone, so hosts() and host() still
    // answer from the last delivered one.
    onChange({});
    const std::weak_ptr<HostBrowser> weakSelf = weak_from_this();
    restart_ = main_.after(seconds(restartDelaySeconds), [weakSelf, from, onChange] {
        const auto self = weakSelf.lock();
        if (!self) return;
        const auto stillCurrent = from.lock();
        // The failed browse stays in browser_ during the wait, so isBrowsing() remains true. If
        // start() or stop() ran meanwhile, even from inside the handler call above, browser_ no
        // longer matches and nothing restarts.
        if (stillCurrent && stillCurrent == self->browser_) self->start(onChange);
    });
}

void HostBrowser::stop() {
    VEL_ON_QUEUE(main_);
    restart_.cancel();
    if (browser_) browser_->cancel();
    browser_.reset();
}

std::optional<DiscoveredHost> HostBrowser::host(const std::string& withLanTag) const {
    for (const auto& h : hosts_) {
        if (h.lanTag && *h.lanTag == withLanTag) return h;
    }
    return std::nullopt;
}

}  // namespace vel
