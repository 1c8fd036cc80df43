/*
 * Draws the router status views from made-up port statuses, without asking a router. Each view is
 * set into a plain frame with a margin and written as a PNG named after its case.
 */
#include "host/diagnostics/snapshots/AwaySnapshots.hpp"
#include "host/diagnostics/snapshots/WidgetSnapshot.hpp"

#include "host/shell/AwayPreview.hpp"
#include "host/widgets/PortStatusView.hpp"

#include <QApplication>
#include <QImage>
#include <QVBoxLayout>

#include <memory>

namespace vel {

namespace {

// With an inset of 14 on both sides the picture is 300 + 14 + 14 = 328 px wide.
constexpr int viewWidth = 300;
constexpr int inset = 14;

// Takes over the view: adding it to the layout makes the frame its parent, so it is deleted with
// the frame on return. It must therefore come from new and not be used afterwards.
void renderView(QWidget* view, const std::filesystem::path& file) {
    // The window background reaches every edge around the inset view.
    QWidget frame;
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(inset, inset, inset, inset);
    view->setFixedWidth(viewWidth);
    layout->addWidget(view);
    writeWidgetSnapshot(frame, file);
}

}  // namespace

void renderAwaySnapshots(const std::filesystem::path& folder) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return;
    // Pictures only: no button here may do anything.
    const PortStatusView::Actions inert;
    // Taken from the away-stopped preview, so the refused picture and the stopped section below
    // show the same status.
    const auto refused = awayStoppedPreview({}).portStatus;
    const std::pair<const char*, PortMapperStatus> ports[] = {
        {"anywhere-on", PortMapperStatus::mapped("203.0.113.24", 7701, "UPnP")},
        {"anywhere-refused", refused},
        {"anywhere-two-routers", PortMapperStatus::blocked(PortMapping::Blocker::secondRouter)},
        {"anywhere-shared", PortMapperStatus::blocked(PortMapping::Blocker::sharedAddress)},
        {"anywhere-firewall", PortMapperStatus::blocked(PortMapping::Blocker::firewall)},
    };
    for (const auto& [name, status] : ports) {
        renderView(new PortStatusView(status, inert), folder / (std::string(name) + ".png"));
    }
    renderView(new AwayStoppedSection(refused, inert), folder / "menu-stopped.png");
}

}  // namespace vel
