#include "tests/host/engine/SessionFixture.hpp"

#include "kit/base/VelJSON.hpp"
#include "kit/mac/MacStatus.hpp"
#include "kit/mac/StatusRequest.hpp"

#include <gtest/gtest.h>

using namespace vel;
using namespace vel::testing;

// Stopping ends what the streaming phone started and answers nothing more:
// a status build waiting for its figures ends unanswered, and no message
// starts the picture, a status or icons again; a second stop changes nothing.
TEST(EngineStop, endsTheStreamAndWhatIsUnderWay) {
    SessionFixture f;
    f.probes->holdLoad = true;
    f.installedApps->apps = {{"files", "Files", ""}};
    auto phone = f.openStream();
    ASSERT_TRUE(f.media->isRunning());
    phone->sendJSON(MessageType::status, StatusRequest{.picture = 1200, .icons = true});
    f.settle();
    ASSERT_EQ(f.probes->loadReads, 1);

    f.engine->stop();
    f.settle();
    EXPECT_FALSE(f.media->isRunning());
    EXPECT_EQ(f.media->count(FakeMediaSource::Kind::stop), 1u);
    f.probes->releaseLoads();
    f.settle();

    const auto starts = f.media->count(FakeMediaSource::Kind::start);
    phone->sendJSON(MessageType::status, StatusRequest{});
    phone->send(MessageType::appIcons, VelJSON::encode(std::vector<std::string>{"files"}));
    phone->sendJSON(MessageType::settings, phone->clientInfo());
    phone->send(MessageType::requestKeyframe);
    f.engine->stop();
    f.advance(5);
    EXPECT_EQ(phone->count(MessageType::status), 0u);
    EXPECT_EQ(phone->count(MessageType::appIcons), 0u);
    EXPECT_EQ(f.media->count(FakeMediaSource::Kind::start), starts);
    EXPECT_FALSE(f.media->isRunning());
    EXPECT_FALSE(f.media->misused());
}
