// velmora-demo: the phone's demo desktop driven by a script of input events,
// for trying the model by hand and for tests.
//
//   velmora-demo --state --script steps.txt [--at 2.5]
//
// Steps run on the tool's own clock, which stands at each step's time while
// it runs; the state printed is the one at --at (the last step's time unless
// given). Steps later than --at have not happened yet.

#include "Options.hpp"
#include "Script.hpp"
#include "StateJSON.hpp"

#include "kit/demo/DemoDesktop.hpp"

#include <fstream>
#include <iostream>

using namespace vel;
using namespace vel::tool;

namespace {

void apply(DemoDesktop& desktop, const Step::Action& action) {
    if (const auto* events = std::get_if<std::vector<InputEvent>>(&action)) {
        for (const auto& event : *events) desktop.handle(event);
    } else if (const auto* open = std::get_if<OpenApp>(&action)) {
        desktop.openApp(open->id);
    } else if (const auto* resize = std::get_if<Resize>(&action)) {
        desktop.resize(resize->size);
    } else if (const auto* screen = std::get_if<SetScreen>(&action)) {
        desktop.screen = screen->screen;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    const auto options = parseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::cerr << "velmora-demo: " << error << "\n" << usage << std::endl;
        return 2;
    }

    std::vector<Step> steps;
    if (options->script) {
        std::ifstream file;
        std::istream* in = &std::cin;
        if (*options->script != "-") {
            file.open(*options->script);
            if (!file) {
                std::cerr << "velmora-demo: cannot read the script " << *options->script << std::endl;
                return 2;
            }
            in = &file;
        }
        try {
            steps = parseScript(*in);
        } catch (const ScriptError& failure) {
            std::cerr << failure.description() << std::endl;
            return 2;
        }
    }
    const double at = options->at.value_or(steps.empty() ? 0 : steps.back().at);

    DemoDesktop::codeMode = options->codeMode;
    double clock = 0;
    DemoDesktop desktop;
    desktop.now = [&clock] { return clock; };
    if (options->clock) desktop.clock = *options->clock;
    if (options->name) desktop.macName = *options->name;
    if (options->hint) desktop.lockHint = *options->hint;
    // Painting sizes the model to its canvas before the first frame.
    desktop.resize(options->size);
    for (const auto& step : steps) {
        if (step.at > at) break;
        clock = step.at;
        apply(desktop, step.action);
    }
    clock = at;
    std::cout << VelJSON::dump(stateJSON(desktop, at)) << std::endl;
    return 0;
}
