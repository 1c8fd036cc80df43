// Where a session meets the subsystems that this host does not have yet.
// Each step keeps its place in the session's order and does nothing (or
// gives the empty answer) until its subsystem fills it in.

#include "host/engine/HostEngine.hpp"

namespace vel {

// Input from the phone.
void HostEngine::handleInput(HostSession&, const Bytes&) {}
void HostEngine::declareUserActivity(double) {}

// The keyboard layout for the streaming phone, watched on the main queue.
void HostEngine::startKeyboardLayoutReports() {}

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
void HostEngine::lockWatchSessionStarted() {}
void HostEngine::lockWatchSessionEnded() {}
bool HostEngine::lockReportedToPhone() const { return false; }
bool HostEngine::screenLocked() const { return false; }
void HostEngine::setPromptWatch(bool) {}
void HostEngine::setLidWatch(bool) {}
void HostEngine::sendMacNotice() {}
void HostEngine::postAccessibilityNotification(const std::string&) {}

// Reachability from away.
std::optional<std::string> HostEngine::publicAddress() const { return std::nullopt; }

}  // namespace vel
