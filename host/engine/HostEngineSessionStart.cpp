// A phone's streaming session as it starts.

#include "host/engine/HostEngine.hpp"
#include "host/engine/HostEngineLink.hpp"

#include "host/engine/displays/DisplayFollow.hpp"
#include "host/engine/pairing/PairedDeviceBook.hpp"
#include "host/engine/pairing/PairingDesk.hpp"
#include "host/engine/session/PartList.hpp"
#include "host/engine/session/PhoneSession.hpp"
#include "host/engine/status/HostDescription.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/QueueAffinity.hpp"

namespace vel {

namespace {

std::string pathName(PathKind path) { return std::string(rawValue(path)); }

}  // namespace

void HostEngine::startStreaming(const std::shared_ptr<HostSession>& session, const ClientInfo& info) {
    VEL_ON_QUEUE(*services_.queue);
    if (phone_ && phone_->phone() != session) {
        // The old phone's session ends through its own close, which then no
        // longer finds it streaming; its parts carry on for the new phone.
        parts_.get<InputInjecting>().post(InputEvent(InputEvent::ReleaseAll{}));
        phone_->phone()->channel->close(info.deviceName + " connected to this computer");
    }
    phone_ = std::make_unique<PhoneSession>(session, link_->board(), PartList::makeSessionParts(*this, parts_));
    session->info = info;
    // A display server that went away is tried now, not at its next turn.
    parts_.get<DisplayFollow>().reachIfLost();
    // A LAN phone knows better whether it came through the home network.
    const auto shownPath = session->path() == PathKind::lan ? info.path : session->path();
    log("session started with " + Log::escaped(info.deviceName) + " via " + pathName(shownPath));
    phone_->start();
    parts_.get<HostDescription>().publishSummary();
    if (const auto& hello = session->channel->peerHello()) {
        // The store notes when the phone was last seen on its own queue,
        // so nothing here waits for the disk.
        desk_->book().recordSeen(hello->id, info.deviceName, nullptr);
    }
}

const std::shared_ptr<HostSession>& HostEngine::streaming() const {
    static const std::shared_ptr<HostSession> none;
    return phone_ ? phone_->phone() : none;
}


}  // namespace vel
