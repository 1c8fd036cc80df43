/*
 * Puts a cover view into fixed states and saves a grab of each as a PNG.
 */
#include "host/diagnostics/snapshots/CoverSnapshots.hpp"

#include "host/cover/windows/CoverView.hpp"

#include <QPixmap>

#include <chrono>

namespace vel {

void renderCoverSnapshots(const std::filesystem::path& folder) {
    struct Shot {
        const char* name;
        CoverState state;
    };
    // Half a second more, so the countdown reads 42 while the picture is taken.
    const auto in42 = WallClock::now() + std::chrono::milliseconds(41500);
    // The two phone-left pictures differ by the deadline alone: with one the cover counts down,
    // without one it is locking.
    const Shot shots[] = {{"in-use", {false, std::nullopt}}, {"phone-left", {true, in42}}, {"locking", {true, std::nullopt}}};
    for (const auto& shot : shots) {
        // A new view for each state, so nothing carries over from the picture before.
        CoverView view;
        view.resize(900, 560);
        view.setState(shot.state);
        const auto file = folder / (std::string("cover-") + shot.name + ".png");
        view.grab().save(QString::fromStdString(file.string()), "PNG");
    }
}

}  // namespace vel
