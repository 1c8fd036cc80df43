#pragma once

#include "host/media/MediaSource.hpp"
#include "kit/base/Queue.hpp"
#include "kit/mac/MacStatus.hpp"
#include "platform/status/StatusProbes.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vel {

// Builds the widgets' status report: what the engine knows, then the
// settings and the clipboard on the main queue, then the slow probes on a
// worker (never the engine or main queue), then the picture and the icons
// when asked for; the processors' load comes meanwhile from the probes'
// shared measurement. The report comes back on the engine queue. Several
// builds may run at once, each on the next worker. Lives on the engine
// queue.
//
// A build holds the builder weakly: once the builder is closed or gone,
// every build still under way ends at its next step without an answer,
// and none starts. What a step already running uses (the hooks, the
// probes, the media source) stays alive until that step returns, so the
// owner of the workers ends them after the builder to be sure no step
// still runs.
class StatusBuilder {
public:
    // Read on the engine queue.
    struct EngineFacts {
        std::string hostName;
        bool locked = false;
        bool displayAsleep = false;
        std::optional<FrontAppInfo> frontApp;
        // The display the picture shows: the streamed one, else the main one.
        std::optional<std::uint32_t> statusDisplay;
    };
    // Read on the main queue.
    struct MainFacts {
        bool keepAwake = false;
        bool shareClipboard = false;
    };
    struct Hooks {
        std::function<EngineFacts()> engineFacts;
        // The desktops as spaces; `done` on the engine queue.
        std::function<void(std::function<void(std::optional<MacSpaces>)> done)> readSpaces;
        std::function<MainFacts()> mainFacts;
        // Main queue: the clipboard's text for the report, whole or as its
        // short preview (none while it has none to give); `done` on the main queue.
        std::function<void(bool whole, std::function<void(std::optional<std::string>)> done)> readClipboard;
        // One still per display of `pixels` on its longest side; `done` on any queue.
        std::function<void(std::int64_t pixels, std::function<void(std::vector<DisplayStill>)> done)> previews;
        // A status worker: PNG icons of 96 pixels for those identifiers that have one.
        std::function<std::map<std::string, Bytes>(const std::vector<std::string>& ids)> icons;
    };

    static constexpr std::size_t iconLimit = 24;
    static constexpr int iconSide = 96;
    static constexpr std::int64_t smallestPicture = 64;
    static constexpr std::int64_t largestPicture = 1200;
    static constexpr double pictureQuality = 0.6;

    StatusBuilder(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> main, std::vector<std::shared_ptr<Queue>> workers,
                  std::shared_ptr<StatusProbes> probes, Hooks hooks);
    ~StatusBuilder();

    // `done` runs on the engine queue, unless the builder is closed first.
    void build(bool icons, std::optional<std::int64_t> picture, bool includeClipboard,
               std::function<void(MacStatus)> done);
    // No build starts or answers from now on. Engine queue.
    void close();

    // The picture side a request may ask for, kept within 64 … 1200.
    static std::int64_t pictureSide(std::int64_t asked);

    struct Core;

private:
    std::shared_ptr<Core> core_;
    std::vector<std::shared_ptr<Queue>> workers_;
    std::size_t nextWorker_ = 0;
};

}  // namespace vel
