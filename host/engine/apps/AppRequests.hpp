#pragma once

#include "host/engine/apps/DisplayPreviewLoop.hpp"
#include "host/engine/apps/IconSender.hpp"
#include "host/engine/session/EngineLink.hpp"
#include "host/engine/session/PhoneLink.hpp"
#include "host/engine/session/WorkToken.hpp"
#include "host/media/MediaSource.hpp"
#include "kit/base/Bytes.hpp"
#include "kit/base/Queue.hpp"
#include "kit/mac/FrontAppInfo.hpp"
#include "kit/protocol/messages/MessageType.hpp"
#include "platform/apps/InstalledApps.hpp"

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace vel {

// The streaming phone's questions about applications and displays: the app
// list, icons (IconSender), opening an app, and display previews. Lives on
// the engine queue; scanning, icon drawing, opening and JPEG encoding run
// on the worker queue, and every hop back holds this object weakly. Ids
// from the phone only ever match the computer's own list: nothing they say
// reaches a shell or a path. The streaming phone and the log are the
// engine link's; the previews' stills are the media source's.
//
// What a session asks for is that session's work: when it ends, work of
// its still waiting on the worker is dropped there unread, so the next
// session's answers never wait behind it. A phone cannot make the worker
// hold more than a bounded amount of its work either: one list read at a
// time (requests meanwhile share the next one), icons as IconSender holds
// them, and at most 4 opens waiting.
//
// Only an open that will run takes one of those places: an id is looked up
// in the latest list read first, and one that is not there (the list not
// read yet, or an app installed since) waits for the next read, which
// opens it when it is listed and refuses it otherwise. So ids that name
// nothing, however many, never crowd out the one that does.
class AppRequests : public std::enable_shared_from_this<AppRequests> {
public:
    static constexpr std::size_t mostIconIDs = 500;
    static constexpr std::size_t mostWaitingOpens = 4;
    static constexpr std::size_t mostUncheckedOpens = 64;
    // A desktop entry's id comes from its path under an applications
    // folder, which no file system lets grow longer than this.
    static constexpr std::size_t longestAppID = 4096;

    static std::shared_ptr<AppRequests> make(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> worker,
                                             std::shared_ptr<InstalledApps> apps, std::shared_ptr<MediaSource> media,
                                             bool dryRun, EngineLink& link);

    // `phone` streams from now on; its requests come through handle().
    void start(const std::shared_ptr<PhoneLink>& phone);
    // appList, appIcons, openApp and displayPreviews from the streaming phone.
    void handle(MessageType type, const Bytes& payload);
    // The streaming session ended: the previews stop, and nothing it asked
    // for is read, drawn, opened or sent any more.
    void stop();
    // The host is quitting: as stop(), and no request is taken any more.
    void close();
    // Filled in by the front-app watch; none here yet.
    FrontAppInfo frontmostApp() { return {}; }

private:
    AppRequests(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> worker, std::shared_ptr<InstalledApps> apps,
                std::shared_ptr<MediaSource> media, bool dryRun, EngineLink& link);
    void sendAppList();
    void readList(bool forPhone);
    void appListRead(std::vector<MacApp> list);
    void openApp(const Bytes& payload);
    void startOpening(const std::string& id);
    void refuse(const std::string& id);
    void opened(const std::string& id, const std::optional<std::string>& failure, const WorkToken& wanted);

    std::shared_ptr<Queue> queue_;
    std::shared_ptr<Queue> worker_;
    std::shared_ptr<InstalledApps> apps_;
    const bool dryRun_;
    std::shared_ptr<EngineLink> link_;
    std::shared_ptr<DisplayPreviewLoop> previews_;
    bool closed_ = false;
    // The ids of the latest list read, whichever session asked for it.
    std::optional<std::unordered_set<std::string>> listed_;

    // The streaming session's, from start() until stop().
    std::weak_ptr<PhoneLink> phone_;
    WorkToken wanted_;
    std::shared_ptr<IconSender> icons_;
    bool listing_ = false;    // a list read is under way
    bool listForPhone_ = false;  // its list goes to the phone
    bool listAgain_ = false;  // and the phone asked again meanwhile
    std::size_t opensWaiting_ = 0;
    // Opens of ids the latest list does not have, for the next read to check.
    std::vector<std::string> unchecked_;
};

}  // namespace vel
