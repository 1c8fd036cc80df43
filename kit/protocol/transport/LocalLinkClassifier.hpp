#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vel {

// Whether a connection whose local end has `address` (textual IPv4 or IPv6)
// runs over a local link (Ethernet, Wi-Fi, loopback) rather than one that
// may be metered or far away; none when it cannot tell. Finding out is the
// operating system's business, so the platform installs the classifier at
// start; without one every link is unknown.
using LocalLinkClassifier = std::function<std::optional<bool>(const std::string& address)>;

// Installs the process's classifier; an empty function removes it. Callable
// from any thread; connections opened afterwards consult the new one.
void setLocalLinkClassifier(LocalLinkClassifier classifier);

// The installed classifier's answer, on the caller's thread; none without a
// classifier.
std::optional<bool> classifyLocalLink(const std::string& address);

}  // namespace vel
