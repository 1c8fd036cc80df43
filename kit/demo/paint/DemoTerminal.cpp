// Code mode's terminal: it replays a build and a run, typing its commands at
// twenty characters a second, from the moment the Terminal app is opened.
#include "kit/demo/paint/DemoPainter.hpp"
#include "kit/demo/paint/DemoWindowChrome.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace vel {
namespace {

struct TranscriptLine {
    double time;
    const char* text;
    unsigned colour;
};
constexpr std::array<TranscriptLine, 9> transcript{{
    {0.0, "weather % swift build", 0xE6E6E6},
    {0.7, "Building for debugging...", 0xA0A0A8},
    {1.1, "[1/4] Compiling Weather Forecast.swift", 0xA0A0A8},
    {1.5, "[2/4] Compiling Weather ContentView.swift", 0xA0A0A8},
    {1.9, "[3/4] Linking Weather", 0xA0A0A8},
    {2.4, "Build complete! (1.84s)", 0x7EE787},
    {2.9, "weather % swift run", 0xE6E6E6},
    {3.6, "☀️  Cupertino   21°   Sunny", 0xFFD866},
    {4.0, "weather % ", 0xE6E6E6},
}};
constexpr std::string_view prompt = "weather % ";
// A transcript that was never started shows whole.
constexpr double neverOpenedAge = 100;

// How much of a line shows `age` seconds after the replay began; none yet
// when empty. Commands after the prompt appear a character every 0.05 s.
std::string shownPart(const TranscriptLine& line, double age) {
    if (!(age >= line.time)) return {};
    const std::string text = line.text;
    if (text.size() <= prompt.size() || text.compare(0, prompt.size(), prompt) != 0) return text;
    // Whole steps, robust to the clock's rounding: 0.5 s is ten characters.
    const double steps = std::floor((age - line.time) * 20 + 1e-6);
    const auto typed = static_cast<std::size_t>(std::clamp(steps, 0.0, static_cast<double>(text.size())));
    return text.substr(0, std::min(text.size(), prompt.size() + typed));
}

}  // namespace

void DemoPainter::drawTerminal(Canvas& canvas, const Rect& frame, bool front, double now) {
    const auto& state = desk_.state();
    const QRectF F(frame.x, frame.y, frame.width, frame.height);
    fillWindowBody(canvas, F, rgb(0x15161A), front);
    fillTitleBand(canvas, F, 30, rgb(0x24252A));
    drawWindowButtons(canvas, front, {F.left() + 20, F.top() + 16});
    strokeWindowOutline(canvas, F);
    drawWindowTitle(canvas, F, "weather — zsh — 80×24", grey(front ? 0.85 : 0.55));

    const double age = state.terminalShownAt ? now - *state.terminalShownAt : neverOpenedAge;
    const QFont font = codeFont(canvas, false, 15);
    canvas.save();
    canvas.clip(roundedRect(F, 16));
    double baseline = F.top() + 58;
    for (std::size_t i = 0; i < transcript.size(); ++i) {
        const auto& line = transcript[i];
        const auto shown = shownPart(line, age);
        if (shown.empty()) break;
        const auto text = QString::fromStdString(shown);
        canvas.drawText(text, {F.left() + 18, baseline}, font, rgb(line.colour));
        const bool barePrompt = i + 1 == transcript.size();
        if (barePrompt && front && blinkPhaseOn(now)) {
            canvas.setFillColor(grey(0.9));
            canvas.fill(QRectF(F.left() + 18 + canvas.textWidth(text, font) + 1, baseline - 14, 9, 18));
        }
        baseline += 25;
    }
    canvas.restore();
}

}  // namespace vel
