/*
 * Browses for one service type on Avahi's poll thread and turns what it finds into result lists
 * for the handlers. A sighting gets a resolver, whose answer is kept in the item map; a resolution
 * or removal then rebuilds the list and posts it to the queue if it changed. start() only sets up
 * the poll, and a first timer makes the client and browser on the thread. From then on they and
 * the item map belong to that thread until cancel() has stopped it. The first failure ends the
 * reporting, but the thread runs on until cancel().
 */
#include "platform/discovery/AvahiServiceBrowser.hpp"

#include "kit/base/Queue.hpp"
#include "kit/base/Unicode.hpp"
#include "platform/discovery/AvahiSupport.hpp"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>
#include <avahi-common/timeval.h>

#include <net/if.h>

#include <map>
#include <mutex>
#include <optional>
#include <tuple>

namespace vel {

namespace {

// Handlers and the cancelled flag, shared with the tasks on their way to
// the browse queue.
struct Delivery {
    // Held while a handler runs, so a cancel() from outside the queue waits for that handler to
    // return, and none is called afterwards.
    std::mutex mutex;
    std::atomic<bool> cancelled{false};
    ServiceBrowsing::Handlers handlers;
};

class AvahiBrowse final : public ServiceBrowsing {
public:
    AvahiBrowse(std::shared_ptr<Queue> queue, std::string type)
        : queue_(std::move(queue)), type_(std::move(type)), delivery_(std::make_shared<Delivery>()) {}

    ~AvahiBrowse() override { cancel(); }

    void start(Handlers handlers) override {
        // Written without the mutex, so this must come before the first post() and before the
        // thread starts.
        delivery_->handlers = std::move(handlers);
        poll_ = avahi_threaded_poll_new();
        if (!poll_) return fail("Avahi's event loop could not start");
        // Avahi's calls are synchronous D-Bus round trips: they run on the
        // poll thread, not on the caller's. Before the thread runs, the poll
        // is ours to set up without its lock.
        const AvahiPoll* api = avahi_threaded_poll_get(poll_);
        timeval now{};
        if (!api->timeout_new(api, avahi_elapse_time(&now, 0, 0), &AvahiBrowse::onBegin, this) ||
            avahi_threaded_poll_start(poll_) < 0) {
            return fail("Avahi's event loop could not start");
        }
        running_ = true;
    }

    // Waits for a D-Bus call in progress on the poll thread, if any.
    void cancel() override {
        if (queue_->isCurrent()) {
            // A handler on this queue may be the caller; it holds the mutex.
            delivery_->cancelled = true;
        } else {
            std::lock_guard lock(delivery_->mutex);
            delivery_->cancelled = true;
        }
        // A later cancel(), such as the destructor's, ends here because `poll_` is cleared below.
        if (!poll_) return;
        // Stopping comes first, so that no callback can use the client or the items while they are
        // freed. If start() failed after making the poll, no thread ever ran, and the poll only
        // needs freeing.
        if (running_) avahi_threaded_poll_stop(poll_);
        running_ = false;
        // The client frees its browser and resolvers with it.
        if (client_) avahi_client_free(client_);
        client_ = nullptr;
        browser_ = nullptr;
        items_.clear();
        avahi_threaded_poll_free(poll_);
        poll_ = nullptr;
    }

private:
    using Key = std::tuple<std::string, std::string, std::string, AvahiIfIndex, AvahiProtocol>;
    struct Resolved {
        NetworkHost host;
        std::uint16_t port;
        std::optional<TxtRecord> txt;
    };
    // One sighting on one interface and protocol. The resolver is kept after it answers, so a
    // later answer can replace `resolved`; while `resolved` is empty, publish() passes over the
    // item.
    struct Item {
        AvahiServiceResolver* resolver = nullptr;
        std::optional<Resolved> resolved;
    };

    // On the poll thread, or before it runs; from then on nothing is reported.
    void fail(std::string reason) {
        // The client and the browser can each report a failure; only the first reason reaches the
        // handler.
        if (failed_) return;
        failed_ = true;
        post([reason = std::move(reason)](const Handlers& handlers) {
            if (handlers.onFailed) handlers.onFailed(reason);
        });
    }

    template <typename Task>
    void post(Task task) {
        // The task holds the delivery and not the browse itself, so it can run after the browse is
        // destroyed. It then finds `cancelled` set and does nothing.
        queue_->async([delivery = delivery_, task = std::move(task)] {
            std::lock_guard lock(delivery->mutex);
            if (!delivery->cancelled) task(delivery->handlers);
        });
    }

    void publish() {
        if (failed_) return;
        // One result per service instance: IPv4 before IPv6, then the
        // lowest interface index.
        std::map<std::tuple<std::string, std::string, std::string>, std::pair<std::tuple<int, AvahiIfIndex>, BrowseResult>> best;
        for (const auto& [key, item] : items_) {
            if (!item.resolved) continue;
            const auto& [name, type, domain, interface, protocol] = key;
            // The lower rank wins. An instance seen over IPv6 on interface 2 and over IPv4 on
            // interface 3 gets ranks (1, 2) and (0, 3), so the IPv4 sighting is kept; with IPv4 on
            // both, (0, 2) beats (0, 3).
            const auto rank = std::make_tuple(protocol == AVAHI_PROTO_INET ? 0 : 1, interface);
            BrowseResult result{NetworkEndpoint{NetworkEndpoint::Service{name, type, domain, item.resolved->host,
                                                                         item.resolved->port}},
                                item.resolved->txt};
            const auto instance = std::make_tuple(name, type, domain);
            const auto found = best.find(instance);
            if (found == best.end()) best.emplace(instance, std::make_pair(rank, std::move(result)));
            else if (rank < found->second.first) found->second = std::make_pair(rank, std::move(result));
        }
        std::vector<BrowseResult> results;
        // The map is sorted by name, type and domain, so the list's order does not depend on the
        // order of discovery, and the comparison below sees only real changes.
        for (auto& [instance, entry] : best) results.push_back(std::move(entry.second));
        // A sighting that loses to a better one posts nothing. The last list starts empty, so an
        // empty list is posted only after one with results.
        if (results == lastResults_) return;
        lastResults_ = results;
        post([results = std::move(results)](const Handlers& handlers) {
            if (handlers.onResults) handlers.onResults(results);
        });
    }

    // The browser's and the resolver's callbacks both build their keys here, so the same decoding
    // leads both to the same item.
    static Key keyOf(AvahiIfIndex interface, AvahiProtocol protocol, const char* name, const char* type, const char* domain) {
        return {decodeUTF8Lossy(name ? name : ""), decodeUTF8Lossy(type ? type : ""), decodeUTF8Lossy(domain ? domain : ""),
                interface, protocol};
    }

    static void onBegin(AvahiTimeout* timeout, void* context) {
        auto* self = static_cast<AvahiBrowse*>(context);
        avahi_threaded_poll_get(self->poll_)->timeout_free(timeout);
        int error = 0;
        // Without AVAHI_CLIENT_NO_FAIL, a missing daemon makes this call fail at once, which ends
        // the browse instead of waiting.
        self->client_ = avahi_client_new(avahi_threaded_poll_get(self->poll_), AvahiClientFlags(0),
                                         &AvahiBrowse::onClientState, self, &error);
        if (!self->client_) return self->fail(avahi::errorText(error));
        self->browser_ = avahi_service_browser_new(self->client_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, self->type_.c_str(),
                                                   nullptr, AvahiLookupFlags(0), &AvahiBrowse::onBrowse, self);
        if (!self->browser_) self->fail(avahi::errorText(avahi_client_errno(self->client_)));
    }

    // Can run inside avahi_client_new, before `client_` is set, so the error is read from the
    // client passed in.
    static void onClientState(AvahiClient* client, AvahiClientState state, void* context) {
        auto* self = static_cast<AvahiBrowse*>(context);
        if (state == AVAHI_CLIENT_FAILURE) self->fail(avahi::errorText(avahi_client_errno(client)));
    }

    static void onBrowse(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol,
                         AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                         AvahiLookupResultFlags, void* context) {
        auto* self = static_cast<AvahiBrowse*>(context);
        switch (event) {
        case AVAHI_BROWSER_NEW: {
            auto& item = self->items_[keyOf(interface, protocol, name, type, domain)];
            // A repeated sighting keeps its resolver. An item whose resolver failed or could not
            // be made has none, and gets another try here.
            if (item.resolver) break;
            // Resolve over the protocol the service was seen on, so an IPv4
            // sighting gives an IPv4 address.
            item.resolver = avahi_service_resolver_new(self->client_, interface, protocol, name, type, domain, protocol,
                                                       AvahiLookupFlags(0), &AvahiBrowse::onResolve, self);
            break;
        }
        case AVAHI_BROWSER_REMOVE: {
            const auto found = self->items_.find(keyOf(interface, protocol, name, type, domain));
            if (found == self->items_.end()) break;
            if (found->second.resolver) avahi_service_resolver_free(found->second.resolver);
            self->items_.erase(found);
            // If the instance is still resolved on another interface or protocol, the next best
            // sighting takes its place in the results.
            self->publish();
            break;
        }
        case AVAHI_BROWSER_FAILURE:
            self->fail(avahi::errorText(avahi_client_errno(avahi_service_browser_get_client(browser))));
            break;
        // Nothing waits for the end of the first sweep: results go out as services resolve.
        case AVAHI_BROWSER_ALL_FOR_NOW:
        case AVAHI_BROWSER_CACHE_EXHAUSTED:
            break;
        }
    }

    static void onResolve(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol protocol,
                          AvahiResolverEvent event, const char* name, const char* type, const char* domain,
                          const char*, const AvahiAddress* address, std::uint16_t port, AvahiStringList* txt,
                          AvahiLookupResultFlags, void* context) {
        auto* self = static_cast<AvahiBrowse*>(context);
        const auto found = self->items_.find(keyOf(interface, protocol, name, type, domain));
        if (found == self->items_.end() || found->second.resolver != resolver) return;
        auto& item = found->second;
        if (event == AVAHI_RESOLVER_FOUND && address) {
            char text[AVAHI_ADDRESS_STR_MAX] = {};
            avahi_address_snprint(text, sizeof text, address);
            std::string hostText = text;
            // A link-local IPv6 address means nothing without its link.
            char interfaceName[IF_NAMESIZE] = {};
            const auto* bytes = address->data.ipv6.address;
            // Link-local is fe80::/10, so only the top two bits of the second byte count: fe80 and
            // febf match, fec0 does not.
            const bool linkLocal = address->proto == AVAHI_PROTO_INET6 && bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0x80;
            if (linkLocal &&
                ::if_indextoname(static_cast<unsigned>(interface), interfaceName)) {
                // For example, fe80::1 seen on eth0 becomes "fe80::1%eth0". If the interface has
                // no name any more, the address stays without a suffix.
                hostText += std::string("%") + interfaceName;
            }
            item.resolved = Resolved{NetworkHost::parse(hostText), port, avahi::readStringList(txt)};
        } else {
            // A service that stopped answering is gone until it is seen anew.
            avahi_service_resolver_free(resolver);
            item.resolver = nullptr;
            item.resolved.reset();
        }
        self->publish();
    }

    std::shared_ptr<Queue> queue_;
    std::string type_;
    std::shared_ptr<Delivery> delivery_;
    AvahiThreadedPoll* poll_ = nullptr;
    AvahiClient* client_ = nullptr;
    AvahiServiceBrowser* browser_ = nullptr;
    bool running_ = false;
    // Never cleared: once set, publish() posts no more results.
    bool failed_ = false;
    std::map<Key, Item> items_;
    std::vector<BrowseResult> lastResults_;
};

}  // namespace

// Nothing of Avahi is touched until start() is called on the result.
std::shared_ptr<ServiceBrowsing> makeAvahiServiceBrowser(std::shared_ptr<Queue> queue, const std::string& type) {
    return std::make_shared<AvahiBrowse>(std::move(queue), type);
}

}  // namespace vel
