#include "host/engine/status/StatusBuilder.hpp"

#include "kit/base/QueueAffinity.hpp"
#include "kit/media/PixelBuffer.hpp"
#include "kit/protocol/messages/DisplayDescriptor.hpp"
#include "platform/status/JpegImages.hpp"

#include <algorithm>
#include <atomic>
#include <set>

namespace vel {

struct StatusBuilder::Core {
    std::shared_ptr<Queue> queue;
    std::shared_ptr<Queue> main;
    std::shared_ptr<StatusProbes> probes;
    EngineLink* link = nullptr;
    std::string hostName;
    std::shared_ptr<Sources> sources;
    std::atomic<bool> closed{false};
};

namespace {

using Core = StatusBuilder::Core;
using WeakCore = std::weak_ptr<Core>;

struct Build {
    bool icons = false;
    std::optional<std::int64_t> picture;
    bool includeClipboard = false;
    std::function<void(MacStatus)> done;
    WorkToken wanted;
    // Held weakly, so that work waiting on a worker never keeps it running.
    std::weak_ptr<Queue> worker;
    // The chain of steps and the load reading; the last of the two to end
    // hands the report back.
    std::atomic<int> partsLeft{2};

    MacStatus status;
    std::optional<std::uint32_t> statusDisplay;
    std::vector<std::string> iconCandidates;
};

using BuildPtr = std::shared_ptr<Build>;

// The builder, while it still builds and the build is still wanted.
std::shared_ptr<Core> building(const WeakCore& weak, const Build& build) {
    if (build.wanted.cancelled()) return nullptr;
    auto core = weak.lock();
    if (!core || core->closed.load()) return nullptr;
    return core;
}

// Runs `step` on the build's worker, while both are there.
template <typename Step>
void onWorker(const BuildPtr& build, Step step) {
    if (auto worker = build->worker.lock()) worker->async(std::move(step));
}

void finish(const WeakCore& weak, const BuildPtr& build) {
    auto core = building(weak, *build);
    if (!core) return;
    core->queue->async([weak, build] {
        if (building(weak, *build)) build->done(std::move(build->status));
    });
}

void partDone(const WeakCore& weak, const BuildPtr& build) {
    if (build->partsLeft.fetch_sub(1) == 1) finish(weak, build);
}

void addIcons(const WeakCore& weak, BuildPtr build) {
    const auto core = building(weak, *build);
    if (!core) return;
    if (!build->icons || build->iconCandidates.empty()) {
        partDone(weak, build);
        return;
    }
    // Drawing icons reads and renders files: a worker's job, never the main
    // queue's, which a window's event loop may be.
    onWorker(build, [weak, build] {
        const auto core = building(weak, *build);
        if (!core) return;
        auto icons = core->sources->icons(build->iconCandidates);
        if (!icons.empty()) build->status.icons = std::move(icons);
        partDone(weak, build);
    });
}

std::optional<Bytes> jpegOf(const PixelBuffer& image) {
    if (image.format() == PixelFormat::bgra) {
        return jpegFromBGRA(image.data(0), image.width(), image.height(), image.bytesPerRow(0),
                            StatusBuilder::pictureQuality);
    }
    return jpegFromNV12(image.data(0), image.bytesPerRow(0), image.data(1), image.bytesPerRow(1), image.width(),
                        image.height(), StatusBuilder::pictureQuality);
}

void addPicture(const WeakCore& weak, BuildPtr build) {
    const auto core = building(weak, *build);
    if (!core) return;
    if (!build->picture) {
        addIcons(weak, std::move(build));
        return;
    }
    core->sources->previews(StatusBuilder::pictureSide(*build->picture), [weak, build](std::vector<DisplayStill> previews) {
        // Encoding is worker work too, whichever queue the stills came on.
        onWorker(build, [weak, build, previews = std::move(previews)] {
            if (!building(weak, *build)) return;
            const DisplayStill* chosen = nullptr;
            for (const auto& preview : previews) {
                if (build->statusDisplay && preview.displayID == *build->statusDisplay) chosen = &preview;
            }
            if (!chosen && !previews.empty()) chosen = &previews.front();
            if (chosen && chosen->image) build->status.picture = jpegOf(*chosen->image);
            addIcons(weak, build);
        });
    });
}

void probe(const WeakCore& weak, BuildPtr build) {
    const auto core = building(weak, *build);
    if (!core) return;
    auto readings = core->probes->read();
    auto& status = build->status;
    status.model = std::move(readings.model);
    status.battery = std::move(readings.battery);
    if (readings.storage) {
        status.storageFree = readings.storage->first;
        status.storageTotal = readings.storage->second;
    }
    status.memory = readings.memory;
    status.nowPlaying = std::move(readings.nowPlaying);

    // The applications whose icons the widget may draw, each once.
    std::vector<std::string> candidates;
    std::set<std::string> seen;
    const auto add = [&](const std::optional<std::string>& id) {
        if (id && !id->empty() && candidates.size() < StatusBuilder::iconLimit && seen.insert(*id).second) {
            candidates.push_back(*id);
        }
    };
    // The front and the playing app first: the widget shows those for sure.
    if (status.frontApp) add(status.frontApp->bundleID);
    if (status.nowPlaying) add(status.nowPlaying->appID);
    if (status.spaces) {
        for (const auto& space : status.spaces->spaces) add(space.appID);
    }
    build->iconCandidates = std::move(candidates);
    addPicture(weak, std::move(build));
}

void readMain(const WeakCore& weak, BuildPtr build) {
    const auto core = building(weak, *build);
    if (!core) return;
    core->main->async([weak, build] {
        const auto core = building(weak, *build);
        if (!core) return;
        const auto shown = core->link->shown();
        build->status.keepAwake = shown.keepAwake;
        const auto toWorker = [weak, build] { onWorker(build, [weak, build] { probe(weak, build); }); };
        if (!(shown.shareClipboard || build->includeClipboard)) {
            toWorker();
            return;
        }
        core->sources->readClipboard(build->includeClipboard, [build, toWorker](std::optional<std::string> text) {
            build->status.clipboard = std::move(text);
            toWorker();
        });
    });
}

}  // namespace

StatusBuilder::StatusBuilder(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> main,
                             std::vector<std::shared_ptr<Queue>> workers, std::shared_ptr<StatusProbes> probes,
                             EngineLink& link, std::string hostName, std::shared_ptr<Sources> sources)
    : core_(std::make_shared<Core>()), workers_(std::move(workers)) {
    core_->queue = std::move(queue);
    core_->main = std::move(main);
    core_->probes = std::move(probes);
    core_->link = &link;
    core_->hostName = std::move(hostName);
    core_->sources = std::move(sources);
}

StatusBuilder::~StatusBuilder() { core_->closed = true; }

void StatusBuilder::close() {
    VEL_ON_QUEUE(*core_->queue);
    core_->closed = true;
}

std::int64_t StatusBuilder::pictureSide(std::int64_t asked) {
    return std::clamp(asked, smallestPicture, largestPicture);
}

void StatusBuilder::build(bool icons, std::optional<std::int64_t> picture, bool includeClipboard,
                          std::function<void(MacStatus)> done, WorkToken wanted) {
    VEL_ON_QUEUE(*core_->queue);
    if (core_->closed) return;
    auto build = std::make_shared<Build>();
    build->icons = icons;
    build->picture = picture;
    build->includeClipboard = includeClipboard;
    build->done = std::move(done);
    build->wanted = std::move(wanted);
    build->worker = workers_[nextWorker_++ % workers_.size()];

    const auto facts = core_->link->facts();
    build->status.hostName = core_->hostName;
    build->status.locked = facts.locked || facts.lockShownToPhone;
    build->status.displayAsleep = core_->sources->displayAsleep();
    build->status.frontApp = facts.frontApp;
    // The picture shows the streamed display, else the main one; all
    // displays at once have no picture of their own, so the main one
    // stands in.
    if (facts.streaming && facts.shownDisplay && *facts.shownDisplay != DisplayDescriptor::allDisplays) {
        build->statusDisplay = facts.shownDisplay;
    }
    const WeakCore weak = core_;
    // The load is measured once for every build that asks meanwhile, on
    // the probes' own clock: no worker waits for it.
    core_->probes->readLoad([weak, build](std::optional<double> cpu) {
        build->status.cpu = cpu;
        partDone(weak, build);
    });
    core_->sources->readSpaces([weak, build](std::optional<MacSpaces> spaces) {
        build->status.spaces = std::move(spaces);
        readMain(weak, build);
    });
}

}  // namespace vel
