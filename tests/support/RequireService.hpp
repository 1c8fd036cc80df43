#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace vel::testing {

// Whether the tests run in CI, where every service of the test desktop must be there.
inline bool onCI() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

}  // namespace vel::testing

// In a test (or SetUp) that needs a service of the test desktop: without it
// the test is skipped, except under CI=true, where the missing service fails
// it. `why` says what is missing.
#define VEL_REQUIRE_SERVICE(available, why)                             \
    do {                                                                \
        if (!(available)) {                                             \
            if (::vel::testing::onCI()) FAIL() << (why);                \
            GTEST_SKIP() << (why);                                      \
        }                                                               \
    } while (false)
