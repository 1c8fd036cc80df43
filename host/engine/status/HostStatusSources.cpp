/*
 * Passes the status builder's reads on to the parts that own the data, handing over each callback
 * so that the part itself delivers the answer.
 */
#include "host/engine/status/HostStatusSources.hpp"

#include "host/engine/clipboard/ClipboardSync.hpp"
#include "host/engine/spaces/SpacesReports.hpp"

namespace vel {

void HostStatusSources::readSpaces(std::function<void(std::optional<MacSpaces>)> done) {
    spaces_.read(std::move(done));
}

void HostStatusSources::readClipboard(bool whole, std::function<void(std::optional<std::string>)> done) {
    clipboard_->readForStatus(whole, std::move(done));
}

std::map<std::string, Bytes> HostStatusSources::icons(const std::vector<std::string>& ids) {
    std::map<std::string, Bytes> icons;
    for (const auto& id : ids) {
        // An application without an icon gets no entry, so the map may hold fewer than asked.
        if (auto png = apps_->iconPNG(id, StatusBuilder::iconSide)) icons.emplace(id, std::move(*png));
    }
    return icons;
}

}  // namespace vel
