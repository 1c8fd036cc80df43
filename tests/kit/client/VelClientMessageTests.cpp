/*
 * Checks the traffic of an established session in both directions. For incoming messages, the
 * fixture's host sends encoded payloads and Received turns each callback into a line of text, so
 * one comparison covers decoding, routing and order. For outgoing requests, the test calls the
 * client, runs the queued work and compares the messages the host recorded, leaving out the hello.
 * Other tests make sure that malformed payloads, requests without a session and unchanged settings
 * have no effect.
 */
#include "ClientFixture.hpp"

#include "kit/mac/MacApp.hpp"
#include "kit/media/CursorShape.hpp"
#include "kit/media/VideoFrame.hpp"
#include "kit/protocol/messages/CursorPosition.hpp"
#include "kit/protocol/messages/DisplayPreview.hpp"
#include "kit/protocol/messages/DisplayPreviewRequest.hpp"

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

// Everything the session callbacks receive, as readable lines.
struct Received {
    std::vector<std::string> lines;
    // The callbacks keep the address of this object, so it must not be moved or copied once it is
    // watching. Tests call this before connecting, so that nothing from the session is missed.
    void watch(VelClient& client) {
        client.onHostInfo = [this](const HostInfo& i) { lines.push_back("hostInfo " + i.hostName); };
        client.onAudioConfig = [this](const AudioConfig& c) { lines.push_back("audioConfig " + std::to_string(c.channels)); };
        client.onAudioPacket = [this](const Bytes& b) { lines.push_back("audioPacket " + std::to_string(b.size())); };
        client.onClipboard = [this](const std::string& t) { lines.push_back("clipboard " + t); };
        client.onCursor = [this](float x, float y) {
            // std::to_string prints six decimals. The test sends 0.25 and 0.75, which a float
            // holds exactly, so the text has no rounding in it.
            lines.push_back("cursor " + std::to_string(x) + " " + std::to_string(y));
        };
        client.onFileResult = [this](const FileResult& r) { lines.push_back("fileResult " + r.detail); };
        client.onFrontApp = [this](const FrontAppInfo& a) { lines.push_back("frontApp " + a.bundleID); };
        client.onKeyboardLayout = [this](const MacKeyboardInfo& k) { lines.push_back("keyboardLayout " + k.id); };
        client.onAppList = [this](const std::vector<MacApp>& apps) { lines.push_back("appList " + std::to_string(apps.size())); };
        client.onDisplayPreview = [this](std::uint32_t id, const Bytes& jpeg) {
            lines.push_back("displayPreview " + std::to_string(id) + " " + std::to_string(jpeg.size()));
        };
        client.onAppIcon = [this](const std::string& id, const Bytes& png) {
            lines.push_back("appIcon " + id + " " + std::to_string(png.size()));
        };
        client.onMacNotice = [this](const MacNotice& n) { lines.push_back(std::string("macNotice ") + (n.prompt ? "prompt" : "-")); };
        client.onSpaces = [this](const MacSpaces& s) { lines.push_back("spaces " + std::to_string(s.current)); };
        client.onStatus = [this](const MacStatus& s) { lines.push_back("status " + s.hostName); };
        client.onVideoFrame = [this](const VideoFrame& v) {
            // Takes size, keyframe mark and payload length, giving for example "1920x1080 key
            // 100"; a frame that is no keyframe would have a single space there.
            lines.push_back("videoFrame " + std::to_string(v.width) + "x" + std::to_string(v.height) +
                            (v.isKeyframe ? " key " : " ") + std::to_string(v.payload.size()));
        };
        client.onCursorShape = [this](const CursorShape& c) {
            // The cast drops the decimals, so a width of 16 reads "16" and not "16.000000".
            lines.push_back("cursorShape " + std::to_string(static_cast<int>(c.size.width)) + " " +
                            std::to_string(c.png.size()));
        };
    }
};

TEST(VelClientMessages, eachMessageReachesItsCallbackDecoded) {
    ClientFixture f;
    Received r;
    r.watch(*f.client);
    f.connectDirect();

    f.hostSendsJSON(MessageType::hostInfo, HostInfo{.hostName = "Desk", .streamWidth = 1920});
    f.hostSendsJSON(MessageType::audioConfig, AudioConfig{.sampleRate = 48000, .channels = 2, .framesPerPacket = 480});
    // Eight bytes of timestamp and one of sound; the callback gets the sound alone, hence
    // "audioPacket 1".
    f.hostSends(MessageType::audioPacket, Bytes(9, 1));
    // 0xff can't occur in UTF-8. The text is still delivered, with U+FFFD (EF BF BD) in place of
    // the bad byte.
    f.hostSends(MessageType::clipboard, Bytes{'h', 'i', 0xff});
    f.hostSends(MessageType::cursor, CursorPosition::encode(0.25f, 0.75f));
    f.hostSendsJSON(MessageType::fileResult, FileResult{.id = 1, .ok = true, .detail = "notes.txt"});
    f.hostSendsJSON(MessageType::frontApp, FrontAppInfo{"com.example.editor", "Editor"});
    f.hostSendsJSON(MessageType::keyboardLayout, MacKeyboardInfo{.id = "com.apple.keylayout.US", .name = "U.S."});
    f.hostSendsJSON(MessageType::macNotice, MacNotice{.prompt = true});
    f.hostSendsJSON(MessageType::appList, MacAppList{{{"a", "A", "1"}, {"b", "B", "2"}}});
    f.hostSends(MessageType::appIcons, MacAppIcon::encode("com.example.a", Bytes(10, 2)));
    f.hostSends(MessageType::displayPreview, DisplayPreview::encode(7, Bytes(20, 3)));
    // One space with identifier 4, and 4 again as the current one, which is the number the line
    // shows.
    f.hostSendsJSON(MessageType::spaces, MacSpaces{{{.id = 4, .desktop = 1}}, 4});
    f.hostSendsJSON(MessageType::status, MacStatus{.hostName = "Desk"});
    // The parameter sets travel beside the payload: the callback must report 100 bytes, without
    // the four bytes of the two sets.
    f.hostSends(MessageType::videoFrame, VideoFrame{.isKeyframe = true,
                                                    .timestampMicros = 5,
                                                    .width = 1920,
                                                    .height = 1080,
                                                    .parameterSets = {Bytes{0x67, 1}, Bytes{0x68, 2}},
                                                    .payload = Bytes(100, 9)}
                                             .encoded());
    f.hostSends(MessageType::cursorShape,
                CursorShape{.hotspot = {1, 2}, .size = {16, 24}, .png = Bytes(30, 4)}.encoded());

    // Comparing the whole list also proves that each message caused exactly one callback and that
    // they came in the order sent.
    EXPECT_EQ(r.lines, (std::vector<std::string>{
                           "hostInfo Desk", "audioConfig 2", "audioPacket 1", "clipboard hi\xEF\xBF\xBD",
                           "cursor 0.250000 0.750000", "fileResult notes.txt", "frontApp com.example.editor",
                           "keyboardLayout com.apple.keylayout.US", "macNotice prompt", "appList 2",
                           "appIcon com.example.a 10", "displayPreview 7 20", "spaces 4", "status Desk",
                           "videoFrame 1920x1080 key 100", "cursorShape 16 30"}));
    EXPECT_EQ(f.states.back(), "connected(lan)");
}

TEST(VelClientMessages, malformedPayloadsAreDroppedWithoutChangingTheState) {
    ClientFixture f;
    Received r;
    r.watch(*f.client);
    f.connectDirect();
    f.hostSends(MessageType::audioPacket, Bytes(8, 1));  // a timestamp and no sound
    // One byte short of two 32-bit floats.
    f.hostSends(MessageType::cursor, Bytes(7, 0));
    // Valid JSON with the wrong type: the name must be a string.
    f.hostSends(MessageType::hostInfo, bytesOf("{\"hostName\":5}"));
    // Also valid JSON, but an array where an object is needed.
    f.hostSends(MessageType::status, bytesOf("[]"));
    f.hostSends(MessageType::appIcons, Bytes{0x00});
    // Three bytes can't hold the 32-bit display identifier that comes with a preview.
    f.hostSends(MessageType::displayPreview, Bytes{0, 0, 1});
    // An object without the list of apps. It must not arrive as an empty list, which would add the
    // line "appList 0".
    f.hostSends(MessageType::appList, bytesOf("{}"));
    f.hostSends(MessageType::videoFrame, Bytes{1, 2});
    f.hostSends(MessageType::cursorShape, Bytes{1, 2});
    f.hostSends(MessageType::clientHello, {});  // the phone's own types mean nothing here
    // An answer to a pairing means nothing in a session that was opened with an already paired
    // host.
    f.hostSends(MessageType::pairingResult, bytesOf("{}"));
    EXPECT_TRUE(r.lines.empty());
    // Still the two states from connecting: a bad payload neither ends the session nor reports an
    // error.
    EXPECT_EQ(f.states, (std::vector<std::string>{"connecting(lan)", "connected(lan)"}));
}

TEST(VelClientRequests, eachRequestSendsItsMessageAndPayload) {
    ClientFixture f;
    f.connectDirect();
    f.client->send(InputEvent::Key{.code = 12, .down = true});
    f.client->sendClipboard("copied");
    f.client->selectInputSource("com.apple.keylayout.French");
    f.client->requestAppList();
    // An empty list of icons sends nothing, so the twelve calls here lead to eleven messages.
    f.client->requestAppIcons({});
    f.client->requestAppIcons({"com.example.a", "com.example.b"});
    f.client->openApp("com.example.a");
    f.client->showSpace(42);
    f.client->requestStatus(StatusRequest{.picture = 300, .icons = true});
    // The caller passes just the switch; the 480 pixels in the expected payload are added by the
    // client.
    f.client->requestDisplayPreviews(true);
    f.client->requestCopy();
    f.client->requestKeyframe();
    f.run();

    std::vector<std::pair<MessageType, std::string>> got;
    for (const auto& [type, payload] : f.host().messages) {
        // The hello goes out on connecting and is no answer to the calls above.
        if (type != MessageType::clientHello) got.emplace_back(type, std::string(textOf(payload)));
    }
    // Payloads are compared as text, so the JSON must match to the letter, including the order of
    // its keys: "icons" comes before "picture" although the request names them the other way
    // round.
    const std::vector<std::pair<MessageType, std::string>> expected{
        {MessageType::input, std::string(textOf(InputEvent(InputEvent::Key{12, true}).encoded()))},
        {MessageType::clipboard, "copied"},
        {MessageType::selectInputSource, "com.apple.keylayout.French"},
        {MessageType::appList, ""},
        {MessageType::appIcons, R"(["com.example.a","com.example.b"])"},
        {MessageType::openApp, "com.example.a"},
        {MessageType::showSpace, "42"},
        {MessageType::status, R"({"icons":true,"picture":300})"},
        {MessageType::displayPreviews, R"({"on":true,"pixels":480})"},
        {MessageType::copy, ""},
        {MessageType::requestKeyframe, ""},
    };
    EXPECT_EQ(got, expected);
}

TEST(VelClientRequests, requestsWithoutASessionGoNowhere) {
    ClientFixture f;
    // No connection has been tried yet, so these two requests have nowhere to go and must not be
    // kept for later.
    f.client->requestAppList();
    f.client->send(InputEvent::ReleaseAll{});
    f.run();
    f.answer = ClientFixture::Answer::silent;
    f.connectDirect();
    f.client->requestCopy();  // a channel that is not established drops it
    f.run();
    // Neither the requests nor the silent connection leave a host entry behind.
    EXPECT_TRUE(f.hosts.empty());
}

TEST(VelClientRequests, updateSendsOnlyNewWishesAndKeepsThemAsGiven) {
    ClientFixture f;
    f.client->update(ClientFixture::info());  // before any connect: nothing to update
    f.run();
    f.connectDirect();
    auto same = ClientFixture::info();
    // The session runs over the LAN, so with this path the wishes equal those already sent in the
    // hello, and no settings message is due.
    same.path = PathKind::lan;
    f.client->update(same);
    f.run();
    EXPECT_TRUE(f.host().payloads(MessageType::settings).empty());

    auto changed = same;
    changed.quality = StreamQuality::low;
    changed.path = PathKind::relay;  // not corrected
    f.client->update(changed);
    // The same wishes a second time: they are compared with the last update, not with the hello,
    // so one message goes out for the two calls.
    f.client->update(changed);
    f.run();
    ASSERT_EQ(f.host().payloads(MessageType::settings).size(), 1u);
    // The relay path arrives as given although the session is on the LAN: update() passes on the
    // caller's value.
    EXPECT_EQ(f.host().lastJSON<ClientInfo>(MessageType::settings), changed);
}

}  // namespace
