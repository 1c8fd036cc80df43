/*
 * Decides whether a painted frame still looks like its stored PNG, or stores it anew when the
 * environment asks for that. The frame and the picture are brought to one pixel format, compared
 * pixel by pixel and judged by the share that match. Every problem comes back as a message, an
 * empty string meaning success, so the caller needs only one comparison. Pictures are written to
 * disk only when updating or after too many pixels differ.
 */
#include "tests/kit/demo/paint/GoldenImage.hpp"

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace vel::testing {
namespace {

constexpr int channelTolerance = 8;
constexpr double matchingShare = 0.995;

}  // namespace

std::string compareWithGolden(const QImage& frame, const std::string& name) {
    const std::filesystem::path golden = std::filesystem::path(VELMORA_DEMO_GOLDENS) / (name + ".png");
    // Frames arrive premultiplied. Both sides use straight ARGB so that the channels mean the same
    // and rows can be read as QRgb.
    const auto actual = frame.convertToFormat(QImage::Format_ARGB32);
    // Tested before the picture is loaded, so a new picture can be made where none exists. Only
    // the exact value 1 counts.
    if (const char* update = std::getenv("VELMORA_UPDATE_GOLDENS"); update && std::string(update) == "1") {
        if (!actual.save(QString::fromStdString(golden.string()), "PNG")) return "cannot write " + golden.string();
        return {};
    }
    QImage expected;
    if (!expected.load(QString::fromStdString(golden.string()))) return "no golden picture " + golden.string();
    expected = expected.convertToFormat(QImage::Format_ARGB32);
    // The loop below uses one pair of coordinates for both images, so equal sizes are a
    // precondition.
    if (expected.size() != actual.size()) return "the golden picture " + golden.string() + " has another size";

    QImage difference(actual.size(), QImage::Format_ARGB32);
    difference.fill(Qt::black);
    long long matching = 0;
    for (int y = 0; y < actual.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
        const auto* e = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        auto* d = reinterpret_cast<QRgb*>(difference.scanLine(y));
        for (int x = 0; x < actual.width(); ++x) {
            const int dr = std::abs(qRed(a[x]) - qRed(e[x])), dg = std::abs(qGreen(a[x]) - qGreen(e[x]));
            const int db = std::abs(qBlue(a[x]) - qBlue(e[x])), da = std::abs(qAlpha(a[x]) - qAlpha(e[x]));
            // One channel out of tolerance is enough to make the pixel differ.
            const int worst = std::max({dr, dg, db, da});
            if (worst <= channelTolerance) {
                ++matching;
            } else {
                // Red marks a differing pixel and the green part grows with the error: 9 gives
                // (255, 18, 0), and from 128 on it is full yellow. Matching pixels stay black.
                d[x] = qRgb(255, std::min(255, worst * 2), 0);
            }
        }
    }
    const double share = static_cast<double>(matching) / (static_cast<double>(actual.width()) * actual.height());
    // At 1440 x 900, 6480 of the 1,296,000 pixels may differ.
    if (share >= matchingShare) return {};

    const std::filesystem::path failures(VELMORA_GOLDEN_FAILURES);
    std::filesystem::create_directories(failures);
    const auto actualPath = failures / (name + "-actual.png"), differencePath = failures / (name + "-difference.png");
    actual.save(QString::fromStdString(actualPath.string()), "PNG");
    difference.save(QString::fromStdString(differencePath.string()), "PNG");
    return name + ": only " + std::to_string(share * 100) + " % of the pixels match the golden picture; see " +
           actualPath.string() + " and " + differencePath.string();
}

}  // namespace vel::testing
