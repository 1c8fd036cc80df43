// The developer variant's model: the sample file around the typed text, its
// indentation rule, the launcher hook and mirroring.
#include "kit/demo/DemoDesktop.hpp"

#include <algorithm>

namespace vel {

const std::string DemoDesktop::codeSampleHead =
    "import SwiftUI\n"
    "\n"
    "struct ContentView: View {\n"
    "    @State private var forecast = Forecast.sample\n"
    "\n"
    "    var body: some View {\n"
    "        NavigationStack {\n"
    "            List(forecast.days) { day in\n"
    "                DayRow(day: day)\n"
    "            }\n"
    "            .navigationTitle(\"Weather\")";

const std::string DemoDesktop::codeSampleTail =
    "\n"
    "        }\n"
    "    }\n"
    "}\n"
    "\n"
    "#Preview {\n"
    "    ContentView()\n"
    "}";

namespace {

constexpr std::size_t indentStep = 4;

}  // namespace

std::string DemoDesktop::autoIndent(const std::string& typed) {
    auto& text = state_.text;
    // The line being typed on: the text's last line, which continues the
    // head's last line until the text holds a line break.
    std::string line;
    if (const auto newline = text.rfind('\n'); newline != std::string::npos) {
        line = text.substr(newline + 1);
    } else {
        line = codeSampleHead.substr(codeSampleHead.rfind('\n') + 1) + text;
    }
    const auto indent = std::min(line.find_first_not_of(' '), line.size());

    if (typed == "\n") {
        std::string out = "\n" + std::string(indent, ' ');
        if (!line.empty() && line.back() == '{') out += std::string(indentStep, ' ');
        return out;
    }
    if (typed == "}") {
        // A line of spaces only lies wholly inside the text, so the four
        // removed are the text's own.
        if (indent == line.size() && indent >= indentStep) text.resize(text.size() - indentStep);
        return typed;
    }
    return typed;
}

bool DemoDesktop::openCodeApp(const std::string& id) {
    if (id == "velmora.demo.code") {
        state_.front = 0;
    } else if (id == "velmora.demo.terminal") {
        state_.front = 1;
        state_.terminalShownAt = time();
    } else {
        return false;
    }
    changed();
    return true;
}

void DemoDesktop::mirror(const DemoDesktop& other) {
    state_.text = other.state_.text;
    state_.front = other.state_.front;
    state_.terminalShownAt = other.state_.terminalShownAt;
    changed();
}

}  // namespace vel
