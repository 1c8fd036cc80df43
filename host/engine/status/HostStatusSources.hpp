#pragma once

#include "host/engine/status/StatusBuilder.hpp"
#include "platform/apps/InstalledApps.hpp"
#include "platform/power/MachineState.hpp"

#include <memory>

namespace vel {

class ClipboardSync;
class SpacesReports;

// What the widgets' report reads of this machine and of the host's other
// parts: the displays' sleep, the desktops, the clipboard, the displays'
// stills and the applications' icons. What a report's later steps use on
// the main queue and the workers is held, so it stays alive while a step
// runs; the desktops and the machine are read on the engine queue, where
// their owner outlives the builder.
class HostStatusSources final : public StatusBuilder::Sources {
public:
    HostStatusSources(MachineState& machine, SpacesReports& spaces, std::shared_ptr<ClipboardSync> clipboard,
                      std::shared_ptr<MediaSource> media, std::shared_ptr<InstalledApps> apps)
            : machine_(machine),
              spaces_(spaces),
              clipboard_(std::move(clipboard)),
              media_(std::move(media)),
              apps_(std::move(apps)) {}

    bool displayAsleep() override { return machine_.mainDisplayAsleep(); }
    void readSpaces(std::function<void(std::optional<MacSpaces>)> done) override;
    void readClipboard(bool whole, std::function<void(std::optional<std::string>)> done) override;
    void previews(std::int64_t pixels, std::function<void(std::vector<DisplayStill>)> done) override {
        media_->displayPreviews(pixels, std::move(done));
    }
    std::map<std::string, Bytes> icons(const std::vector<std::string>& ids) override;

private:
    MachineState& machine_;
    SpacesReports& spaces_;
    std::shared_ptr<ClipboardSync> clipboard_;
    std::shared_ptr<MediaSource> media_;
    std::shared_ptr<InstalledApps> apps_;
};

}  // namespace vel
