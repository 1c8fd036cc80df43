// Where a session meets the subsystems that this host does not have yet.
// Each step keeps its place in the session's order and does nothing (or
// gives the empty answer) until its subsystem fills it in.

#include "host/engine/HostEngine.hpp"

namespace vel {

// Input from the phone.
void HostEngine::handleInput(HostSession&, const Bytes&) {}
void HostEngine::declareUserActivity(double) {}

// Media: capture, encoders, the pointer and the session's display.
void HostEngine::requestKeyframe() {}
void HostEngine::startMedia(const ClientInfo&, bool, int) {}
void HostEngine::reconfigureMedia(const ClientInfo&) {}
void HostEngine::stopMediaSource(OperationChain::Done done) { done(); }
void HostEngine::setBitrate(const ClientInfo&) {}
void HostEngine::dropVideoEncoder() {}
void HostEngine::dropAudioEncoder() {}
void HostEngine::startCursorTimer() {}
void HostEngine::stopCursorTimer() {}
void HostEngine::startSessionWatchers() {}
void HostEngine::stopSessionWatchers() {}
std::optional<std::uint32_t> HostEngine::mediaDisplayID() { return std::nullopt; }
std::optional<std::uint32_t> HostEngine::displayToShare(const ClientInfo&) { return std::nullopt; }
void HostEngine::placePointerOnSharedDisplay(const ClientInfo&) {}
void HostEngine::placePointerOnDisplay(std::optional<std::uint32_t>, std::optional<std::uint32_t>) {}

// The Mac's displays and their shaping.
std::vector<ListedDisplay> HostEngine::listDisplays() { return {}; }
bool HostEngine::mainDisplayAsleep() { return false; }
bool HostEngine::applyDisplayShape(const ClientInfo&) { return false; }
void HostEngine::reshapeDisplay() {}
void HostEngine::scheduleDisplayRestore(double) {}
std::optional<bool> HostEngine::largerTextState(const std::optional<ClientInfo>&) { return std::nullopt; }

// Files from the phone.
void HostEngine::handleFileMessage(MessageType, const Bytes&, HostSession&) {}
void HostEngine::discardIncomingFiles(HostSession&) {}

// Applications, previews, input sources and spaces.
void HostEngine::handleAppRequest(MessageType, const Bytes&, HostSession&) {}
void HostEngine::cancelPreviewTask() {}
void HostEngine::selectInputSource(const Bytes&) {}
FrontAppInfo HostEngine::frontmostAppInfo() { return {}; }
void HostEngine::showSpace(const Bytes&) {}
void HostEngine::showSpaceByCommand(std::uint64_t) {}
void HostEngine::startSpacesReports(HostSession&) {}
void HostEngine::stopSpacesReports() {}
void HostEngine::reportSpaces() {}

// The clipboard and the widgets' probes.
void HostEngine::writeClipboardFromPhone(const Bytes&) {}
void HostEngine::copySelection(HostSession&) {}
void HostEngine::startClipboardSync() {}
void HostEngine::stopClipboardSync() {}
void HostEngine::setClipboardText(const std::string&) {}
void HostEngine::pressMediaKey(int) {}
std::optional<std::vector<std::string>> HostEngine::macAddresses() { return std::nullopt; }

// The screen cover, the lock watch and Mac notices.
void HostEngine::coverSessionStarted(bool) {}
void HostEngine::coverPointerChanged(bool) {}
void HostEngine::coverSessionEnded(bool, bool) {}
void HostEngine::hideLockScreenOnPhone() {}
void HostEngine::lockWatchSessionStarted() {}
void HostEngine::lockWatchSessionEnded() {}
bool HostEngine::lockReportedToPhone() const { return false; }
bool HostEngine::screenLocked() const { return false; }
void HostEngine::setPromptWatch(bool) {}
void HostEngine::setLidWatch(bool) {}
void HostEngine::postAccessibilityNotification(const std::string&) {}

// Reachability from away.
std::optional<std::string> HostEngine::publicAddress() const { return std::nullopt; }

}  // namespace vel
