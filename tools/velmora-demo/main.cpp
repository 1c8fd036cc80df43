// velmora-demo: the phone's demo desktop driven by a script of input events,
// for trying the model by hand, looking at its picture, and for tests.
//
//   velmora-demo --state --script steps.txt [--at 2.5]
//   velmora-demo --out frame.png --scene typing
//
// Steps run on the tool's own clock, which stands at each step's time while
// it runs; the state printed and the frame painted are the ones at --at (the
// last step's time unless given). Steps later than --at have not happened yet.

#include "FramePNG.hpp"
#include "Options.hpp"
#include "Scenes.hpp"
#include "Script.hpp"
#include "StateJSON.hpp"

#include "kit/base/Log.hpp"
#include "kit/demo/DemoDesktop.hpp"

#include <QGuiApplication>

#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <sstream>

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
        std::cerr << "velmora-demo: " << Log::escaped(error) << "\n" << usage << std::endl;
        return 2;
    }
    if (options->help) {
        std::cout << usage << std::endl;
        return 0;
    }
    const auto scene = options->scene ? sceneNamed(*options->scene) : std::nullopt;
    // Code mode changes the launcher's apps, which a script may open.
    DemoDesktop::codeMode = options->codeMode || (scene && scene->codeMode);
    std::vector<std::string> apps;
    for (const auto& app : DemoDesktop::launcherApps()) apps.push_back(app.id);

    std::vector<Step> steps;
    try {
        if (scene) {
            std::istringstream in(scene->script);
            steps = parseScript(in, apps);
        } else if (options->script) {
            std::ifstream file;
            std::istream* in = &std::cin;
            if (*options->script != "-") {
                file.open(*options->script);
                if (!file) {
                    std::cerr << "velmora-demo: cannot read the script " << Log::escaped(*options->script) << std::endl;
                    return 2;
                }
                in = &file;
            }
            steps = parseScript(*in, apps);
        }
    } catch (const ScriptError& failure) {
        std::cerr << "velmora-demo: " << Log::escaped(failure.description()) << std::endl;
        return 2;
    }
    double at = steps.empty() ? 0 : steps.back().at;
    if (scene) at = scene->at;
    if (options->at) at = *options->at;

    double clock = 0;
    DemoDesktop desktop;
    desktop.now = [&clock] { return clock; };
    if (options->clock) {
        desktop.clock = *options->clock;
    } else if (scene) {
        desktop.clock = sceneClock;
    }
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

    if (options->out) {
        try {
            checkFrameSize(options->size);
        } catch (const Error& failure) {
            std::cerr << "velmora-demo: " << Log::escaped(failure.description()) << std::endl;
            return 1;
        }
        // Fonts need an application, but no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        int qtArgc = 1;
        QGuiApplication application(qtArgc, argv);
        try {
            writeFramePNG(desktop, options->size, *options->out);
        } catch (const Error& failure) {
            std::cerr << "velmora-demo: " << Log::escaped(failure.description()) << std::endl;
            return 1;
        } catch (const std::bad_alloc&) {
            std::cerr << "velmora-demo: not enough memory to paint a " << options->size.width << "x"
                      << options->size.height << " frame" << std::endl;
            return 1;
        }
    }
    if (options->state) std::cout << VelJSON::dump(stateJSON(desktop, at)) << std::endl;
    return 0;
}
