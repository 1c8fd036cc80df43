// Code mode's preview screen: the weather app running in a phone-shaped
// window, beside its release notes.
#include "kit/demo/paint/DemoPainter.hpp"
#include "kit/demo/paint/DemoWindowChrome.hpp"

#include <algorithm>
#include <array>

namespace vel {
namespace {

struct Forecast {
    const char *day, *symbol, *low, *high;
};
// Rows are 44 points apart from 70 below the card's top, so the sixth has its baseline at 290 in a
// card 330 high; a seventh would land at 334, outside it.
constexpr std::array<Forecast, 6> forecast{{
    {"Today", "☀️", "12°", "24°"},
    {"Thu", "⛅️", "11°", "21°"},
    {"Fri", "🌧️", "9°", "16°"},
    {"Sat", "☀️", "10°", "22°"},
    {"Sun", "☀️", "12°", "25°"},
    {"Mon", "⛅️", "11°", "20°"},
}};

constexpr std::array<const char*, 4> releaseNotes{
    "Pull down to refresh the forecast.",
    "A 10-day forecast for every city.",
    "Faster launch.",
    "New Lock Screen widget.",
};

// The width is measured with the same weight and size as the text is drawn in; if they differed,
// the text would sit off centre.
void drawCentred(Canvas& canvas, const std::string& text, double centre, double baseline, DemoDesktop::Weight weight,
                 double size, const QColor& colour) {
    const double w = DemoPainter::textWidth(canvas, text, weight, size);
    DemoPainter::drawText(canvas, text, {centre - w / 2, baseline}, weight, size, colour);
}

}  // namespace

// Positions are derived in a chain: P from the width, the phone from P's centre, the screen S from
// the phone, the forecast card C from S, and the notes window from P's right edge. At a width of
// 900, P is 324 wide, which leaves 12 points on each side of the 300-point phone; the notes window
// is then 423 wide and stops 50 short of the canvas edge.
void DemoPainter::drawPreviewScreen(Canvas& canvas, double W) {
    // The preview window, with its three buttons all grey.
    const QRectF P(0.07 * W, 70, std::min(0.36 * W, 460.0), 760);
    fillWindowBody(canvas, P, rgb(0x1C1C21), false);
    fillTitleBand(canvas, P, 30, rgb(0x26262C));
    canvas.save();
    canvas.setFillColor(rgb(0xD3D3D6));
    // The offsets keep the 20-point start and 21-point spacing of drawWindowButtons; subtracting
    // 6.5, half of 13, turns each centre into the corner of its circle's box.
    for (const double dx : {20.0, 41.0, 62.0}) canvas.fill(ellipse({P.left() + dx - 6.5, P.top() + 16 - 6.5, 13, 13}));
    canvas.restore();
    strokeWindowOutline(canvas, P);
    drawWindowTitle(canvas, P, "Weather — Preview", grey(0.8));

    // The phone and its screen.
    const QRectF phone(P.center().x() - 150, P.top() + 56, 300, 650);
    // This state lasts until the forecast is finished, so the clip set below applies to everything
    // on the phone's screen.
    canvas.save();
    canvas.setFillColor(rgb(0x0A0A0C));
    canvas.fill(roundedRect(phone, 46));
    const QRectF S = phone.adjusted(9, 9, -9, -9);
    // The clip has to come after the phone's body is filled, or the 9-point rim around the screen
    // would be cut away. It also gives the sky gradient its rounded corners.
    canvas.clip(roundedRect(S, 38));
    canvas.drawLinearGradient({{0, S.top()}, {0, S.bottom()}, {{0, rgb(0x3D8BF2)}, {1, rgb(0x7CC2FF)}}});
    canvas.setFillColor(grey(0));
    // The radius is half of the 26-point height, which makes both ends full half circles.
    canvas.fill(roundedRect({S.center().x() - 46, S.top() + 12, 92, 26}, 13));

    const double mid = S.center().x();
    const QColor soft = grey(1, 0.78);
    drawCentred(canvas, "Cupertino", mid, S.top() + 96, Weight::medium, 26, grey(1));
    drawCentred(canvas, "21°", mid, S.top() + 176, Weight::regular, 76, grey(1));
    drawCentred(canvas, "Sunny", mid, S.top() + 210, Weight::semibold, 18, soft);
    // The subtitle follows what the person typed into the app's code.
    const bool refreshes = desk_.state().text.find("refresh") != std::string::npos;
    // The search is case-sensitive and matches inside words: "refreshable" switches the subtitle,
    // "Refresh" does not. Empty text shows the high and low.
    drawCentred(canvas, refreshes ? "Updated just now" : "H:24°  L:12°", mid, S.top() + 236, Weight::medium, 15, soft);

    // The card ends 598 below the top of a screen 632 high, leaving 34 points under it.
    const QRectF C(S.left() + 16, S.top() + 268, S.width() - 32, 330);
    canvas.setFillColor(grey(1, 0.16));
    canvas.fill(roundedRect(C, 18));
    drawText(canvas, "10-DAY FORECAST", {C.left() + 16, C.top() + 28}, Weight::semibold, 12, soft);
    for (std::size_t k = 0; k < forecast.size(); ++k) {
        const auto& day = forecast[k];
        // Everything in a row hangs from this baseline; the third row, k = 2, has it 158 below the
        // card's top.
        const double baseline = C.top() + 70 + 44.0 * static_cast<double>(k);
        drawText(canvas, day.day, {C.left() + 16, baseline}, Weight::semibold, 17, grey(1));
        drawText(canvas, day.symbol, {C.left() + 92, baseline}, Weight::regular, 17, grey(1));
        drawText(canvas, day.low, {C.left() + 140, baseline}, Weight::medium, 17, grey(1));
        canvas.setFillColor(rgb(0xFFC94A));
        canvas.fill(roundedRect({C.left() + 178, baseline - 7, 50, 5}, 2.5));
        drawText(canvas, day.high, {C.right() - 46, baseline}, Weight::semibold, 17, grey(1));
    }
    // This drops the phone's clip; without it the release notes, which lie to the right of the
    // phone, would not show.
    canvas.restore();

    // The release notes, in an active white window.
    const QRectF R(P.right() + 40, 110, std::min(W - P.right() - 90, 560.0), 520);
    // The active flag matches the one given to drawWindowButtons, so that shadow and buttons
    // agree.
    fillWindowBody(canvas, R, grey(1), true);
    fillTitleBand(canvas, R, 30, grey(0.955));
    drawWindowButtons(canvas, true, {R.left() + 20, R.top() + 16});
    strokeWindowOutline(canvas, R);
    drawWindowTitle(canvas, R, "Release Notes", grey(0.2));
    drawText(canvas, "Weather 1.1", {R.left() + 32, R.top() + 82}, Weight::bold, 30, grey(0.1));
    drawText(canvas, "Ready for review", {R.left() + 32, R.top() + 116}, Weight::medium, 16, rgb(0x2F9E44));
    // The loop changes the fill colour, and this pair of save and restore keeps that from the
    // caller.
    canvas.save();
    for (std::size_t k = 0; k < releaseNotes.size(); ++k) {
        const double baseline = R.top() + 164 + 40.0 * static_cast<double>(k);
        canvas.setFillColor(rgb(0x2F6BFF));
        // The dot spans from 10 to 3 points above the baseline, so it sits beside the letters and
        // not under them.
        canvas.fill(ellipse({R.left() + 34, baseline - 10, 7, 7}));
        drawText(canvas, releaseNotes[k], {R.left() + 52, baseline}, Weight::regular, 19, grey(0.2));
    }
    canvas.restore();
}

}  // namespace vel
