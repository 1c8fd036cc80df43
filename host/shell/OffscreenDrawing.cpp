#include "host/shell/OffscreenDrawing.hpp"

#include <QGuiApplication>

#include <clocale>

namespace vel {

struct OffscreenDrawing::Application {
    // Qt keeps its arguments for the life of the application. The platform
    // goes there, not into the environment, which the applications the
    // phone opens inherit.
    int argc = 3;
    char name[12] = "VelmoraHost";
    char platformOption[10] = "-platform";
    char platform[10] = "offscreen";
    char* argv[4] = {name, platformOption, platform, nullptr};
    QGuiApplication application{argc, argv};
};

OffscreenDrawing::OffscreenDrawing() : application_(std::make_unique<Application>()) {
    // Qt sets the C library's locale from the environment; the host's own
    // numbers and texts are written in the "C" locale, as before.
    std::setlocale(LC_ALL, "C");
}

OffscreenDrawing::~OffscreenDrawing() = default;

}  // namespace vel
