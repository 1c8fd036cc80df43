#pragma once

#include "tests/support/XvfbServer.hpp"

#include <QApplication>
#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <memory>

namespace vel::testing {

// One private X server with openbox and one QApplication on it for the whole
// test program (Qt allows one application per process); both end when the
// program does.
class QtDesktop {
public:
    // None when the server cannot start; `whyNot` says why.
    static QtDesktop* get(std::string* whyNot);
    const std::string& display() const { return server->display(); }

    std::unique_ptr<XvfbServer> server;
    std::unique_ptr<QApplication> app;
};

// Runs Qt's event loop until `condition` holds or `timeout` passed.
inline bool pumpUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

}  // namespace vel::testing

#define VELMORA_QT_DESKTOP(name)                                                              \
    std::string name##WhyNot;                                                                 \
    auto* name = ::vel::testing::QtDesktop::get(&name##WhyNot);                               \
    if (!name) {                                                                              \
        if (::vel::testing::runsOnCI()) FAIL() << "no private X server: " << name##WhyNot;    \
        GTEST_SKIP() << "no private X server: " << name##WhyNot;                              \
    }
