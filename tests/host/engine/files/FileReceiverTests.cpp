/*
 * Drives FileReceiver with encoded offer, chunk and end messages, then checks the answers sent to
 * the phone, the names published and what is left in the folder. The receiver works across an
 * engine queue and a files queue, both run by hand. The fixture's helpers drain both after each
 * message, so a test can look at the outcome straight away; the last two tests use onQueue
 * instead, to see or disturb the state while disk work still waits. An accepted offer gets no
 * answer, so silence after an offer means that it was taken.
 */
#include "host/engine/files/FileReceiver.hpp"

#include "kit/base/ManualQueue.hpp"
#include "kit/base/VelJSON.hpp"
#include "kit/protocol/messages/FileChunk.hpp"
#include "kit/protocol/messages/FileTransfer.hpp"
#include "tests/host/engine/streaming/FakeStreamTarget.hpp"
#include "tests/support/FakeEngineLink.hpp"
#include "tests/support/FolderListing.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <set>

using namespace vel;
using namespace vel::testing;

namespace {

// A file that cannot be opened reads as empty, so the tests compare against data that is not.
Bytes contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The product repeats every 256 bytes and the shift alters it every 512, so neighbouring pieces of
// 65536 bytes differ: byte 0 is 0 while byte 65536 is 128. Two such pieces written in the wrong
// order would show. The whole pattern repeats after 131072 bytes.
Bytes pattern(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 131) ^ (i >> 9));
    return bytes;
}

struct ReceiverFixture {
    TempFolder temp;
    std::filesystem::path folder = temp.path / "Downloads";
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>("engine");
    std::shared_ptr<ManualQueue> files = std::make_shared<ManualQueue>("files");
    FakeEngineLink link;
    // The receiver gets this through a callback, so a test can lower it after construction. The
    // largest value keeps the disk space check from refusing anything in the other tests.
    std::uint64_t free = UINT64_MAX;
    std::unique_ptr<FileReceiver> receiver;
    FakeStreamTarget phone;

    ReceiverFixture() {
        receiver = std::make_unique<FileReceiver>(queue, files, folder, link, [this] { return free; });
    }
    std::vector<std::string> log() const { return link.lines(); }
    // The names shown as saved, in order.
    std::vector<std::string> saved() const {
        // One entry for each published state, even one without a file, so an empty list also means
        // that nothing was published.
        std::vector<std::string> names;
        for (const auto& shown : link.published()) names.push_back(shown.lastReceivedFile.value_or(""));
        return names;
    }
    ~ReceiverFixture() {
        // The receiver goes on the engine queue, and the work it leaves is drained while the link,
        // the phone and the folder still exist, since members are destroyed only after this body.
        // Where a test has already reset it, the reset does nothing.
        run([&] { receiver.reset(); });
    }

    // Runs `work` on the engine queue, then everything it led to on both.
    void run(std::function<void()> work) {
        queue->async(std::move(work));
        settle();
    }
    void settle() {
        while (queue->runUntilIdle() + files->runUntilIdle() > 0) {
        }
    }
    // The lambda captures the arguments by reference, which holds because run drains the queues
    // before it returns.
    void deliver(MessageType type, Bytes payload, PhoneLink* target = nullptr) {
        run([&] { receiver->handle(type, payload, target ? *target : phone); });
    }
    void discard(PhoneLink& target) {
        run([&] { receiver->discard(target); });
    }
    void offer(std::uint32_t id, const std::string& name, std::int64_t size) {
        deliver(MessageType::fileOffer, VelJSON::encode(FileOffer{id, name, size}));
    }
    void chunk(std::uint32_t id, ByteSpan data) { deliver(MessageType::fileChunk, FileChunk::encode(id, data)); }
    void end(std::uint32_t id) { deliver(MessageType::fileEnd, FileEnd::encode(id)); }
    // Size 0 sends no chunk at all, just the offer and the end. The 1000003 bytes of the first
    // test make 16 chunks: 15 of 65536 and a last one of 16963.
    void send(std::uint32_t id, const std::string& name, const Bytes& data, std::size_t piece = 65536) {
        offer(id, name, static_cast<std::int64_t>(data.size()));
        for (std::size_t at = 0; at < data.size(); at += piece)
            chunk(id, ByteSpan(data).subspan(at, std::min(piece, data.size() - at)));
        end(id);
    }
    std::vector<FileResult> results() const {
        std::vector<FileResult> out;
        for (const auto& [type, payload] : phone.sent) {
            if (type == MessageType::fileResult) out.push_back(*VelJSON::tryDecode<FileResult>(payload));
        }
        return out;
    }
    // Needs at least one answer, as back() on an empty vector is undefined. Callers that may have
    // none check results() first.
    FileResult lastResult() const { return results().back(); }
};

}  // namespace

TEST(FileReceiver, savesWholeFilesUnderFreeNames) {
    ReceiverFixture f;
    const auto data = pattern(1'000'003);
    // The directory part of an offered name is dropped, so the file lands inside the folder and
    // the answer carries the bare name.
    f.send(1, "../photo.jpg", data);
    EXPECT_EQ(f.lastResult(), (FileResult{1, true, "photo.jpg"}));
    EXPECT_EQ(contents(f.folder / "photo.jpg"), data);

    // A taken name gets a number from 2 upwards, placed before the extension, or at the end when
    // there is none. The answer tells the phone the name that was really used.
    f.send(2, "photo.jpg", pattern(10));
    f.send(3, "photo.jpg", {});
    f.send(4, "notes", {});
    f.send(5, "notes", {});
    EXPECT_EQ(f.results()[1].detail, "photo 2.jpg");
    EXPECT_EQ(f.results()[2].detail, "photo 3.jpg");
    EXPECT_EQ(f.results()[4].detail, "notes 2");
    EXPECT_EQ(std::filesystem::file_size(f.folder / "photo 3.jpg"), 0u);
    EXPECT_EQ(f.saved(), (std::vector<std::string>{"photo.jpg", "photo 2.jpg", "photo 3.jpg", "notes", "notes 2"}));
    EXPECT_EQ(f.log().front(), "received photo.jpg (1000003 bytes)");
    EXPECT_EQ(folderListing(f.folder), (std::set<std::string>{"photo.jpg", "photo 2.jpg", "photo 3.jpg", "notes", "notes 2"}));

    // Saved files get the user's usual mode, not the partial file's 0600.
    struct stat info {};
    ASSERT_EQ(::stat((f.folder / "photo.jpg").c_str(), &info), 0);
    const mode_t mask = processUmask();
    // With a umask of 022, for example, this is 0644.
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST(FileReceiver, failedTransfersLeaveTheFolderAsItWas) {
    ReceiverFixture f;
    std::filesystem::create_directories(f.folder);
    // A dot file of the user's own, so that a cleanup which took more than the receiver's partial
    // files would show in the listing.
    std::ofstream(f.folder / ".hidden") << "mine";
    const auto before = folderListing(f.folder);

    // One byte too many.
    f.offer(1, "over.bin", 4);
    f.chunk(1, pattern(3));
    f.chunk(1, pattern(2));
    // 3 + 2 = 5 bytes against the 4 announced: the chunk that goes over ends the transfer, without
    // waiting for the end message.
    EXPECT_EQ(f.lastResult(), (FileResult{1, false, "Received more data than announced"}));
    f.end(1);  // dropped: the transfer is over
    EXPECT_EQ(f.results().size(), 1u);

    // Ended halfway.
    f.offer(2, "short.bin", 10);
    f.chunk(2, pattern(5));
    f.end(2);
    EXPECT_EQ(f.lastResult(), (FileResult{2, false, "Transfer incomplete"}));

    // A number offered again while open: the first partial file goes too.
    f.offer(3, "first.bin", 10);
    f.chunk(3, pattern(4));
    f.offer(3, "second.bin", 10);
    f.chunk(3, pattern(4));
    // The replaced transfer gets no answer; the two results are those of transfers 1 and 2.
    EXPECT_EQ(f.results().size(), 2u);
    EXPECT_EQ(folderListing(f.folder).size(), before.size() + 1);  // only the second's partial

    // The phone went away.
    f.offer(4, "left.bin", 10);
    f.chunk(4, pattern(1));
    // Both open transfers, 3 and 4, lose their partial files here, and neither is answered.
    f.discard(f.phone);
    EXPECT_EQ(f.results().size(), 2u);
    EXPECT_EQ(folderListing(f.folder), before);
    EXPECT_TRUE(f.saved().empty());

    // Messages that do not decode, and numbers never offered, are dropped.
    f.deliver(MessageType::fileOffer, bytesOf("{"));
    // Three bytes are fewer than the four-byte number that a chunk carries.
    f.deliver(MessageType::fileChunk, Bytes{0, 0, 0});
    f.deliver(MessageType::fileEnd, Bytes{0, 0});
    f.chunk(77, pattern(3));
    f.end(77);
    EXPECT_EQ(f.results().size(), 2u);
    EXPECT_EQ(folderListing(f.folder), before);
}

TEST(FileReceiver, keepsItsSizeAndCountLimits) {
    ReceiverFixture f;
    struct Case {
        std::int64_t size;
        bool accepted;
    };
    // The limit itself is still accepted and one byte more is not. A negative size is refused with
    // the same words as one that is too large.
    const Case cases[] = {{20'000'000'000, true}, {20'000'000'001, false}, {19'999'999'999, true}, {-1, false}};
    std::uint32_t id = 100;
    for (const auto& c : cases) {
        f.offer(++id, "big.bin", c.size);
        // Acceptance is seen as the lack of an answer with this number. After 102 is refused, the
        // last result still belongs to 102 when 103 is offered, so 103 counts as accepted.
        EXPECT_EQ(f.results().empty() || f.lastResult().id != id, c.accepted) << c.size;
        if (!c.accepted) {
            EXPECT_EQ(f.lastResult().detail, "File too large");
        }
    }
    // Frees the places held by 101 and 103, so the eight offers below start from none.
    f.discard(f.phone);

    for (std::uint32_t n = 1; n <= 8; ++n) f.offer(n, "file", 1);
    const auto answered = f.results().size();
    // One byte is well within the size limit: it is the count of open transfers that refuses this
    // one, with the same detail text.
    f.offer(9, "ninth", 1);
    EXPECT_EQ(f.lastResult(), (FileResult{9, false, "File too large"}));
    f.chunk(1, pattern(1));
    f.end(1);
    EXPECT_TRUE(f.lastResult().ok);
    // Saving the first left seven open, so there is room for one more.
    f.offer(10, "tenth", 1);
    EXPECT_EQ(f.results().size(), answered + 2);  // the ninth's refusal and the first's save

    // Another phone has its own eight.
    FakeStreamTarget other;
    f.deliver(MessageType::fileOffer, VelJSON::encode(FileOffer{1, "x", 0}), &other);
    EXPECT_TRUE(other.sent.empty());
    // This phone is declared after the fixture and so destroyed before it; the receiver has to let
    // go of it while it still exists.
    f.discard(other);
}

TEST(FileReceiver, refusesOffersTheDiskCannotHold) {
    ReceiverFixture f;
    f.free = 1000;
    f.offer(1, "a.bin", 600);
    EXPECT_TRUE(f.results().empty());
    // 600 are still awaited by the first: 500 more do not fit.
    f.offer(2, "b.bin", 500);
    EXPECT_EQ(f.lastResult(), (FileResult{2, false, "Couldn't write to Downloads"}));
    EXPECT_NE(f.log().back().find("1100 bytes needed, 1000 free"), std::string::npos);
    f.chunk(1, pattern(300));
    // The first now awaits 300, so 300 + 400 = 700 fits in 1000. The refused 500 must not be
    // counted: with them the sum would be 1200 and this offer would fail too.
    f.offer(3, "c.bin", 400);
    EXPECT_EQ(f.results().size(), 1u);
}

TEST(FileReceiver, neverFollowsOrReplacesWhatAppearsAtTheName) {
    ReceiverFixture f;
    std::filesystem::create_directories(f.folder);
    const auto outside = f.temp.path / "outside";
    std::ofstream(outside) << "keep";

    // Both names are free at this point, so the results below hold only if the final name is
    // settled when the transfer ends, not when it is offered.
    f.offer(1, "report.pdf", 4);
    f.offer(2, "notes.txt", 4);
    // While the bytes arrive, someone plants a link and a file at the names.
    std::filesystem::create_symlink(outside, f.folder / "report.pdf");
    std::ofstream(f.folder / "notes.txt") << "theirs";
    // The partial files are this user's alone.
    for (const auto& name : folderListing(f.folder)) {
        // Skips the planted link and file, whose modes are not the receiver's doing.
        if (!name.starts_with(".")) continue;
        struct stat info {};
        ASSERT_EQ(::lstat((f.folder / name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    f.chunk(1, bytesOf("ours"));
    f.chunk(2, bytesOf("ours"));
    f.end(1);
    f.end(2);

    EXPECT_EQ(f.results()[0].detail, "report 2.pdf");
    EXPECT_EQ(f.results()[1].detail, "notes 2.txt");
    // Writing through the planted link would have changed this file.
    EXPECT_EQ(contents(outside), bytesOf("keep"));
    EXPECT_TRUE(std::filesystem::is_symlink(f.folder / "report.pdf"));
    EXPECT_EQ(contents(f.folder / "notes.txt"), bytesOf("theirs"));
    EXPECT_EQ(contents(f.folder / "report 2.pdf"), bytesOf("ours"));
}

TEST(FileReceiver, answersAFolderItCannotUse) {
    ReceiverFixture f;
    std::ofstream(f.folder) << "a file where the folder should be";
    f.offer(1, "a.txt", 1);
    // The refusal answers the offer itself, before the phone has sent any data.
    EXPECT_EQ(f.lastResult(), (FileResult{1, false, "Couldn't write to Downloads"}));
    EXPECT_NE(f.log().back().find("cannot open the folder"), std::string::npos);
}

// A write the file size limit refuses is answered, the partial file goes,
// and the process goes on (in a child, whose limit the test may lower).
TEST(FileReceiver, answersAFailedWriteAndGoesOn) {
    ReceiverFixture f;
    std::filesystem::create_directories(f.folder);
    // Made after the fixture, so parent and child work in the same folder on disk, while the limit
    // and the signal setting below stay in the child.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process. Ignored, a write past the limit fails with an
        // error that the receiver can answer.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // The first 3000 bytes fit; with the second chunk the file would reach 6000, past 4096.
        // The small file of 100 bytes stays below the limit, so it can be saved while the limit
        // still holds.
        limit.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        f.offer(1, "big.bin", 10000);
        f.chunk(1, pattern(3000));
        f.chunk(1, pattern(3000));
        const bool refused = f.lastResult() == FileResult{1, false, "Couldn't write to Downloads"};
        // This is the system's text for the failed write, found in the log; the phone is told only
        // that the folder could not be written to.
        const bool logged = f.log().back().find("File too large") != std::string::npos;
        f.chunk(1, pattern(3000));  // dropped: the transfer is over
        f.send(2, "small.bin", pattern(100));
        // The child leaves through _exit, so the fixture's destructors run only in the parent,
        // which still has the folder to inspect.
        const bool goesOn = f.lastResult() == FileResult{2, true, "small.bin"};
        ::_exit(refused && logged && goesOn && f.results().size() == 2 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(folderListing(f.folder), (std::set<std::string>{"small.bin"}));
}

// The engine queue hands the bytes over and answers; the disk is touched
// only on the files queue, and a phone whose chunks pile up there is held
// until the files queue has caught up.
TEST(FileReceiver, writesOnTheFilesQueueAndHoldsAPhoneWhoseChunksPileUp) {
    ReceiverFixture f;
    // The count below is the smallest whose chunks together exceed heldAbove: one fewer stays at
    // or under it. That is why the phone is not held after pieces - 1 chunks and is held after the
    // last.
    const std::size_t piece = 4 << 20;
    // Each chunk carries its transfer's number too.
    const auto pieces = FileReceiver::heldAbove / (piece + 4) + 1;
    const auto data = pattern(piece);
    // Unlike run, this leaves the files queue alone, so the chunks pile up there.
    const auto onEngine = [&](std::function<void()> work) { onQueue(*f.queue, std::move(work)); };
    onEngine([&] {
        f.receiver->handle(MessageType::fileOffer, VelJSON::encode(FileOffer{1, "big.bin", std::int64_t(piece * pieces)}),
                           f.phone);
        for (std::size_t n = 1; n < pieces; ++n) f.receiver->handle(MessageType::fileChunk, FileChunk::encode(1, data), f.phone);
    });
    EXPECT_FALSE(f.phone.held);
    onEngine([&] {
        f.receiver->handle(MessageType::fileChunk, FileChunk::encode(1, data), f.phone);
        f.receiver->handle(MessageType::fileEnd, FileEnd::encode(1), f.phone);
    });
    EXPECT_TRUE(f.phone.held);
    // Not even the folder has been made: creating it is disk work too, and waits with the rest.
    EXPECT_FALSE(std::filesystem::exists(f.folder));
    EXPECT_TRUE(f.results().empty());

    f.settle();
    EXPECT_FALSE(f.phone.held);
    EXPECT_EQ(f.lastResult(), (FileResult{1, true, "big.bin"}));
    EXPECT_EQ(std::filesystem::file_size(f.folder / "big.bin"), piece * pieces);
}

// What was queued for the files queue outlives neither its phone nor the
// receiver: a whole file is still saved, the rest removed, and nothing is
// sent to a phone that went.
TEST(FileReceiver, aPhoneOrReceiverThatGoesWhileWritesWaitIsNotTouched) {
    ReceiverFixture f;
    // Held by pointer so that the test can destroy it while its writes still wait.
    auto gone = std::make_unique<FakeStreamTarget>();
    const auto data = pattern(1000);
    onQueue(*f.queue, [&] {
        // Both transfers announce 1000 bytes under one name. The first gets all of them and its
        // end; the second gets 10 and stays open.
        for (std::uint32_t id : {1u, 2u}) {
            f.receiver->handle(MessageType::fileOffer, VelJSON::encode(FileOffer{id, "f.bin", 1000}), *gone);
            f.receiver->handle(MessageType::fileChunk, FileChunk::encode(id, id == 1 ? ByteSpan(data) : ByteSpan(data).first(10)),
                               *gone);
        }
        f.receiver->handle(MessageType::fileEnd, FileEnd::encode(1), *gone);
        f.receiver->discard(*gone);
    });
    // From here on, sending to this phone or releasing it would touch freed memory. It was
    // discarded first, on the engine queue.
    gone.reset();
    f.settle();
    EXPECT_EQ(f.saved(), std::vector<std::string>{"f.bin"});
    EXPECT_EQ(folderListing(f.folder), (std::set<std::string>{"f.bin"}));

    // These helpers drain both queues, so a partial file is already on disk. The chunk below is
    // then still waiting when the receiver goes, and the file has to be removed without it.
    f.offer(3, "left.bin", 1000);
    f.chunk(3, pattern(10));
    onQueue(*f.queue, [&] {
        f.receiver->handle(MessageType::fileChunk, FileChunk::encode(3, pattern(10)), f.phone);
        f.receiver.reset();
    });
    f.settle();
    EXPECT_EQ(folderListing(f.folder), (std::set<std::string>{"f.bin"}));
    EXPECT_TRUE(f.results().empty());
}
