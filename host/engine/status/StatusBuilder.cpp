#include "host/engine/status/StatusBuilder.hpp"

#include "kit/base/QueueAffinity.hpp"
#include "kit/media/PixelBuffer.hpp"
#include "platform/status/JpegImages.hpp"

#include <algorithm>
#include <set>

namespace vel {

struct StatusBuilder::Core {
    std::shared_ptr<Queue> queue;
    std::shared_ptr<Queue> main;
    std::shared_ptr<StatusProbes> probes;
    Hooks hooks;
};

namespace {

struct Build {
    bool icons = false;
    std::optional<std::int64_t> picture;
    bool includeClipboard = false;
    std::function<void(MacStatus)> done;
    std::shared_ptr<Queue> worker;

    MacStatus status;
    std::optional<std::uint32_t> statusDisplay;
    std::vector<std::string> iconCandidates;
};

using Core = StatusBuilder::Core;
using BuildPtr = std::shared_ptr<Build>;

void finish(const std::shared_ptr<Core>& core, BuildPtr build) {
    core->queue->async([build] { build->done(std::move(build->status)); });
}

void addIcons(const std::shared_ptr<Core>& core, BuildPtr build) {
    if (!build->icons || build->iconCandidates.empty() || !core->hooks.icons) {
        finish(core, std::move(build));
        return;
    }
    // Drawing icons reads and renders files: a worker's job, never the main
    // queue's, which a window's event loop may be.
    build->worker->async([core, build] {
        auto icons = core->hooks.icons(build->iconCandidates);
        if (!icons.empty()) build->status.icons = std::move(icons);
        finish(core, build);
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

void addPicture(const std::shared_ptr<Core>& core, BuildPtr build) {
    if (!build->picture) {
        addIcons(core, std::move(build));
        return;
    }
    core->hooks.previews(StatusBuilder::pictureSide(*build->picture), [core, build](std::vector<DisplayStill> previews) {
        // Encoding is worker work too, whichever queue the stills came on.
        build->worker->async([core, build, previews = std::move(previews)] {
            const DisplayStill* chosen = nullptr;
            for (const auto& preview : previews) {
                if (build->statusDisplay && preview.displayID == *build->statusDisplay) chosen = &preview;
            }
            if (!chosen && !previews.empty()) chosen = &previews.front();
            if (chosen && chosen->image) build->status.picture = jpegOf(*chosen->image);
            addIcons(core, build);
        });
    });
}

void probe(const std::shared_ptr<Core>& core, BuildPtr build) {
    auto readings = core->probes->read();
    auto& status = build->status;
    status.model = std::move(readings.model);
    status.battery = std::move(readings.battery);
    if (readings.storage) {
        status.storageFree = readings.storage->first;
        status.storageTotal = readings.storage->second;
    }
    status.cpu = readings.cpu;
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
    addPicture(core, std::move(build));
}

void readMain(const std::shared_ptr<Core>& core, BuildPtr build) {
    core->main->async([core, build] {
        const auto facts = core->hooks.mainFacts();
        build->status.keepAwake = facts.keepAwake;
        const auto toWorker = [core, build] { build->worker->async([core, build] { probe(core, build); }); };
        if (!(facts.shareClipboard || build->includeClipboard) || !core->hooks.readClipboard) {
            toWorker();
            return;
        }
        core->hooks.readClipboard(build->includeClipboard, [build, toWorker](std::optional<std::string> text) {
            build->status.clipboard = std::move(text);
            toWorker();
        });
    });
}

}  // namespace

StatusBuilder::StatusBuilder(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> main,
                             std::vector<std::shared_ptr<Queue>> workers, std::shared_ptr<StatusProbes> probes,
                             Hooks hooks)
    : core_(std::make_shared<Core>(Core{std::move(queue), std::move(main), std::move(probes), std::move(hooks)})),
      workers_(std::move(workers)) {}

StatusBuilder::~StatusBuilder() = default;

std::int64_t StatusBuilder::pictureSide(std::int64_t asked) {
    return std::clamp(asked, smallestPicture, largestPicture);
}

void StatusBuilder::build(bool icons, std::optional<std::int64_t> picture, bool includeClipboard,
                          std::function<void(MacStatus)> done) {
    VEL_ON_QUEUE(*core_->queue);
    auto build = std::make_shared<Build>();
    build->icons = icons;
    build->picture = picture;
    build->includeClipboard = includeClipboard;
    build->done = std::move(done);
    build->worker = workers_[nextWorker_++ % workers_.size()];

    const auto facts = core_->hooks.engineFacts();
    build->status.hostName = facts.hostName;
    build->status.locked = facts.locked;
    build->status.displayAsleep = facts.displayAsleep;
    build->status.frontApp = facts.frontApp;
    build->statusDisplay = facts.statusDisplay;
    core_->hooks.readSpaces([core = core_, build](std::optional<MacSpaces> spaces) {
        build->status.spaces = std::move(spaces);
        readMain(core, build);
    });
}

}  // namespace vel
