// The volume and brightness indicator and the shortcut toast: both fade, so
// each is drawn as one picture at its opacity.
#include "kit/base/VelText.hpp"
#include "kit/demo/paint/DemoPainter.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vel {
namespace {

// Draws two short-lived overlays from the desk's state, the level indicator at the top right and
// the toast at the top centre. Each derives its opacity from the time since its start, so nothing
// here is stored between frames and an expired overlay simply stops being drawn. All checks that
// return early come before beginLayer, which keeps it paired with endLayer. Inside the layer the
// parts are painted at full strength and fade together, so overlaps do not show through.
constexpr double hudSeconds = 1.8;
constexpr double toastSeconds = 2.2;

// Uses the fill, stroke and line width the caller has set; the cross for muted sits to the right
// of the cone.
void drawSpeaker(Canvas& canvas, QPointF c, bool muted) {
    canvas.fill(polyline({{c.x() - 8, c.y() - 3.5},
                          {c.x() - 3, c.y() - 3.5},
                          {c.x() + 3, c.y() - 8.5},
                          {c.x() + 3, c.y() + 8.5},
                          {c.x() - 3, c.y() + 3.5},
                          {c.x() - 8, c.y() + 3.5}},
                         true));
    if (!muted) return;
    canvas.stroke(polyline({{c.x() + 7, c.y() - 4}, {c.x() + 14, c.y() + 4}}));
    canvas.stroke(polyline({{c.x() + 14, c.y() - 4}, {c.x() + 7, c.y() + 4}}));
}

void drawSun(Canvas& canvas, QPointF c) {
    canvas.fill(ellipse({c.x() - 4.5, c.y() - 4.5, 9, 9}));
    // Eight rays, 45 degrees apart, from 7.5 to 10.5 from the centre, which leaves a gap of 3
    // around the disc.
    for (int k = 0; k < 8; ++k) {
        const double angle = k * std::numbers::pi / 4;
        const QPointF d(std::cos(angle), std::sin(angle));
        canvas.stroke(polyline({c + 7.5 * d, c + 10.5 * d}));
    }
}

}  // namespace

void DemoPainter::drawHUD(Canvas& canvas, double width, double now) {
    const auto& hud = desk_.state().hud;
    if (!hud) return;
    const double age = now - hud->at;
    if (!(age < hudSeconds)) return;
    // Full until 1.4 s, then gone over 0.4 s: an age of 1.6 gives 0.5. The two numbers must add up
    // to hudSeconds, or the panel would vanish with a jump.
    const double opacity = age < 1.4 ? 1 : 1 - (age - 1.4) / 0.4;
    const QRectF panel(width - 312, 34, 300, 62);

    // Room for the panel's shadow, which falls 8 below and blurs 24.
    canvas.beginLayer(opacity, panel.adjusted(-48, -48, 48, 64));
    canvas.save();
    canvas.setShadow({0, 8}, 24, grey(0, 0.3));
    canvas.setFillColor(grey(0.97));
    canvas.fill(roundedRect(panel, 20));
    canvas.restore();
    canvas.setStrokeColor(grey(1, 0.7));
    canvas.setLineWidth(1);
    canvas.stroke(roundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), 19.5));

    using Kind = DemoDesktop::HUDKind;
    const char* title = hud->kind == Kind::brightness      ? "Display"
                        : hud->kind == Kind::keyboardLight ? "Keyboard Brightness"
                                                           : "Sound";
    drawText(canvas, VelText::translate(title), {panel.left() + 18, panel.top() + 23}, Weight::semibold, 13, grey(0.15));

    const QPointF c(panel.left() + 26, panel.top() + 42);
    canvas.setFillColor(grey(0.25));
    canvas.setStrokeColor(grey(0.25));
    canvas.setLineWidth(1.8);
    canvas.setLineCap(Qt::RoundCap);
    if (hud->kind == Kind::volume || hud->kind == Kind::muted) {
        drawSpeaker(canvas, c, hud->kind == Kind::muted);
    } else {
        drawSun(canvas, c);
    }

    const QRectF track(panel.left() + 48, c.y() - 3.5, panel.width() - 66, 7);
    canvas.setFillColor(grey(0, 0.12));
    canvas.fill(roundedRect(track, 3.5));
    if (hud->kind != Kind::muted && hud->level != 0) {
        canvas.setFillColor(grey(0.2));
        // Never narrower than 7, twice the corner radius, so a low level still shows as a round
        // dot: 0.01 of 234 would be 2.34. Level 0 and muted leave the track empty.
        canvas.fill(roundedRect({track.left(), track.top(), std::max(hud->level * track.width(), 7.0), track.height()}, 3.5));
    }
    canvas.endLayer();
}

void DemoPainter::drawToast(Canvas& canvas, double width, double now) {
    const auto& toast = desk_.state().toast;
    if (!toast) return;
    const double age = now - toast->at;
    if (!(age > 0 && age < toastSeconds)) return;
    // Rises over 0.15 s, holds until 1.8 s and is gone at toastSeconds; ages of 0.075 and 2.0 both
    // give 0.5.
    const double opacity = age < 0.15 ? age / 0.15 : age < 1.8 ? 1 : 1 - (age - 1.8) / 0.4;
    const double tw = textWidth(canvas, toast->text, Weight::semibold, 18);
    // Centres text and padding together: a text 200 wide on a canvas of 1440 puts the pill at 596
    // and the text at 620.
    const double x = (width - tw) / 2 - 24;
    const QRectF pill(x, 52, tw + 48, 44);
    canvas.beginLayer(opacity, pill);
    canvas.setFillColor(grey(0.1, 0.75));
    canvas.fill(roundedRect(pill, 22));
    drawText(canvas, toast->text, {x + 24, 80.5}, Weight::semibold, 18, grey(1));
    canvas.endLayer();
}

}  // namespace vel
