/*
 * Draws and sends app icons in a loop: next() takes a batch from the line, the worker draws it,
 * and drawn() sends the result and calls next() again. A new request starts the loop only when it
 * is at rest. A phone that has gone or stopped streaming is noticed before a batch is taken and
 * again before its icons are sent, and that closes the sender for good.
 */
#include "host/engine/apps/IconSender.hpp"

#include "kit/base/QueueAffinity.hpp"
#include "kit/mac/MacApp.hpp"

namespace vel {

std::shared_ptr<IconSender> IconSender::make(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> worker,
                                             std::shared_ptr<InstalledApps> apps, std::weak_ptr<PhoneLink> phone,
                                             std::function<bool(const PhoneLink&)> streaming) {
    return std::shared_ptr<IconSender>(
        new IconSender(std::move(queue), std::move(worker), std::move(apps), std::move(phone), std::move(streaming)));
}

IconSender::IconSender(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> worker,
                       std::shared_ptr<InstalledApps> apps, std::weak_ptr<PhoneLink> phone,
                       std::function<bool(const PhoneLink&)> streaming)
    : queue_(std::move(queue)),
      worker_(std::move(worker)),
      apps_(std::move(apps)),
      phone_(std::move(phone)),
      streaming_(std::move(streaming)) {}

// The worker's job holds its own copy of the token, so without this cancel it would go on drawing
// icons that can no longer be sent.
IconSender::~IconSender() {
    wanted_.cancel();
    backlogTimer_.cancel();
}

void IconSender::request(std::vector<std::string> ids) {
    VEL_ON_QUEUE(*queue_);
    if (closed_) return;
    for (auto& id : ids) {
        if (waitingIDs_.insert(id).second) waiting_.push_back(std::move(id));
    }
    // With 900 ids waiting and 200 new ones, the oldest 100 are dropped.
    while (waiting_.size() > mostWaiting) {
        waitingIDs_.erase(waiting_.front());
        waiting_.pop_front();
    }
    if (!underWay_) next();
}

void IconSender::close() {
    VEL_ON_QUEUE(*queue_);
    closed_ = true;
    wanted_.cancel();
    backlogTimer_.cancel();
    waiting_.clear();
    waitingIDs_.clear();
}

std::shared_ptr<PhoneLink> IconSender::target() {
    auto phone = phone_.lock();
    if (closed_ || !phone || !streaming_(*phone)) {
        if (!closed_) close();
        return nullptr;
    }
    return phone;
}

void IconSender::next() {
    const auto phone = target();
    if (!phone || waiting_.empty()) return;
    std::weak_ptr<IconSender> weak = weak_from_this();
    // Set for the wait on the connection as well as for the drawing, so a request arriving in
    // between can't start a second loop.
    underWay_ = true;
    if (phone->bytesInFlight() > backlogLimit) {
        backlogTimer_ = queue_->after(seconds(backlogWait), [weak] {
            auto self = weak.lock();
            if (!self) return;
            self->underWay_ = false;
            self->next();
        });
        return;
    }
    std::vector<std::string> batch;
    while (batch.size() < perBatch && !waiting_.empty()) {
        // The id leaves the set before its string is moved out, as the set is searched by that
        // string. From here the same id can be queued again, even while it is being drawn.
        waitingIDs_.erase(waiting_.front());
        batch.push_back(std::move(waiting_.front()));
        waiting_.pop_front();
    }
    worker_->async([weak, wanted = wanted_, apps = apps_, queue = queue_, batch = std::move(batch)]() mutable {
        std::vector<std::pair<std::string, Bytes>> icons;
        for (auto& id : batch) {
            // An ended session's batch stops here, before another icon
            // file is looked up and drawn.
            if (wanted.cancelled()) return;
            if (auto png = apps->iconPNG(id, side)) icons.emplace_back(std::move(id), std::move(*png));
        }
        // Posted even when no icon was found, because drawn() is what clears underWay_ and goes on
        // to the next batch.
        queue->async([weak, icons = std::move(icons)]() mutable {
            if (auto self = weak.lock()) self->drawn(std::move(icons));
        });
    });
}

void IconSender::drawn(std::vector<std::pair<std::string, Bytes>> icons) {
    underWay_ = false;
    const auto phone = target();
    if (!phone) return;
    for (const auto& [id, png] : icons) phone->send(MessageType::appIcons, MacAppIcon::encode(id, png));
    next();
}

}  // namespace vel
