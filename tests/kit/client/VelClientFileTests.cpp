/*
 * Sends temporary files through a client and checks both what the host receives and what the two
 * callbacks report. FileFixture writes a file, hands it to the client, lets queued work run, and
 * records the started identifiers and progress values; the data is then rebuilt from the chunks
 * the host recorded. A transfer needs an established session, so the tests connect before they
 * expect one. The last two hold back send completions to watch the queue limit and a disconnect in
 * mid-transfer.
 */
#include "ClientFixture.hpp"

#include "kit/protocol/messages/FileChunk.hpp"
#include "tests/support/TempFolder.hpp"

#include <fstream>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

struct FileFixture : ClientFixture {
    TempFolder folder;
    std::vector<double> progress;
    // An identifier for a transfer that began, nullopt for one the client refused.
    std::vector<std::optional<std::uint32_t>> started;

    std::filesystem::path write(const std::string& name, std::size_t size) {
        const auto path = folder.path / name;
        std::ofstream out(path, std::ios::binary);
        // Without i / 251 the bytes would repeat every 256, and as 262'144 is a multiple of 256,
        // full chunks would be identical and a swapped pair would go unnoticed.
        for (std::size_t i = 0; i < size; ++i) out.put(static_cast<char>(i * 7 + i / 251));
        return path;
    }
    void send(const std::filesystem::path& path, const std::string& name = "report.pdf") {
        client->sendFile(
            path, name, [this](double p) { progress.push_back(p); },
            [this](std::optional<std::uint32_t> id) { started.push_back(id); });
        run();
    }
    // The chunks the host got, reassembled, with their sizes.
    std::pair<Bytes, std::vector<std::size_t>> received(std::uint32_t id) {
        Bytes all;
        std::vector<std::size_t> sizes;
        for (const auto& payload : host().payloads(MessageType::fileChunk)) {
            const auto chunk = FileChunk::decode(payload);
            // Chunks of other transfers are skipped, so a test that sends two files can ask for
            // each by its identifier.
            if (chunk.id != id) continue;
            sizes.push_back(chunk.data.size());
            all.insert(all.end(), chunk.data.begin(), chunk.data.end());
        }
        return {all, sizes};
    }
};

Bytes contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(VelClientFiles, offersThenSendsChunksAndEnds) {
    FileFixture f;
    f.connectDirect();
    const auto path = f.write("report.pdf", 600'000);
    f.send(path);
    EXPECT_EQ(f.started, (std::vector<std::optional<std::uint32_t>>{1u}));
    EXPECT_EQ(f.host().lastJSON<FileOffer>(MessageType::fileOffer), (FileOffer{1, "report.pdf", 600'000}));
    const auto [data, sizes] = f.received(1);
    // 2 × 262'144 + 75'712 = 600'000: two full chunks and the rest.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{262'144, 262'144, 75'712}));
    EXPECT_EQ(data, contents(path));
    // One value after each of the three chunks, then a final 1.0 for the finished transfer, which
    // is why 1.0 appears twice.
    ASSERT_EQ(f.progress.size(), 4u);
    EXPECT_DOUBLE_EQ(f.progress[0], 262'144.0 / 600'000);
    EXPECT_DOUBLE_EQ(f.progress[1], 524'288.0 / 600'000);
    EXPECT_DOUBLE_EQ(f.progress[2], 1.0);
    EXPECT_DOUBLE_EQ(f.progress[3], 1.0);
    ASSERT_EQ(f.host().payloads(MessageType::fileEnd).size(), 1u);
    EXPECT_EQ(FileEnd::decode(f.host().payloads(MessageType::fileEnd)[0]), 1u);
    // The order on the wire: offer, chunks, end.
    auto types = f.host().types();
    // The hello belongs to connecting, so it is taken out before the order of the file messages is
    // compared.
    std::erase(types, MessageType::clientHello);
    EXPECT_EQ(types, (std::vector<MessageType>{MessageType::fileOffer, MessageType::fileChunk, MessageType::fileChunk,
                                               MessageType::fileChunk, MessageType::fileEnd}));
}

TEST(VelClientFiles, anEmptyFileEndsAtOnceAndIdentifiersCountUp) {
    FileFixture f;
    f.connectDirect();
    f.send(f.write("empty", 0));
    f.send(f.write("two", 10));
    EXPECT_EQ(f.started, (std::vector<std::optional<std::uint32_t>>{1u, 2u}));
    // The empty file has no chunk and gives just the final 1.0; the ten-byte file gives 10 / 10
    // for its chunk and then its own final 1.0.
    EXPECT_EQ(f.progress, (std::vector<double>{1.0, 1.0, 1.0}));
    EXPECT_TRUE(f.received(1).second.empty());
    EXPECT_EQ(f.received(2).second, (std::vector<std::size_t>{10}));
}

TEST(VelClientFiles, nothingStartsWithoutASessionOrAReadableFile) {
    FileFixture f;
    const auto path = f.write("a", 10);
    f.send(path);
    f.answer = ClientFixture::Answer::silent;
    f.connectDirect();
    f.send(path);
    f.answer = ClientFixture::Answer::host;
    f.connectDirect();
    f.send(f.folder.path / "missing");
    f.send(f.folder.path);  // a folder has no size to send
    // One refusal for each case: never connected, session not established, missing file, folder.
    EXPECT_EQ(f.started, (std::vector<std::optional<std::uint32_t>>(4, std::nullopt)));
    EXPECT_TRUE(f.host().payloads(MessageType::fileOffer).empty());
    // The refusals used up no identifiers, so the first transfer that really starts is still
    // number 1.
    f.send(path);
    EXPECT_EQ(f.started.back(), 1u);
}

TEST(VelClientFiles, keepsAboutAMegabyteQueuedAndPollsForRoom) {
    FileFixture f;
    f.connectDirect();
    f.host().clientPeer->holdSends();  // nothing the client sends completes
    // 2'000'000 bytes make seven full chunks and one of 164'992, eight in all.
    f.send(f.write("big", 2'000'000));
    // Four chunks reach the limit: 4 × (262,148 + 21) bytes are in flight.
    EXPECT_EQ(f.received(1).second.size(), 4u);
    // Time alone frees no room: while the completions are held, polling must not add a fifth
    // chunk.
    f.advance(100ms);
    EXPECT_EQ(f.received(1).second.size(), 4u);
    f.host().clientPeer->releaseSends();
    f.run();
    f.advance(10ms);
    EXPECT_EQ(f.received(1).second.size(), 8u);
    EXPECT_EQ(f.received(1).first.size(), 2'000'000u);
    EXPECT_EQ(f.progress.back(), 1.0);
}

TEST(VelClientFiles, aDisconnectStopsTheTransferWithoutAnotherWord) {
    FileFixture f;
    f.connectDirect();
    f.host().clientPeer->holdSends();
    f.send(f.write("big", 2'000'000));
    // Taken once the queue is full, so any later report would have to come from a transfer that
    // outlived the disconnect.
    const auto progressSoFar = f.progress.size();
    f.client->disconnect(false);
    f.run();
    f.host().clientPeer->releaseSends();
    f.advance(1s);
    EXPECT_EQ(f.progress.size(), progressSoFar);
    EXPECT_TRUE(f.host().payloads(MessageType::fileEnd).empty());
}

}  // namespace
