#pragma once

#include "host/engine/session/PhoneLink.hpp"
#include "host/engine/session/WorkToken.hpp"
#include "kit/base/Queue.hpp"
#include "platform/apps/InstalledApps.hpp"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vel {

// The icons one streaming phone asked for. They are drawn on the worker in
// batches of 8, one batch at a time, and a batch starts only while at most
// 600,000 bytes wait on the phone's connection (looked at every 0.05 s).
// Requests join one line of ids still to draw: an id already waiting is
// not added again, and once more than 1,000 wait the oldest leave it (two
// requests of the most a request may ask for), so a phone that asks faster
// than it reads holds the host to a bounded amount of work, while every id
// of its latest requests still gets its icon. Ids without an icon are
// skipped: the phone hears nothing of them.
//
// Lives on the engine queue for one session. Closing it (the session
// ended, or the phone no longer streams) drops the ids still waiting and
// stops the batch under way before its next icon, so an ended session's
// icons never hold up the worker for the next one. The worker's batch and
// the backlog timer hold it weakly.
class IconSender : public std::enable_shared_from_this<IconSender> {
public:
    static constexpr std::size_t perBatch = 8;
    static constexpr std::size_t mostWaiting = 1000;
    static constexpr std::int64_t backlogLimit = 600'000;
    static constexpr double backlogWait = 0.05;
    static constexpr int side = 180;

    // `streaming` says, on the engine queue, whether `phone` is still the
    // streaming one.
    static std::shared_ptr<IconSender> make(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> worker,
                                            std::shared_ptr<InstalledApps> apps, std::weak_ptr<PhoneLink> phone,
                                            std::function<bool(const PhoneLink&)> streaming);
    ~IconSender();

    // The ids of one request, in order.
    void request(std::vector<std::string> ids);
    // Nothing more is drawn or sent.
    void close();

private:
    IconSender(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> worker, std::shared_ptr<InstalledApps> apps,
               std::weak_ptr<PhoneLink> phone, std::function<bool(const PhoneLink&)> streaming);
    // The phone while it still streams; closes when it does not.
    std::shared_ptr<PhoneLink> target();
    void next();
    void drawn(std::vector<std::pair<std::string, Bytes>> icons);

    std::shared_ptr<Queue> queue_;
    std::shared_ptr<Queue> worker_;
    std::shared_ptr<InstalledApps> apps_;
    std::weak_ptr<PhoneLink> phone_;
    std::function<bool(const PhoneLink&)> streaming_;
    WorkToken wanted_;
    std::deque<std::string> waiting_;
    std::set<std::string> waitingIDs_;  // the same, to find one at once
    bool underWay_ = false;             // a batch is drawn, or waits for the connection
    bool closed_ = false;
    TimerHandle backlogTimer_;
};

}  // namespace vel
