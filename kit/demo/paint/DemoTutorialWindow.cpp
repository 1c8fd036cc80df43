// The yellow note beside the Writer window that says what to try.
#include "kit/base/VelText.hpp"
#include "kit/demo/paint/DemoPainter.hpp"
#include "kit/demo/paint/DemoWindowChrome.hpp"

#include <array>
#include <utility>

namespace vel {
namespace {

// Each half is passed to VelText::translate by itself when drawn, so the heading and its hint are
// separate texts.
constexpr std::array<std::pair<const char*, const char*>, 6> steps{{
    {"Type", "on the keyboard below"},
    {"Move", "one finger on the trackpad"},
    {"Drag", "this window by its title bar"},
    {"Swipe", "three fingers left or right"},
    {"Lock", "press the key at the top right"},
    {"Volume", "F11 and F12"},
}};

}  // namespace

// The steps are not clipped to the window. The last hint has its baseline at 70 + 5 x 60 + 22 =
// 392 below the top, so a frame must be taller than that to hold all six. Being in front changes
// the shadow, the buttons and the title, but not the steps.
void DemoPainter::drawTutorialWindow(Canvas& canvas, const Rect& frame, bool front) {
    const QRectF F(frame.x, frame.y, frame.width, frame.height);
    fillWindowBody(canvas, F, rgb(0xFFF7C9), front);
    fillTitleBand(canvas, F, 30, rgb(0xFCEB9A));
    drawWindowButtons(canvas, front, {F.left() + 20, F.top() + 16});
    drawWindowTitle(canvas, F, VelText::translate("Try this"), grey(front ? 0.2 : 0.6));
    strokeWindowOutline(canvas, F);
    for (std::size_t k = 0; k < steps.size(); ++k) {
        // The heading's baseline, with its hint 22 below: the third step has them at 190 and 212.
        const double y = F.top() + 70 + 60.0 * static_cast<double>(k);
        drawText(canvas, VelText::translate(steps[k].first), {F.left() + 24, y}, Weight::bold, 19, grey(0.15));
        drawText(canvas, VelText::translate(steps[k].second), {F.left() + 24, y + 22}, Weight::regular, 15.5, grey(0.36));
    }
}

}  // namespace vel
