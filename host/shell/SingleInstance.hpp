#pragma once

#include "kit/base/UniqueFd.hpp"

#include <QLocalServer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace vel {

// One tray application per user session: the first launch holds a lock on
// <runtime folder>/velmora-host/instance.lock and listens on a local socket
// beside it; a later launch finds the lock held, asks the first to reopen
// (show its window) and ends. Main thread only.
class SingleInstance {
public:
    // The folder of this user's session: $XDG_RUNTIME_DIR/velmora-host.
    static std::filesystem::path standardFolder();

    // The first instance gets an object that calls `onReopen` for each later
    // launch; a later one gets none, after asking the first to reopen (which
    // it waits up to a second for).
    static std::unique_ptr<SingleInstance> claim(const std::filesystem::path& folder,
                                                  std::function<void()> onReopen);
    ~SingleInstance();

private:
    SingleInstance(UniqueFd lock, std::function<void()> onReopen);

    UniqueFd lock_;
    std::function<void()> onReopen_;
    QLocalServer server_;
};

}  // namespace vel
