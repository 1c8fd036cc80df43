// The lock screen: date and time, the user's picture and name, a password
// field that takes nothing, and the hint that any key unlocks.
#include "kit/base/Graphemes.hpp"
#include "kit/base/VelText.hpp"
#include "kit/demo/paint/DemoDates.hpp"
#include "kit/demo/paint/DemoPainter.hpp"
#include "kit/demo/paint/LockClock.hpp"

namespace vel {
namespace {

// Paints the lock screen over the wallpaper that render has already drawn, from the desk's clock,
// name and hint. Text is placed by its left end and baseline, so drawCentred measures it first, in
// the same weight and size it then draws with; a text 300 wide centred on 720 starts at 570.
void drawCentred(Canvas& canvas, const std::string& text, double centre, double baseline, DemoDesktop::Weight weight,
                 double size, const QColor& colour) {
    const double w = DemoPainter::textWidth(canvas, text, weight, size);
    DemoPainter::drawText(canvas, text, {centre - w / 2, baseline}, weight, size, colour);
}

}  // namespace

void DemoPainter::drawLockScreen(Canvas& canvas, double W) {
    canvas.save();
    canvas.setFillColor(grey(0, 0.28));
    canvas.fill(QRectF(0, 0, W, 900));

    // A clock text set on the desk is split into date and time; without one the current time is
    // formatted afresh at each call.
    const auto clock = desk_.clock ? splitLockClock(*desk_.clock)
                                   : LockClock{formattedNow("EEEE d MMMM"), formattedNow("h:mm")};
    canvas.save();
    canvas.setShadow({0, 2}, 12, grey(0, 0.25));
    drawCentred(canvas, clock.date, W / 2, 150, Weight::semibold, 24, grey(1, 0.85));
    drawCentred(canvas, clock.time, W / 2, 300, Weight::bold, 150, grey(1, 0.88));
    canvas.restore();

    const QRectF avatar(W / 2 - 38, 612, 76, 76);
    canvas.fill(ellipse(avatar), {avatar.topLeft(), avatar.bottomRight(), {{0, rgb(0x9AA8FF)}, {1, rgb(0x5A63E6)}}});
    // Takes the first grapheme, not the first byte, so an accented letter or an emoji stays whole.
    const auto initial = uppercased(graphemePrefix(desk_.macName, 1));
    // The 12 lowers the baseline below the circle's middle, so that the letter itself looks
    // centred.
    drawCentred(canvas, initial, avatar.center().x(), avatar.center().y() + 12, Weight::semibold, 34, grey(1, 0.95));
    drawCentred(canvas, desk_.macName, W / 2, 718, Weight::semibold, 17, grey(1, 0.95));

    const QRectF field(W / 2 - 110, 734, 220, 32);
    canvas.setFillColor(grey(1, 0.2));
    canvas.fill(roundedRect(field, 16));
    canvas.setStrokeColor(grey(1, 0.3));
    canvas.setLineWidth(1);
    canvas.stroke(roundedRect(field.adjusted(0.5, 0.5, -0.5, -0.5), 15.5));
    drawText(canvas, VelText::translate("Enter Password"), {field.left() + 16, field.top() + 21}, Weight::regular, 13.5,
             grey(1, 0.65));
    if (!desk_.lockHint.empty())
        drawCentred(canvas, desk_.lockHint, W / 2, 800, Weight::medium, 13.5, grey(1, 0.8));
    canvas.restore();
}

}  // namespace vel
