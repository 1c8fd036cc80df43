/*
 * Builds the X server and the QApplication at the first request, hands the same pair to later
 * requests, and takes both down in a global test environment once the tests are over.
 */
#include "tests/host/cover/windows/QtDesktop.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vel::testing {

namespace {

QtDesktop* desktop = nullptr;

class Teardown : public ::testing::Environment {
public:
    void TearDown() override {
        if (!desktop) return;
        // The application goes first because it is still connected to the server's display.
        desktop->app.reset();
        desktop->server.reset();
        delete desktop;
        desktop = nullptr;
    }
};

[[maybe_unused]] auto* const registered = ::testing::AddGlobalTestEnvironment(new Teardown);

}  // namespace

QtDesktop* QtDesktop::get(std::string* whyNot) {
    if (desktop) return desktop;
    auto server = XvfbServer::start({1280, 800, true}, whyNot);
    if (!server) return nullptr;
    ::setenv("DISPLAY", server->display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // QApplication keeps references to argc and argv, so these must outlive the call.
    static int argc = 1;
    static char name[] = "velhost_cover_tests";
    static char* argv[] = {name, nullptr};
    desktop = new QtDesktop{std::move(server), std::make_unique<QApplication>(argc, argv)};
    return desktop;
}

}  // namespace vel::testing
