#include "host/engine/apps/AppRequests.hpp"

#include "host/engine/HostSession.hpp"
#include "kit/base/Graphemes.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "kit/base/Unicode.hpp"
#include "kit/base/VelJSON.hpp"
#include "kit/mac/MacApp.hpp"
#include "kit/protocol/messages/DisplayPreviewRequest.hpp"

namespace vel {

namespace {

// Longer than any desktop-file id; what a phone sends beyond it is cut
// before it reaches a log line.
constexpr std::size_t loggedIDLength = 255;

std::string forLog(const std::string& id) { return Log::escaped(graphemePrefix(id, loggedIDLength)); }

}  // namespace

std::shared_ptr<AppRequests> AppRequests::make(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> worker,
                                               std::shared_ptr<InstalledApps> apps, std::shared_ptr<MediaSource> media,
                                               bool dryRun, EngineLink& link) {
    return std::shared_ptr<AppRequests>(
        new AppRequests(std::move(queue), std::move(worker), std::move(apps), std::move(media), dryRun, link));
}

AppRequests::AppRequests(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> worker,
                         std::shared_ptr<InstalledApps> apps, std::shared_ptr<MediaSource> media, bool dryRun,
                         EngineLink& link)
    : queue_(std::move(queue)), worker_(std::move(worker)), apps_(std::move(apps)), dryRun_(dryRun), link_(link.keep()) {
    DisplayPreviewLoop::Hooks previews;
    previews.streaming = [link = link.keep()]() -> const PhoneLink* { return link->streaming(); };
    previews.stills = [media = std::move(media)](std::int64_t pixels,
                                                 std::function<void(std::vector<DisplayStill>)> done) {
        media->displayPreviews(pixels, std::move(done));
    };
    previews_ = DisplayPreviewLoop::make(queue_, worker_, std::move(previews));
}

void AppRequests::handle(MessageType type, const Bytes& payload, const std::shared_ptr<PhoneLink>& phone) {
    VEL_ON_QUEUE(*queue_);
    if (closed_) return;
    switch (type) {
        case MessageType::appList: sendAppList(phone); return;
        case MessageType::appIcons: {
            auto ids = VelJSON::tryDecode<std::vector<std::string>>(payload);
            if (!ids) return;
            if (ids->size() > mostIconIDs) ids->resize(mostIconIDs);
            sendAppIcons(std::move(*ids), phone);
            return;
        }
        case MessageType::openApp: openApp(payload); return;
        case MessageType::displayPreviews: {
            const auto request = VelJSON::tryDecode<DisplayPreviewRequest>(payload);
            if (!request) return;
            previews_->set(request->on ? request->pixels : 0, !request->on, phone);
            return;
        }
        default: return;
    }
}

void AppRequests::cancelPreviewTask() {
    VEL_ON_QUEUE(*queue_);
    previews_->cancel();
}

void AppRequests::close() {
    VEL_ON_QUEUE(*queue_);
    closed_ = true;
    previews_->cancel();
}

bool AppRequests::stillStreaming(const std::shared_ptr<PhoneLink>& phone) const {
    return !closed_ && phone && link_->streaming() == phone.get();
}

void AppRequests::sendAppList(const std::weak_ptr<PhoneLink>& phone) {
    std::weak_ptr<AppRequests> weak = weak_from_this();
    worker_->async([weak, phone, apps = apps_, queue = queue_] {
        auto list = apps->list();
        queue->async([weak, phone, list = std::move(list)]() mutable {
            auto self = weak.lock();
            if (!self) return;
            self->link_->log("sending " + std::to_string(list.size()) + " apps");
            // Sent whether or not it still streams: a closed connection drops it.
            if (auto target = phone.lock()) target->send(MessageType::appList, VelJSON::encode(MacAppList{std::move(list)}));
        });
    });
}

void AppRequests::sendAppIcons(std::vector<std::string> ids, const std::weak_ptr<PhoneLink>& phone) {
    if (ids.empty()) return;
    const auto cut = std::min(ids.size(), iconsPerBatch);
    std::vector<std::string> batch(std::make_move_iterator(ids.begin()), std::make_move_iterator(ids.begin() + cut));
    ids.erase(ids.begin(), ids.begin() + cut);
    std::weak_ptr<AppRequests> weak = weak_from_this();
    worker_->async([weak, phone, apps = apps_, queue = queue_, batch = std::move(batch), rest = std::move(ids)]() mutable {
        std::vector<std::pair<std::string, Bytes>> icons;
        for (auto& id : batch) {
            if (auto png = apps->iconPNG(id, iconSide)) icons.emplace_back(std::move(id), std::move(*png));
        }
        queue->async([weak, phone, icons = std::move(icons), rest = std::move(rest)]() mutable {
            auto self = weak.lock();
            if (!self) return;
            auto target = phone.lock();
            if (!self->stillStreaming(target)) return;
            for (const auto& [id, png] : icons) target->send(MessageType::appIcons, MacAppIcon::encode(id, png));
            self->continueAppIcons(std::move(rest), phone);
        });
    });
}

void AppRequests::continueAppIcons(std::vector<std::string> ids, const std::weak_ptr<PhoneLink>& phone) {
    auto target = phone.lock();
    if (!stillStreaming(target)) return;
    if (target->bytesInFlight() <= backlogLimit) {
        sendAppIcons(std::move(ids), phone);
        return;
    }
    std::weak_ptr<AppRequests> weak = weak_from_this();
    queue_->after(seconds(backlogWait), [weak, phone, ids = std::move(ids)]() mutable {
        if (auto self = weak.lock()) self->continueAppIcons(std::move(ids), phone);
    });
}

void AppRequests::openApp(const Bytes& payload) {
    const auto id = decodeUTF8Lossy(ByteSpan(payload));
    if (dryRun_) {
        link_->log("would open " + forLog(id) + " (dry run)");
        return;
    }
    link_->log("opening " + forLog(id) + " from the phone");
    std::weak_ptr<AppRequests> weak = weak_from_this();
    worker_->async([weak, id, apps = apps_, queue = queue_] {
        auto failure = apps->open(id);
        if (!failure) return;
        queue->async([weak, id, failure = std::move(*failure)] {
            if (auto self = weak.lock()) self->link_->log("couldn't open " + forLog(id) + ": " + failure);
        });
    });
}

}  // namespace vel
