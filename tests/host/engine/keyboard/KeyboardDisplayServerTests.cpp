#include "host/engine/keyboard/InputSourceSelection.hpp"
#include "host/engine/keyboard/KeyboardLayoutReports.hpp"
#include "host/engine/session/HostEvents.hpp"
#include "kit/base/ManualQueue.hpp"
#include "platform/keyboard/FakeInputSources.hpp"
#include "tests/support/FakeEngineLink.hpp"

#include <gtest/gtest.h>

namespace vel {
namespace {

// The keyboard on a display server that came back: its sources are read
// anew on the main queue, and a streaming phone hears the layout again
// (even the same one) only once every part has reconnected.
TEST(KeyboardDisplayServer, sourcesReconnectOnTheMainQueueAndAStreamingPhoneHearsTheLayoutAgain) {
    for (const bool streaming : {true, false}) {
        auto engine = std::make_shared<ManualQueue>("engine");
        auto main = std::make_shared<ManualQueue>("main");
        auto sources = std::make_shared<FakeInputSources>(
            std::vector<MacKeyboardInfo>{{.id = "com.apple.keylayout.US", .name = "U.S."}});
        testing::FakeEngineLink link;
        InputSourceSelection selection(engine, main, sources, link);
        auto layouts = KeyboardLayoutReports::make(main, sources, link);
        main->async([&] { layouts->start(); });
        main->runUntilIdle();
        ASSERT_EQ(link.sent().size(), 1u);

        link.current.streaming = streaming;
        link.current.request = ClientInfo{};
        link.events().announce<events::DisplayServerBack>();
        EXPECT_EQ(sources->reconnects, 0) << "not on the engine queue";
        main->runUntilIdle();
        EXPECT_EQ(sources->reconnects, 1);

        link.events().announce<events::DisplayServerReady>();
        main->runUntilIdle();
        EXPECT_EQ(link.sent().size(), streaming ? 2u : 1u);
        EXPECT_EQ(link.sent().back().type, MessageType::keyboardLayout);
    }
}

}  // namespace
}  // namespace vel
