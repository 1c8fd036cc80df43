/*
 * Pins the exact JSON text of several small payloads and how strictly each is read back. Values
 * and their texts go to expectJsonForm, full texts and their required keys to expectStrictKeys,
 * and hand-edited texts cover what the decoder must refuse. Expected texts have their keys in
 * alphabetical order and leave out optional fields that are not set. A refused decode shows as an
 * empty result from tryDecode, a failed encode as empty bytes.
 */
#include "kit/protocol/messages/AudioConfig.hpp"
#include "kit/protocol/messages/ByeInfo.hpp"
#include "kit/protocol/messages/DisplayDescriptor.hpp"
#include "kit/protocol/messages/DisplayPreviewRequest.hpp"
#include "kit/protocol/messages/FileTransfer.hpp"
#include "kit/protocol/messages/MacNotice.hpp"
#include "kit/protocol/messages/PairingResult.hpp"
#include "tests/support/JsonPayloadChecks.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <unordered_set>

using namespace vel;
using vel::testing::expectJsonForm;
using vel::testing::expectStrictKeys;

TEST(PairingResult, jsonForms) {
    // Unset fields behave in two ways: hostID and secret are plain fields and are written as empty
    // strings, while relay and publicAddress are optional and their keys disappear.
    expectJsonForm(PairingResult{.accepted = false,
                                 .hostName = "Studio",
                                 .reason = "Pairing was declined on the computer"},
                   R"({"accepted":false,"hostID":"","hostName":"Studio","reason":"Pairing was declined on the computer","secret":""})");
    const PairingResult accepted{.accepted = true,
                                 .hostID = "00112233445566778899aabbccddeeff",
                                 .hostName = "Studio",
                                 .secret = Bytes{0x00, 0xFF, 0x10},
                                 .relay = RelayEndpoint{"relay.example", 7001},
                                 .publicAddress = "203.0.113.7"};
    // Bytes travel as Base64: the three bytes 00 FF 10 make the four characters AP8Q, with no
    // padding needed.
    constexpr std::string_view text =
        R"({"accepted":true,"hostID":"00112233445566778899aabbccddeeff","hostName":"Studio",)"
        R"("publicAddress":"203.0.113.7","relay":{"host":"relay.example","port":7001},"secret":"AP8Q"})";
    expectJsonForm(accepted, text);
    // The accepted form has no reason, so one is added here; the strict check then sees that
    // optional key as well.
    auto withReason = Json::parse(text);
    withReason["reason"] = "r";
    expectStrictKeys<PairingResult>(withReason.dump(), {"accepted", "hostID", "hostName", "secret"});
    // In turn: an incomplete group, padding that does not belong, a space inside, a line break at
    // the end, and characters outside the alphabet. The reader must skip or repair none of them.
    for (const char* secret : {"AP8", "AP8Q=", "AP 8Q", "AP8Q\n", "????"}) {
        auto j = Json::parse(text);
        j["secret"] = secret;
        EXPECT_FALSE(VelJSON::tryDecode<PairingResult>(bytesOf(j.dump()))) << secret;
    }
}

TEST(AudioConfig, codecTravelsAsItsRawText) {
    // The sample rate is a floating-point field, so a whole number is still written with its
    // fraction, as 48000.0.
    expectJsonForm(AudioConfig{AudioCodecKind::aacELD, 48000, 2, 480},
                   R"({"channels":2,"codec":"aac-eld","framesPerPacket":480,"sampleRate":48000.0})");
    constexpr std::string_view withCookie =
        R"({"channels":1,"codec":"pcm16","framesPerPacket":960,"magicCookie":"+OZAAA==","sampleRate":44100.5})";
    // Four bytes leave one over after the first group of three, hence the two padding signs. The
    // leading + shows that the standard Base64 alphabet is used, not the URL one.
    expectJsonForm(AudioConfig{AudioCodecKind::pcm16, 44100.5, 1, 960, Bytes{0xF8, 0xE6, 0x40, 0x00}}, withCookie);
    expectStrictKeys<AudioConfig>(withCookie, {"codec", "sampleRate", "channels", "framesPerPacket"});
    // Codec texts must match letter for letter; even the enumerator's own spelling, aacELD, is
    // refused.
    for (const char* codec : {"aacELD", "AAC-ELD", "pcm", ""}) {
        auto j = Json::parse(withCookie);
        j["codec"] = codec;
        EXPECT_FALSE(VelJSON::tryDecode<AudioConfig>(bytesOf(j.dump()))) << codec;
    }
    EXPECT_EQ(fromRawValue<AudioCodecKind>("aac-eld"), AudioCodecKind::aacELD);
    EXPECT_EQ(fromRawValue<AudioCodecKind>("pcm16"), AudioCodecKind::pcm16);
    // JSON has no way to write NaN. The encoder reports this by returning no bytes, so callers
    // must check for an empty result.
    EXPECT_TRUE(VelJSON::encode(AudioConfig{AudioCodecKind::pcm16, std::nan(""), 1, 1}).empty());
}

TEST(MacNotice, writesOnlyTheKeysItHas) {
    expectJsonForm(MacNotice{.prompt = true}, R"({"prompt":true})");
    constexpr std::string_view full = R"({"lidClosed":true,"onBattery":false,"prompt":false,"waking":true})";
    // An optional flag that is false is still written, so false and "not stated" remain different
    // on the wire.
    expectJsonForm(MacNotice{false, true, true, false}, full);
    expectStrictKeys<MacNotice>(full, {"prompt"});
}

TEST(DisplayDescriptor, jsonFormHashAndAllDisplays) {
    const DisplayDescriptor all{DisplayDescriptor::allDisplays, "All Displays", 3840, 1080, false};
    constexpr std::string_view text = R"({"height":1080,"id":4294967295,"isMain":false,"name":"All Displays","width":3840})";
    expectJsonForm(all, text);
    expectStrictKeys<DisplayDescriptor>(text, {"id", "name", "width", "height", "isMain"});
    // 4294967295 is the largest 32-bit id and stands for all displays. One more must be refused,
    // as wrapping would turn it into display 0.
    EXPECT_FALSE(VelJSON::tryDecode<DisplayDescriptor>(
        bytesOf(R"({"height":1,"id":4294967296,"isMain":false,"name":"x","width":1})")));

    // The repeated entry merges, but the last two differ in isMain alone and both stay, which
    // leaves three. Equality therefore has to cover that flag too.
    std::unordered_set<DisplayDescriptor> set{all, all, {1, "A", 1, 1, true}, {1, "A", 1, 1, false}};
    EXPECT_EQ(set.size(), 3u);
}

TEST(SmallPayloads, jsonForms) {
    expectJsonForm(FileOffer{7, "photo.heic", 1 << 20}, R"({"id":7,"name":"photo.heic","size":1048576})");
    expectStrictKeys<FileOffer>(R"({"id":7,"name":"a","size":9007199254740993})", {"id", "name", "size"});
    EXPECT_EQ(VelJSON::decode<FileOffer>(bytesOf(R"({"id":7,"name":"a","size":9007199254740993})")).size,
              9007199254740993);  // above 2^53: kept exact, never through a double
    // A negative id is refused, not wrapped to a large unsigned number.
    EXPECT_FALSE(VelJSON::tryDecode<FileOffer>(bytesOf(R"({"id":-1,"name":"a","size":1})")));

    expectJsonForm(FileResult{7, false, "Transfer incomplete"}, R"({"detail":"Transfer incomplete","id":7,"ok":false})");
    // An empty detail and a zero id still count as present: the keys are required, not a
    // meaningful value in them.
    expectStrictKeys<FileResult>(R"({"detail":"","id":0,"ok":true})", {"id", "ok", "detail"});

    expectJsonForm(DisplayPreviewRequest{true, 480}, R"({"on":true,"pixels":480})");
    expectStrictKeys<DisplayPreviewRequest>(R"({"on":false,"pixels":0})", {"on", "pixels"});

    expectJsonForm(ByeInfo{"the iPhone stopped answering"}, R"({"reason":"the iPhone stopped answering"})");
    expectStrictKeys<ByeInfo>(R"({"reason":"ended"})", {"reason"});
}

TEST(ByeInfo, onlyTheExactWordMeansTheUserEnded) {
    EXPECT_EQ(ByeInfo::ended, "ended");
    // The reason is free text compared exactly, so a different capital makes it just another
    // reason.
    EXPECT_NE(ByeInfo{"Ended"}.reason, ByeInfo::ended);
    EXPECT_EQ(VelJSON::decode<ByeInfo>(bytesOf(R"({"reason":"ended"})")).reason, ByeInfo::ended);
}
