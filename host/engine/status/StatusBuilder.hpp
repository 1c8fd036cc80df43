#pragma once

#include "host/engine/session/EngineLink.hpp"
#include "host/engine/session/WorkToken.hpp"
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
// and none starts; so does a build whose asker cancelled its token (the
// phone's session that asked has ended). What a step already running uses (the sources, the
// probes) stays alive until that step returns, so the owner of the workers
// ends them after the builder to be sure no step still runs; the engine's
// link outlives the builder, which the engine owns.
class StatusBuilder {
public:
    // What a report reads of this machine and of the host's other parts,
    // each on the queue it lives on; HostStatusSources is the host's.
    class Sources {
    public:
        virtual ~Sources() = default;
        // Engine queue.
        virtual bool displayAsleep() = 0;
        // Engine queue: the desktops as spaces; `done` on the engine queue.
        virtual void readSpaces(std::function<void(std::optional<MacSpaces>)> done) = 0;
        // Main queue: the clipboard's text for the report, whole or as its
        // short preview (none while it has none to give); `done` on the main queue.
        virtual void readClipboard(bool whole, std::function<void(std::optional<std::string>)> done) = 0;
        // One still per display of `pixels` on its longest side; `done` on any queue.
        virtual void previews(std::int64_t pixels, std::function<void(std::vector<DisplayStill>)> done) = 0;
        // A status worker: PNG icons of 96 pixels for those identifiers that have one.
        virtual std::map<std::string, Bytes> icons(const std::vector<std::string>& ids) = 0;
    };

    static constexpr std::size_t iconLimit = 24;
    static constexpr int iconSide = 96;
    static constexpr std::int64_t smallestPicture = 64;
    static constexpr std::int64_t largestPicture = 1200;
    static constexpr double pictureQuality = 0.6;

    // The facts come from `link` (the engine's on the engine queue, the
    // settings the user sees on the main queue); `hostName` is this
    // computer's name as phones know it.
    StatusBuilder(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> main, std::vector<std::shared_ptr<Queue>> workers,
                  std::shared_ptr<StatusProbes> probes, EngineLink& link, std::string hostName,
                  std::shared_ptr<Sources> sources);
    ~StatusBuilder();

    // `done` runs on the engine queue, unless the builder is closed or
    // `wanted` cancelled first: then the build ends at its next step.
    void build(bool icons, std::optional<std::int64_t> picture, bool includeClipboard,
               std::function<void(MacStatus)> done, WorkToken wanted = {});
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
