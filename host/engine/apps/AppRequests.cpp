/*
 * Answers the streaming phone's app and display requests on the engine queue, and hands slow work
 * to the worker with a copy of the session's cancel token. List reads and opens are run here,
 * while icons and previews go to helper objects. An open is checked against the ids of the last
 * list read, or waits for the next read to settle it. start() must come before handle(): it makes
 * a fresh token and icon sender, and stop() ends both and resets the counts and flags.
 */
#include "host/engine/apps/AppRequests.hpp"

#include "host/engine/HostSession.hpp"
#include "kit/base/Graphemes.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "kit/base/Unicode.hpp"
#include "kit/base/VelJSON.hpp"
#include "kit/mac/MacApp.hpp"
#include "kit/protocol/messages/DisplayPreviewRequest.hpp"

#include <utility>

namespace vel {

namespace {

// Longer than any desktop-file id; what a phone sends beyond it is cut
// before it reaches a log line.
constexpr std::size_t loggedIDLength = 255;

// The cut comes before the escaping, so it can't split an escape sequence; the logged text may
// therefore be longer than the limit.
std::string forLog(const std::string& id) { return Log::escaped(graphemePrefix(id, loggedIDLength)); }

}  // namespace

std::shared_ptr<AppRequests> AppRequests::make(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> worker,
                                               std::shared_ptr<InstalledApps> apps, std::shared_ptr<MediaSource> media,
                                               bool dryRun, EngineLink& link) {
    // The constructor is private, so std::make_shared can't reach it. The object must still be
    // owned by a shared_ptr, because the worker jobs rely on weak_from_this().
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

void AppRequests::start(const std::shared_ptr<PhoneLink>& phone) {
    VEL_ON_QUEUE(*queue_);
    // Cancels the old token before it is replaced below, so jobs that still hold a copy of it give
    // up instead of reporting into the new session.
    stop();
    if (closed_) return;
    phone_ = phone;
    wanted_ = WorkToken{};
    icons_ = IconSender::make(queue_, worker_, apps_, phone,
                              [link = link_](const PhoneLink& target) { return link->streaming() == &target; });
}

void AppRequests::handle(MessageType type, const Bytes& payload) {
    VEL_ON_QUEUE(*queue_);
    // No icon sender means no session is running, so messages before start() or after stop() are
    // dropped.
    if (closed_ || !icons_) return;
    switch (type) {
        case MessageType::appList: sendAppList(); return;
        case MessageType::appIcons: {
            auto ids = VelJSON::tryDecode<std::vector<std::string>>(payload);
            if (!ids) return;
            if (ids->size() > mostIconIDs) ids->resize(mostIconIDs);
            icons_->request(std::move(*ids));
            return;
        }
        case MessageType::openApp: openApp(payload); return;
        case MessageType::displayPreviews: {
            const auto request = VelJSON::tryDecode<DisplayPreviewRequest>(payload);
            if (!request) return;
            if (auto phone = phone_.lock()) previews_->set(request->on ? request->pixels : 0, !request->on, phone);
            return;
        }
        default: return;
    }
}

// The ids in listed_ are left as they are, so the next session can open a known app without
// waiting for a read.
void AppRequests::stop() {
    VEL_ON_QUEUE(*queue_);
    previews_->cancel();
    wanted_.cancel();
    if (icons_) icons_->close();
    icons_.reset();
    phone_.reset();
    listing_ = false;
    listForPhone_ = false;
    listAgain_ = false;
    opensWaiting_ = 0;
    unchecked_.clear();
}

void AppRequests::close() {
    VEL_ON_QUEUE(*queue_);
    closed_ = true;
    stop();
}

void AppRequests::sendAppList() {
    if (listing_) {
        // The read after this one answers it.
        listAgain_ = true;
        return;
    }
    readList(true);
}

void AppRequests::readList(bool forPhone) {
    listing_ = true;
    listForPhone_ = forPhone;
    std::weak_ptr<AppRequests> weak = weak_from_this();
    worker_->async([weak, wanted = wanted_, apps = apps_, queue = queue_] {
        if (wanted.cancelled()) return;
        auto list = apps->list();
        queue->async([weak, wanted, list = std::move(list)]() mutable {
            auto self = weak.lock();
            // stop() may have run while the list was being read. Without this check the old result
            // would clear listing_ for a read the next session has already started.
            if (self && !wanted.cancelled()) self->appListRead(std::move(list));
        });
    });
}

void AppRequests::appListRead(std::vector<MacApp> list) {
    listing_ = false;
    listed_.emplace();
    for (const auto& app : list) listed_->insert(app.id);
    if (std::exchange(listForPhone_, false)) {
        link_->log("sending " + std::to_string(list.size()) + " apps");
        if (auto target = phone_.lock()) target->send(MessageType::appList, VelJSON::encode(MacAppList{std::move(list)}));
    }
    // The waiting ids are settled in the order they came. With no opens under way and six listed
    // ids here, four start and two are dropped, since the count can only fall in a later job on
    // this queue.
    for (const auto& id : std::exchange(unchecked_, {})) {
        if (listed_->contains(id)) {
            startOpening(id);
        } else {
            refuse(id);
        }
    }
    // Requests that came during the read share one more read, so three of them still get one list.
    // This also covers a read started only to check opens, whose list was not sent to the phone.
    if (std::exchange(listAgain_, false)) readList(true);
}

void AppRequests::openApp(const Bytes& payload) {
    auto id = decodeUTF8Lossy(ByteSpan(payload));
    if (dryRun_) {
        link_->log("would open " + forLog(id) + " (dry run)");
        return;
    }
    // Checked before the id can join the waiting ones, so those hold at most 64 ids of 4,096
    // bytes, 262,144 bytes in all.
    if (id.size() > longestAppID) return refuse(id);
    if (listed_ && listed_->contains(id)) return startOpening(id);
    if (unchecked_.size() >= mostUncheckedOpens) {
        link_->logLimited("opens unchecked", "not opening " + forLog(id) + ": " + std::to_string(unchecked_.size()) +
                                                 " opens from the phone are still being checked");
        return;
    }
    unchecked_.push_back(std::move(id));
    if (!listing_) readList(false);
}

void AppRequests::startOpening(const std::string& id) {
    if (opensWaiting_ >= mostWaitingOpens) {
        link_->logLimited("opens waiting", "not opening " + forLog(id) + ": " + std::to_string(opensWaiting_) +
                                               " opens from the phone are still waiting");
        return;
    }
    link_->log("opening " + forLog(id) + " from the phone");
    ++opensWaiting_;
    std::weak_ptr<AppRequests> weak = weak_from_this();
    worker_->async([weak, wanted = wanted_, id, apps = apps_, queue = queue_] {
        if (wanted.cancelled()) return;
        auto failure = apps->open(id);
        queue->async([weak, wanted, id, failure = std::move(failure)] {
            if (auto self = weak.lock()) self->opened(id, failure, wanted);
        });
    });
}

// Refusals come as fast as the phone sends ids, so their lines are limited.
void AppRequests::refuse(const std::string& id) {
    link_->logLimited("opens refused", "couldn't open " + forLog(id) + ": " + std::string(notListedAppDescription));
}

// A stop() during the open has already set the count to 0, and taking one off this unsigned count
// would wrap it to a huge value that blocks later opens. A failure is logged even then.
void AppRequests::opened(const std::string& id, const std::optional<std::string>& failure, const WorkToken& wanted) {
    // An ended session's count went with it.
    if (!wanted.cancelled()) --opensWaiting_;
    if (failure) link_->log("couldn't open " + forLog(id) + ": " + *failure);
}

}  // namespace vel
