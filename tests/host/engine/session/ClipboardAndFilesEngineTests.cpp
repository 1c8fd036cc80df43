/*
 * Runs a whole host engine against a fake phone and checks what crosses between them: files the
 * phone uploads, and clipboard text going either way. Each test sends protocol messages, settles
 * the queues, then looks at the replies, the fake clipboard or the download folder on disk.
 * Noticing a copy takes time on the main queue, so tests that wait for one move that queue's clock
 * first and settle the rest after it.
 */
#include "tests/host/engine/SessionFixture.hpp"

#include "kit/mac/MacStatus.hpp"
#include "kit/protocol/messages/FileChunk.hpp"
#include "kit/protocol/messages/FileTransfer.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace vel;
using namespace vel::testing;

namespace {

// Searches from the newest message back, so the latest payload of the type wins. nullopt means no
// such message came, which is not the same as a message with an empty payload.
std::optional<Bytes> lastPayload(const TestPhone& phone, MessageType type) {
    const auto messages = phone.messages();
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        if (it->first == type) return it->second;
    }
    return std::nullopt;
}

// Moves the main queue's clock, then settles, so that work handed on to the other queues is done
// before the test looks.
void advanceMain(SessionFixture& f, double s) {
    f.main->advance(seconds(s));
    f.settle();
}

}  // namespace

TEST(FilesEngine, savesTheStreamingPhonesFilesAndDropsThoseOfASessionThatEnds) {
    HostConfig config;
    TempFolder downloads;
    // The folder does not exist yet, so the save below also shows that the engine creates it.
    config.downloadsDirectory = downloads.path / "not yet made";
    SessionFixture f(config);
    auto phone = f.openStream();

    const Bytes data = bytesOf("hello from the phone");
    // The offered name tries to climb out of the folder. Just its last component, "escape", is
    // used in the reply, on disk and in the state. The size is the 20 bytes of the text, which the
    // log line repeats.
    phone->sendJSON(MessageType::fileOffer, FileOffer{7, "../../escape", std::int64_t(data.size())});
    phone->send(MessageType::fileChunk, FileChunk::encode(7, data));
    phone->send(MessageType::fileEnd, FileEnd::encode(7));
    f.settle();
    EXPECT_EQ(phone->lastJSON<FileResult>(MessageType::fileResult), (FileResult{7, true, "escape"}));
    std::ifstream saved(*config.downloadsDirectory / "escape", std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(saved), {}), data);
    EXPECT_EQ(f.engine->state.get().lastReceivedFile, "escape");
    EXPECT_TRUE(f.log.contains("received escape (20 bytes)"));

    phone->sendJSON(MessageType::fileOffer, FileOffer{8, "half.bin", 100});
    // 50 of the promised 100 bytes arrive and no fileEnd follows, so the transfer stays open.
    phone->send(MessageType::fileChunk, FileChunk::encode(8, Bytes(50, 1)));
    f.settle();
    // Two entries: the finished file, and the partial one, which is on disk while it is still
    // being received.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(*config.downloadsDirectory), {}), 2);
    // Destroying the phone ends its session: the partial file must go and the finished one stay.
    phone.reset();
    f.settle();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(*config.downloadsDirectory), {}), 1);
}

TEST(ClipboardEngine, sharesTextBothWaysWhileAPhoneStreams) {
    SessionFixture f;
    auto phone = f.openSession();
    auto info = phone->clientInfo();
    info.clipboard = true;
    phone->sendJSON(MessageType::clientHello, info);
    f.settle();

    f.clipboard->copyElsewhere("copied here");
    advanceMain(f, 0.7);
    EXPECT_EQ(lastPayload(*phone, MessageType::clipboard), bytesOf("copied here"));

    phone->send(MessageType::clipboard, bytesOf("from the phone"));
    f.settle();
    EXPECT_EQ(f.clipboard->written, std::vector<std::string>{"from the phone"});
    advanceMain(f, 1.4);
    // Text written on the phone's behalf must not come back to it as a new copy, so the count
    // stays at the one message for "copied here".
    EXPECT_EQ(phone->count(MessageType::clipboard), 1u);

    // Copy: Control+C on this computer, then the new text or an empty answer.
    phone->send(MessageType::copy);
    f.settle();
    // Two keys, each pressed and released, make four events.
    EXPECT_EQ(f.input->events.size(), 4u);
    advanceMain(f, 1.5);
    EXPECT_EQ(phone->count(MessageType::clipboard), 2u);
    // Nothing changes the fake clipboard after the keystroke, so once the wait is over the phone
    // gets an empty payload rather than silence.
    EXPECT_EQ(lastPayload(*phone, MessageType::clipboard), Bytes{});

    // The session's end stops the sharing.
    phone.reset();
    f.settle();
    f.clipboard->copyElsewhere("later");
    advanceMain(f, 1.4);
    // The phone object is gone and can count no messages, so the end of the watch is checked on
    // the clipboard itself.
    EXPECT_FALSE(f.clipboard->watching);
}

TEST(ClipboardEngine, theWidgetsSetTheClipboardWithoutAStream) {
    SessionFixture f;
    auto phone = f.openSession();
    MacCommand command{MacCommand::Action::setClipboard};
    command.text = "from a widget";
    // A command session carries its action in the hello and is answered with one status.
    phone->hello(SessionPurpose::command, command);
    f.settle();
    EXPECT_EQ(f.clipboard->written, std::vector<std::string>{"from a widget"});
    EXPECT_EQ(phone->count(MessageType::status), 1u);
}

// The widgets' clipboard command gets the whole text, and a concealed copy
// (a password manager's) never leaves the computer.
TEST(ClipboardEngine, theWidgetsReadTheClipboardButNeverAConcealedCopy) {
    // 504 characters with spaces at both ends, so a cut or a trim would show in the comparison.
    const std::string longText = "  " + std::string(500, 'x') + "  ";
    for (const bool concealed : {false, true}) {
        SessionFixture f;
        f.clipboard->copyElsewhere(longText, concealed);
        auto phone = f.openSession();
        phone->hello(SessionPurpose::command, MacCommand{MacCommand::Action::getClipboard});
        f.settle();
        const auto status = phone->lastJSON<MacStatus>(MessageType::status);
        ASSERT_TRUE(status);
        if (concealed) {
            EXPECT_EQ(status->clipboard, std::nullopt);
        } else {
            EXPECT_EQ(status->clipboard, longText);
        }
    }
}
