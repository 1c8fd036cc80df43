#pragma once

#include "tests/support/ChildProcess.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vel::testing {

// Two private D-Bus daemons, one standing in for the system bus, for one
// test: their addresses are exported while the object lives, and services
// are python3-dbusmock mocks started on them.
class PrivateBuses {
public:
    // None when dbus-daemon or python3-dbusmock is missing; `whyNot` says which.
    static std::unique_ptr<PrivateBuses> start(std::string* whyNot);
    ~PrivateBuses();

    const std::string& systemAddress() const { return system_; }
    const std::string& sessionAddress() const { return session_; }

    // Starts `python3 -m dbusmock` with `arguments` on the system or session
    // bus and waits until `name` is owned there; false when it never is.
    bool startMock(bool onSystem, const std::string& name, const std::vector<std::string>& arguments);
    // dbus-send with a reply; its printed answer, or none when it failed.
    std::optional<std::string> send(bool onSystem, const std::vector<std::string>& arguments);
    // Stops every mock started so far.
    void stopMocks() { mocks_.clear(); }

private:
    PrivateBuses() = default;
    std::unique_ptr<ChildProcess> systemDaemon_;
    std::unique_ptr<ChildProcess> sessionDaemon_;
    std::string system_;
    std::string session_;
    std::vector<std::unique_ptr<ChildProcess>> mocks_;
    std::optional<std::string> savedSystem_;
    std::optional<std::string> savedSession_;
};

bool runsUnderCI();

}  // namespace vel::testing

// Starts private buses into `name`; skips the test when that cannot be done,
// except under CI=true, where a missing fixture is a failure.
#define VELMORA_START_BUSES(name)                                                             \
    std::string name##WhyNot;                                                                 \
    auto name = ::vel::testing::PrivateBuses::start(&name##WhyNot);                           \
    if (!name) {                                                                              \
        if (::vel::testing::runsUnderCI()) FAIL() << "no private D-Bus: " << name##WhyNot;    \
        GTEST_SKIP() << "no private D-Bus: " << name##WhyNot;                                 \
    }
