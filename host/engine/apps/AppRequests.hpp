#pragma once

#include "host/engine/apps/DisplayPreviewLoop.hpp"
#include "host/engine/session/EngineLink.hpp"
#include "host/engine/session/PhoneLink.hpp"
#include "host/media/MediaSource.hpp"
#include "kit/base/Bytes.hpp"
#include "kit/base/Queue.hpp"
#include "kit/mac/FrontAppInfo.hpp"
#include "kit/protocol/messages/MessageType.hpp"
#include "platform/apps/InstalledApps.hpp"

#include <memory>
#include <string>
#include <vector>

namespace vel {

// The streaming phone's questions about applications and displays: the app
// list, icons, opening an app, and display previews. Lives on the engine
// queue; scanning, icon drawing, opening and JPEG encoding run on the
// worker queue, and every hop back holds this object weakly. Icons go in
// batches of 8, the next only while at most 600,000 bytes wait on the
// phone's connection (looked at every 0.05 s), and only while that phone
// still streams. Ids from the phone only ever match the computer's own
// list: nothing they say reaches a shell or a path. The streaming phone and
// the log are the engine link's; the previews' stills are the media
// source's.
class AppRequests : public std::enable_shared_from_this<AppRequests> {
public:
    static constexpr std::size_t mostIconIDs = 500;
    static constexpr std::size_t iconsPerBatch = 8;
    static constexpr std::int64_t backlogLimit = 600'000;
    static constexpr double backlogWait = 0.05;
    static constexpr int iconSide = 180;

    static std::shared_ptr<AppRequests> make(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> worker,
                                             std::shared_ptr<InstalledApps> apps, std::shared_ptr<MediaSource> media,
                                             bool dryRun, EngineLink& link);

    // appList, appIcons, openApp and displayPreviews from the streaming phone.
    void handle(MessageType type, const Bytes& payload, const std::shared_ptr<PhoneLink>& phone);
    // The streaming session ended: the previews stop.
    void cancelPreviewTask();
    // The host is quitting: the previews stop, icons still to come are
    // not drawn or sent, and no request is taken any more.
    void close();
    // Filled in by the front-app watch; none here yet.
    FrontAppInfo frontmostApp() { return {}; }

private:
    AppRequests(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> worker, std::shared_ptr<InstalledApps> apps,
                std::shared_ptr<MediaSource> media, bool dryRun, EngineLink& link);
    void sendAppList(const std::weak_ptr<PhoneLink>& phone);
    void sendAppIcons(std::vector<std::string> ids, const std::weak_ptr<PhoneLink>& phone);
    void continueAppIcons(std::vector<std::string> ids, const std::weak_ptr<PhoneLink>& phone);
    void openApp(const Bytes& payload);
    bool stillStreaming(const std::shared_ptr<PhoneLink>& phone) const;

    std::shared_ptr<Queue> queue_;
    std::shared_ptr<Queue> worker_;
    std::shared_ptr<InstalledApps> apps_;
    const bool dryRun_;
    std::shared_ptr<EngineLink> link_;
    std::shared_ptr<DisplayPreviewLoop> previews_;
    bool closed_ = false;
};

}  // namespace vel
