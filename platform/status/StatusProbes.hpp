#pragma once

#include "kit/mac/MacStatus.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vel {

class DbusBus;

// The slow facts of one status report, each absent when it cannot be known.
// The processors' load comes apart (`readLoad`).
struct ProbeReadings {
    std::optional<std::string> model;
    std::optional<MacStatus::Battery> battery;
    std::optional<std::pair<std::int64_t, std::int64_t>> storage;  // free, total
    std::optional<double> memory;
    std::optional<MacStatus::NowPlaying> nowPlaying;  // with its artwork when it has one
};

// What the widgets learn about this computer and its media players, and the
// media keys they press. `read` blocks (a player may take its time-out):
// call it on a worker thread, never on the engine or main queue; several may
// run at once. `readLoad` and `pressMediaKey` return at once. Shared by the
// engine's status builds for its whole life.
class StatusProbes {
public:
    virtual ~StatusProbes() = default;

    virtual ProbeReadings read() = 0;
    // The processors' load (0 … 1, none when unknown) for `done`, on some
    // other thread; up to half a second later when it has to be measured,
    // a measurement every concurrent reader shares.
    virtual void readLoad(std::function<void(std::optional<double>)> done) = 0;
    // 0 play/pause, 1 next, 2 previous, sent to the player the widgets show;
    // `done` (on some other thread) learns whether a player took it.
    virtual void pressMediaKey(int key, std::function<void(bool sent)> done) = 0;
};

// The kernel's files below `root`, the volume of `home` and the session
// bus's media players.
std::shared_ptr<StatusProbes> makeLinuxStatusProbes(std::filesystem::path root, std::filesystem::path home,
                                                    std::shared_ptr<DbusBus> session);

}  // namespace vel
