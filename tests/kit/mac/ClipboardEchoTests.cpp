#include "kit/mac/ClipboardEcho.hpp"

#include <gtest/gtest.h>

using namespace vel;

TEST(ClipboardEcho, holdsBackTheNotedTextForItsWindowOnly) {
    struct Case {
        const char* text;
        double now;
        bool echo;
    };
    // Noted "T" at 100 s.
    const Case cases[] = {
        {"T", 109.9, true},
        {"T", 110.0, false},  // the window has passed; this report is the new note
        {"T", 119.9, true},
        {"U", 120.0, false},
        {"T", 120.1, false},
    };
    ClipboardEcho echo(10);
    echo.note("T", 100);
    for (const auto& c : cases) EXPECT_EQ(echo.isEcho(c.text, c.now), c.echo) << c.text << " at " << c.now;
}

TEST(ClipboardEcho, anEchoDoesNotRenewTheNote) {
    ClipboardEcho echo(10);
    echo.note("T", 0);
    EXPECT_TRUE(echo.isEcho("T", 5));
    EXPECT_TRUE(echo.isEcho("T", 9.9));
    EXPECT_FALSE(echo.isEcho("T", 10.0));
    // A fresh echo keeps nothing before any note.
    ClipboardEcho fresh(10);
    EXPECT_FALSE(fresh.isEcho("T", 0));
    EXPECT_TRUE(fresh.isEcho("T", 1));
}
