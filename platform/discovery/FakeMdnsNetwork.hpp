#pragma once

#include "kit/base/Queue.hpp"
#include "kit/reach/HostAdvertisement.hpp"
#include "kit/reach/ServiceBrowsing.hpp"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vel {

// A local network in memory, for tests: fake advertisers publish into it,
// fake browsers see what is published, and a test can publish services as
// other machines would, take the daemon away, or make running browses fail.
class FakeMdnsNetwork : public std::enable_shared_from_this<FakeMdnsNetwork> {
public:
    struct Watch {
        std::string type;
        std::function<void(std::vector<BrowseResult>)> onResults;
        std::function<void(std::string)> onFailed;
    };

    static std::shared_ptr<FakeMdnsNetwork> make() { return std::make_shared<FakeMdnsNetwork>(); }

    // A service at `address` (its resolved address); a service whose TXT
    // record has no entries is found without a TXT record. Gives an id for
    // withdraw().
    int publish(BonjourService service, std::uint16_t port, const std::string& address = "192.168.1.20") {
        std::unique_lock lock(mutex_);
        const int id = ++lastId_;
        if (service.domain.empty()) service.domain = "local";
        services_[id] = {std::move(service), port, NetworkHost::parse(address)};
        notify(lock);
        return id;
    }

    void withdraw(int id) {
        std::unique_lock lock(mutex_);
        if (services_.erase(id)) notify(lock);
    }

    std::vector<BonjourService> published() const {
        std::lock_guard lock(mutex_);
        std::vector<BonjourService> list;
        for (const auto& [id, entry] : services_) list.push_back(entry.service);
        return list;
    }

    // Without a daemon, advertisers are unavailable and browses fail at once.
    void setDaemonRunning(bool running) { running_ = running; }
    bool isDaemonRunning() const { return running_; }

    // Every running browse fails, as when the daemon goes away.
    void failBrowses(const std::string& reason) {
        std::unique_lock lock(mutex_);
        auto watches = std::move(watches_);
        watches_.clear();
        lock.unlock();
        for (const auto& [id, watch] : watches) watch.onFailed(reason);
    }

    int browsesStarted() const { return browsesStarted_; }
    int browsesRunning() const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(watches_.size());
    }

    // For the fake browser: reports the current results at once and on every
    // change. Gives an id for unwatch().
    int watch(Watch watch) {
        std::unique_lock lock(mutex_);
        ++browsesStarted_;
        const int id = ++lastId_;
        auto results = resultsFor(watch.type);
        auto onResults = watch.onResults;
        watches_[id] = std::move(watch);
        lock.unlock();
        if (!results.empty()) onResults(std::move(results));
        return id;
    }

    void unwatch(int id) {
        std::lock_guard lock(mutex_);
        watches_.erase(id);
    }

private:
    struct Entry {
        BonjourService service;
        std::uint16_t port;
        NetworkHost host;
    };

    std::vector<BrowseResult> resultsFor(const std::string& type) const {
        std::vector<BrowseResult> results;
        for (const auto& [id, entry] : services_) {
            if (entry.service.type != type) continue;
            const auto& s = entry.service;
            std::optional<TxtRecord> txt;
            if (!s.txt.entries.empty()) txt = s.txt;
            results.push_back({NetworkEndpoint{NetworkEndpoint::Service{s.name, s.type, s.domain, entry.host, entry.port}}, txt});
        }
        return results;
    }

    void notify(std::unique_lock<std::mutex>& lock) {
        std::vector<std::pair<std::function<void(std::vector<BrowseResult>)>, std::vector<BrowseResult>>> calls;
        for (const auto& [id, watch] : watches_) calls.emplace_back(watch.onResults, resultsFor(watch.type));
        lock.unlock();
        for (auto& [call, results] : calls) call(std::move(results));
    }

    mutable std::mutex mutex_;
    std::map<int, Entry> services_;
    std::map<int, Watch> watches_;
    int lastId_ = 0;
    std::atomic<int> browsesStarted_{0};
    std::atomic<bool> running_{true};
};

// A browse on the fake network. Like the real one, it reports on its queue.
class FakeServiceBrowser final : public ServiceBrowsing {
public:
    FakeServiceBrowser(std::shared_ptr<FakeMdnsNetwork> network, std::shared_ptr<Queue> queue, std::string type)
        : network_(std::move(network)), queue_(std::move(queue)), type_(std::move(type)),
          delivery_(std::make_shared<Delivery>()) {}
    ~FakeServiceBrowser() override { cancel(); }

    // A ServiceBrowserFactory for HostBrowser.
    static ServiceBrowserFactory factory(std::shared_ptr<FakeMdnsNetwork> network) {
        return [network](std::shared_ptr<Queue> queue, const std::string& type) -> std::shared_ptr<ServiceBrowsing> {
            return std::make_shared<FakeServiceBrowser>(network, std::move(queue), type);
        };
    }

    void start(Handlers handlers) override {
        delivery_->handlers = std::move(handlers);
        if (!network_->isDaemonRunning()) {
            post(queue_, delivery_, [](const Handlers& h) { h.onFailed("no Avahi daemon is running"); });
            return;
        }
        // The network may call these after this browse is gone.
        FakeMdnsNetwork::Watch watch;
        watch.type = type_;
        watch.onResults = [queue = queue_, delivery = delivery_](std::vector<BrowseResult> results) {
            post(queue, delivery, [results = std::move(results)](const Handlers& h) { h.onResults(results); });
        };
        watch.onFailed = [queue = queue_, delivery = delivery_](std::string reason) {
            post(queue, delivery, [reason = std::move(reason)](const Handlers& h) { h.onFailed(reason); });
        };
        watchId_ = network_->watch(std::move(watch));
    }

    void cancel() override {
        {
            std::unique_lock lock(delivery_->mutex, std::defer_lock);
            if (!queue_->isCurrent()) lock.lock();
            delivery_->cancelled = true;
        }
        if (watchId_) network_->unwatch(*watchId_);
        watchId_.reset();
    }

private:
    struct Delivery {
        std::mutex mutex;
        std::atomic<bool> cancelled{false};
        Handlers handlers;
    };

    template <typename Task>
    static void post(const std::shared_ptr<Queue>& queue, const std::shared_ptr<Delivery>& delivery, Task task) {
        queue->async([delivery, task = std::move(task)] {
            std::lock_guard lock(delivery->mutex);
            if (!delivery->cancelled) task(delivery->handlers);
        });
    }

    std::shared_ptr<FakeMdnsNetwork> network_;
    std::shared_ptr<Queue> queue_;
    std::string type_;
    std::shared_ptr<Delivery> delivery_;
    std::optional<int> watchId_;
};

}  // namespace vel
