/*
 * Holds one process-wide classifier behind a mutex, for connections to ask about their local
 * address.
 */
#include "kit/protocol/transport/LocalLinkClassifier.hpp"

#include <mutex>

namespace vel {

namespace {

std::mutex& classifierMutex() {
    static std::mutex mutex;
    return mutex;
}

LocalLinkClassifier& installedClassifier() {
    static LocalLinkClassifier classifier;
    return classifier;
}

}  // namespace

void setLocalLinkClassifier(LocalLinkClassifier classifier) {
    std::lock_guard lock(classifierMutex());
    installedClassifier() = std::move(classifier);
}

std::optional<bool> classifyLocalLink(const std::string& address) {
    // The copy is called after the lock is released, so a slow classifier blocks nobody and one
    // that installs another does not deadlock.
    LocalLinkClassifier classifier;
    {
        std::lock_guard lock(classifierMutex());
        classifier = installedClassifier();
    }
    if (!classifier) return std::nullopt;
    return classifier(address);
}

}  // namespace vel
