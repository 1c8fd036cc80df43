// The kit's own phone client against the real headless host: pairing, a
// session by each route the host can take now, pings, input, a large file
// and the goodbye.

#include "kit/base/SerialQueue.hpp"
#include "kit/client/VelClient.hpp"
#include "kit/protocol/secure/VelCrypto.hpp"
#include "tests/e2e/HostProcess.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/Inbox.hpp"
#include "tests/support/RequireService.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/WaitUntil.hpp"
#include "tests/support/XvfbDisplay.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <vector>
#include <iostream>
#include <mutex>
#include <regex>
#include <thread>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

bool sameBytes(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::ifstream left(a, std::ios::binary), right(b, std::ios::binary);
    if (!left || !right) return false;
    // A megabyte at a time: a byte-wise compare of fifty takes half a minute
    // in the sanitizer build.
    std::vector<char> one(1 << 20), other(1 << 20);
    for (;;) {
        left.read(one.data(), static_cast<std::streamsize>(one.size()));
        right.read(other.data(), static_cast<std::streamsize>(other.size()));
        if (left.gcount() != right.gcount()) return false;
        if (!std::equal(one.begin(), one.begin() + left.gcount(), other.begin())) return false;
        if (left.gcount() == 0) return true;
    }
}

struct HostAndPhone : ::testing::Test {
    TempFolder home;
    std::unique_ptr<ChildProcess> host;
    std::uint16_t port = 0;
    // The test holds the phone's queue too, so it is the test that ends it.
    std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>("velmora.client");
    std::shared_ptr<VelClient> phone;
    // What the phone reports, from its queue, for the test thread.
    Inbox reports;
    std::optional<PairedHost> paired;

    // What a fixture of its own changes about the host.
    virtual bool dryRunInput() const { return true; }
    virtual std::map<std::string, std::string> moreEnvironment() const { return {}; }

    void SetUp() override { start(moreEnvironment()); }

    // The desktop's download folder, as user-dirs.dirs names it.
    std::filesystem::path downloads() const { return home.path / "Incoming"; }

    void start(std::map<std::string, std::string> environment) {
        std::filesystem::create_directories(home.path / "config");
        std::ofstream(home.path / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\n";
        std::vector<std::string> options{"--headless", "--auto-approve", "--test-pattern", "--port", "0",
                                         "--store", (home.path / "store").string(), "--relay", "127.0.0.1:9", "--name",
                                         "Test Desk"};
        if (dryRunInput()) options.push_back("--dry-run-input");
        host = std::make_unique<ChildProcess>(VELMORA_HOST_BINARY, options,
                                              privateHostEnvironment(home.path, std::move(environment)));
        const auto listening = listenerPort(*host);
        ASSERT_TRUE(listening);
        port = *listening;

        phone = VelClient::make({VelCrypto::newID(), "Test Phone"}, {queue, Connector::tcp(*queue)});
        phone->onState = [this](const ClientState& s) { reports.push("state " + describe(s)); };
        phone->onPaired = [this](const PairedHost& h) {
            paired = h;
            reports.push("paired " + h.hostName);
        };
        phone->onHostInfo = [this](const HostInfo& i) { reports.push("hostInfo " + i.hostName); };
        phone->onRoundTrip = [this](double ms) { reports.push("round trip " + std::to_string(ms)); };
        phone->onAppList = [this](const std::vector<MacApp>& apps) {
            std::string line = "apps";
            for (const auto& app : apps) line += " " + app.id + "=" + app.name;
            reports.push(line);
        };
        phone->onAppIcon = [this](const std::string& id, const Bytes& png) {
            const bool isPNG = png.size() > 8 && png[1] == 'P' && png[2] == 'N' && png[3] == 'G';
            reports.push("icon " + id + (isPNG ? " png" : " other"));
        };
        phone->onFileResult = [this](const FileResult& r) {
            reports.push("fileResult " + std::to_string(r.id) + (r.ok ? " ok " : " failed ") + r.detail);
        };
        phone->onClipboard = [this](const std::string& text) { reports.push("clipboard " + text); };
    }

    void TearDown() override {
        queue->sync([this] { phone.reset(); });
        if (!host) return;
        host->signal(SIGTERM);
        EXPECT_EQ(host->wait(10s), 0);
        if (HasFailure()) {
            for (const auto& line : host->linesSeen()) std::cout << "host: " << line << std::endl;
        }
    }

    NetworkEndpoint hostEndpoint() const { return NetworkEndpoint::hostPort("127.0.0.1", port); }

    static ClientInfo wishes() {
        ClientInfo info;
        info.deviceName = "Test Phone";
        info.viewportWidth = 1170;
        info.viewportHeight = 2532;
        info.appVersion = "e2e";
        return info;
    }

    // Pairs, checks that both sides showed the same code, and keeps the host.
    void pair() {
        phone->pair(hostEndpoint());
        const auto awaiting = reports.waitForPrefix("state awaitingApproval(");
        ASSERT_TRUE(awaiting);
        const auto code = awaiting->substr(std::string("state awaitingApproval(").size(), 6);
        const auto request = host->waitForLine("pairing request from 'Test Phone', code ", 10s);
        ASSERT_TRUE(request);
        EXPECT_TRUE(request->ends_with("code " + code)) << *request << " / " << code;
        ASSERT_TRUE(reports.waitForPrefix("state closed(paired)"));
        ASSERT_TRUE(paired);
        EXPECT_EQ(paired->hostName, "Test Desk");
        EXPECT_EQ(paired->secret.size(), 32u);
        EXPECT_TRUE(host->waitForLine("paired with 'Test Phone'", 5s));
    }

    // Connects by `route` and waits for the session, its host description
    // and a first round trip.
    void session(ClientRoute route, const std::string& connected, const std::string& hostSays) {
        const auto from = reports.size();
        phone->connect(*paired, std::move(route), wishes());
        ASSERT_TRUE(reports.waitForPrefix("state " + connected, from)) << connected;
        EXPECT_TRUE(reports.waitForPrefix("hostInfo Test Desk", from));
        EXPECT_TRUE(reports.waitForPrefix("round trip ", from));
        EXPECT_TRUE(host->waitForLine("session started with Test Phone via " + hostSays, 5s)) << hostSays;
    }

    void end(bool ended) {
        const auto from = reports.size();
        phone->disconnect(ended);
        ASSERT_TRUE(reports.waitForPrefix("state idle", from));
    }
};

TEST_F(HostAndPhone, pairsThenReconnectsByLanAndByInternet) {
    pair();
    session(ClientRoute::direct(hostEndpoint()), "connected(lan)", "lan");
    end(false);
    // The host takes a loopback peer for a local one; it shows the path
    // that the phone states, and the phone states its route.
    session(ClientRoute::internet(hostEndpoint()), "connected(internet)", "internet");
    end(true);
    EXPECT_TRUE(host->waitForLine("session with Test Phone ended on purpose", 5s));
}

TEST_F(HostAndPhone, holdsASessionWithPingsInputAndAFile) {
    pair();
    session(ClientRoute::direct(hostEndpoint()), "connected(lan)", "lan");

    // Input of every kind; the session carries on after it.
    phone->send(InputEvent::MoveBy{12, -3});
    phone->send(InputEvent::Button{MouseButton::left, true});
    phone->send(InputEvent::Button{MouseButton::left, false});
    phone->send(InputEvent::Scroll{0, -4, ScrollPhase::changed});
    phone->send(InputEvent::Key{0, true});
    phone->send(InputEvent::Key{0, false});
    phone->send(InputEvent::Text{"héllo"});
    phone->send(InputEvent::ReleaseAll{});
    auto from = reports.size();
    EXPECT_TRUE(reports.waitForPrefix("round trip ", from));
    EXPECT_TRUE(reports.waitForPrefix("round trip ", reports.size()));

    // 50 MB behind the session's other traffic.
    const auto path = home.path / "big.bin";
    {
        std::ofstream out(path, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (int i = 0; i < 50; ++i) {
            for (std::size_t j = 0; j < block.size(); ++j) block[j] = static_cast<char>((i * 131 + j * 7) & 0xff);
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    ASSERT_EQ(std::filesystem::file_size(path), 52'428'800u);
    from = reports.size();
    const auto started = std::chrono::steady_clock::now();
    phone->sendFile(
        path, "big.bin",
        [this](double progress) {
            if (progress >= 1.0) reports.push("file sent");
        },
        [this](std::optional<std::uint32_t> id) { reports.push(id ? "file " + std::to_string(*id) : "no file"); });
    ASSERT_TRUE(reports.waitForPrefix("file 1", from));
    ASSERT_TRUE(reports.waitForPrefix("file sent", from, 60s));
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << "[ figure ] 50 MiB file handed to the connection in " << seconds << " s ("
              << 50.0 / seconds << " MiB/s)" << std::endl;
    // It lands whole in the download folder, and the session goes on.
    ASSERT_TRUE(reports.waitForPrefix("fileResult 1 ok big.bin", from, 120s));
    EXPECT_TRUE(sameBytes(path, downloads() / "big.bin"));
    from = reports.size();
    EXPECT_TRUE(reports.waitForPrefix("round trip ", from));
    EXPECT_EQ(reports.countPrefix("state failed"), 0u);

    end(true);
    EXPECT_TRUE(host->waitForLine("session with Test Phone ended on purpose", 5s));
}

TEST_F(HostAndPhone, aPhoneThatIsNotPairedIsRefused) {
    PairedHost stranger(VelCrypto::newID(), "Test Desk", Bytes(32, 1), std::nullopt, std::nullopt, std::nullopt,
                        Date{});
    paired = stranger;
    const auto from = reports.size();
    phone->connect(stranger, ClientRoute::direct(hostEndpoint()), wishes());
    const auto failed = reports.waitForPrefix("state failed(", from);
    ASSERT_TRUE(failed);
    EXPECT_TRUE(host->waitForLine("rejected unknown device Test Phone", 5s));
}

// Sends `name` with `bytes` and waits for the host's answer.
std::optional<std::string> sendAndAwait(HostAndPhone& t, const std::filesystem::path& path, const std::string& name) {
    const auto from = t.reports.size();
    t.phone->sendFile(path, name, [](double) {}, [](std::optional<std::uint32_t>) {});
    return t.reports.waitForPrefix("fileResult ", from, 30s);
}

TEST_F(HostAndPhone, savesFilesUnderTheirOwnNamesInsideTheDownloadFolder) {
    pair();
    session(ClientRoute::direct(hostEndpoint()), "connected(lan)", "lan");
    const auto path = home.path / "five.bin";
    {
        std::ofstream out(path, std::ios::binary);
        for (std::uint32_t i = 0; i < 5u * 1024 * 1024; ++i) out.put(static_cast<char>((i * 7919u) >> 5));
    }
    EXPECT_EQ(sendAndAwait(*this, path, "five.bin"), "fileResult 1 ok five.bin");
    EXPECT_TRUE(sameBytes(path, downloads() / "five.bin"));
    EXPECT_EQ(sendAndAwait(*this, path, "five.bin"), "fileResult 2 ok five 2.bin");
    EXPECT_EQ(sendAndAwait(*this, path, "../../escape"), "fileResult 3 ok escape");
    EXPECT_TRUE(sameBytes(path, downloads() / "escape"));
    EXPECT_FALSE(std::filesystem::exists(home.path / "escape"));
    EXPECT_TRUE(host->waitForLine("received five 2.bin (5242880 bytes)", 5s));
    end(true);
}

TEST_F(HostAndPhone, aPhoneGoneMidFileLeavesNothingBehind) {
    pair();
    session(ClientRoute::direct(hostEndpoint()), "connected(lan)", "lan");
    const auto path = home.path / "big.bin";
    {
        std::ofstream out(path, std::ios::binary);
        const std::string block(1 << 20, 'x');
        for (int i = 0; i < 200; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    const auto from = reports.size();
    phone->sendFile(path, "big.bin", [](double) {}, [this](std::optional<std::uint32_t> id) {
        if (id) phone->disconnect(false);
    });
    ASSERT_TRUE(reports.waitForPrefix("state idle", from));
    ASSERT_TRUE(host->waitForLine("session with Test Phone ended", 10s));
    // The host logs the end after it has dropped the session's files.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(downloads())) left.push_back(entry.path().filename());
    EXPECT_TRUE(left.empty()) << left.front();
}

// The hidden partial files in the download folder.
std::vector<std::filesystem::path> partialFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(folder, error); !error && it != std::filesystem::directory_iterator();
         it.increment(error)) {
        if (it->path().filename().string().starts_with(".velmora-")) found.push_back(it->path());
    }
    return found;
}

// A host killed while it receives a file, and while it saves a pairing,
// leaves a hidden partial file and a temporary file in the store; the next
// host removes both as it starts, yet never the partial file that another
// running host (here the test, holding its lock) writes into the same folder.
TEST_F(HostAndPhone, whatAKilledHostLeftIsGoneAfterTheNextStart) {
    pair();
    session(ClientRoute::direct(hostEndpoint()), "connected(lan)", "lan");
    const auto path = home.path / "big.bin";
    std::ofstream(path).close();
    std::filesystem::resize_file(path, 200 << 20);
    phone->sendFile(path, "big.bin", [](double) {}, [](std::optional<std::uint32_t>) {});
    // Once the host has written some of it, the phone stops sending, so the
    // host is killed in the middle of the file however fast the disk is.
    ASSERT_TRUE(waitUntil([&] {
        const auto parts = partialFiles(downloads());
        std::error_code gone;
        return !parts.empty() && std::filesystem::file_size(parts.front(), gone) > 0 && !gone;
    }, 30s));
    std::mutex mutex;
    std::condition_variable resumed;
    bool resume = false;
    queue->async([&] {
        std::unique_lock lock(mutex);
        resumed.wait(lock, [&] { return resume; });
    });
    host->signal(SIGKILL);
    host->wait(10s);
    {
        std::lock_guard lock(mutex);
        resume = true;
    }
    resumed.notify_all();
    queue->sync([this] { phone.reset(); });
    const auto killedHosts = partialFiles(downloads());
    ASSERT_EQ(killedHosts.size(), 1u);

    const auto runningHosts = downloads() / ".velmora-00112233445566ff.part";
    std::ofstream(runningHosts) << "being written";
    const int writer = ::open(runningHosts.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
    const auto killedSave = home.path / "store" / ".paired-devices.json.tmp-Ab12Cd";
    std::ofstream(killedSave) << "{\"secret\":";

    start(moreEnvironment());
    const auto said = [&](const std::string& line) {
        const auto& seen = host->linesSeen();
        return std::find(seen.begin(), seen.end(), line) != seen.end() || host->waitForLine(line, 60s) == line;
    };
    EXPECT_TRUE(said("[host] Temporary files a stopped host left in " + (home.path / "store").string() +
                     ": 1 removed."));
    EXPECT_TRUE(said("[host] Unfinished downloads a stopped host left in " + downloads().string() + ": 1 removed."));
    EXPECT_FALSE(std::filesystem::exists(killedSave));
    EXPECT_EQ(partialFiles(downloads()), std::vector<std::filesystem::path>{runningHosts});
    ::close(writer);
}

struct HostAndPhoneOnDisplay : HostAndPhone {
    std::unique_ptr<XvfbDisplay> display;
    void SetUp() override {
        display = XvfbDisplay::start();
        VEL_REQUIRE_SERVICE(display != nullptr, "Xvfb did not start");
        VEL_REQUIRE_SERVICE(std::system("command -v xclip >/dev/null 2>&1") == 0, "xclip is not installed");
        start({{"DISPLAY", display->name()}});
    }
    std::string xclip(const std::string& arguments) {
        const auto out = home.path / "xclip.out";
        std::system(("timeout 10 xclip -display " + display->name() + " -selection clipboard " + arguments + " > " +
                     out.string() + " 2>/dev/null")
                        .c_str());
        std::ifstream in(out, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(HostAndPhoneOnDisplay, sharesTheClipboardWithAnotherApplication) {
    pair();
    auto info = wishes();
    info.clipboard = true;
    const auto from = reports.size();
    phone->connect(*paired, ClientRoute::direct(hostEndpoint()), info);
    ASSERT_TRUE(reports.waitForPrefix("round trip ", from));

    phone->sendClipboard("from the phone \u2713");
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::string pasted;
    while ((pasted = xclip("-o")) != "from the phone \u2713" && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(pasted, "from the phone \u2713");

    std::ofstream(home.path / "copied") << "copied in xclip";
    xclip("-i " + (home.path / "copied").string());
    EXPECT_TRUE(reports.waitForPrefix("clipboard copied in xclip", from));
    // Nothing of the phone's own text came back.
    EXPECT_EQ(reports.countPrefix("clipboard from the phone"), 0u);
    end(true);
}

}  // namespace

namespace {

// A host whose applications are private desktop entries: one marker program
// that writes the arguments it gets, one hidden from the menu.
struct HostWithApps : HostAndPhone {
    std::filesystem::path marker = home.path / "bin/marker";
    std::filesystem::path markerOut = home.path / "marker.out";

    bool dryRunInput() const override { return false; }
    std::map<std::string, std::string> moreEnvironment() const override {
        return {{"XDG_DATA_DIRS", (home.path / "system").string()}, {"LANG", "de_DE.UTF-8"},
                {"LC_ALL", ""}, {"LC_MESSAGES", ""}};
    }
    static void write(const std::filesystem::path& file, const std::string& text) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    void SetUp() override {
        write(marker, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + markerOut.string() +
                          ".tmp'\nmv '" + markerOut.string() + ".tmp' '" + markerOut.string() + "'\n");
        std::filesystem::permissions(marker, std::filesystem::perms::owner_all);
        write(home.path / "data/applications/tools/marker.desktop",
              "[Desktop Entry]\nType=Application\nName=Marker\nName[de]=Markierer\nIcon=marker\nExec=" +
                  marker.string() + " \"two words\" \"\\\\$HOME;touch x\" %U\n");
        write(home.path / "system/applications/quiet.desktop",
              "[Desktop Entry]\nType=Application\nName=Quiet\nNoDisplay=true\nExec=" + marker.string() + "\n");
        write(home.path / "system/icons/hicolor/index.theme",
              "[Icon Theme]\nDirectories=scalable/apps\n[scalable/apps]\nSize=128\nType=Scalable\n");
        write(home.path / "system/icons/hicolor/scalable/apps/marker.svg",
              R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="8" height="8" fill="red"/></svg>)");
        HostAndPhone::SetUp();
    }
};

TEST_F(HostWithApps, listsDrawsAndOpensTheDesktopsApplications) {
    pair();
    session(ClientRoute::direct(hostEndpoint()), "connected(lan)", "lan");

    phone->requestAppList();
    EXPECT_TRUE(reports.waitForPrefix("apps tools-marker=Markierer"));
    EXPECT_TRUE(host->waitForLine("sending 1 apps", 5s));

    phone->requestAppIcons({"quiet", "tools-marker", "../tools-marker"});
    EXPECT_TRUE(reports.waitForPrefix("icon tools-marker png"));

    // Nothing that is not a listed id runs anything.
    for (const auto* id : {"../x", "quiet", "/bin/sh", "marker"}) phone->openApp(id);
    EXPECT_TRUE(host->waitForLine("couldn't open marker: ", 5s));
    EXPECT_FALSE(std::filesystem::exists(markerOut));

    phone->openApp("tools-marker");
    EXPECT_TRUE(host->waitForLine("opening tools-marker from the phone", 5s));
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!std::filesystem::exists(markerOut) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    std::ifstream in(markerOut);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"two words", "$HOME;touch x"}));
    EXPECT_EQ(reports.countPrefix("icon "), 1u);
    end(true);
}

// A phone asks for the list and at once opens four ids that name nothing
// (hidden from the menu, a relative path, the entry's own path, no entry)
// and then the listed one: the listed one runs, once, and nothing else.
TEST_F(HostWithApps, aListedAppOpensBehindIdsThatNameNothing) {
    pair();
    session(ClientRoute::direct(hostEndpoint()), "connected(lan)", "lan");
    const auto entry = home.path / "data/applications/tools/marker.desktop";
    phone->requestAppList();
    for (const auto& id : {std::string("quiet"), std::string("../applications/tools/marker"), entry.string(),
                           std::string("no-such-app"), std::string("tools-marker")}) {
        phone->openApp(id);
    }
    EXPECT_TRUE(host->waitForLine("opening tools-marker from the phone", 30s));
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!std::filesystem::exists(markerOut) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(std::filesystem::exists(markerOut));
    // The host's lines come in its order: once this one is out, every
    // answer to the burst is.
    phone->openApp("last-word");
    ASSERT_TRUE(host->waitForLine("couldn't open last-word: ", 30s));
    std::size_t opening = 0, refused = 0;
    for (const auto& line : host->linesSeen()) {
        if (line.find("] opening ") != std::string::npos && line.ends_with(" from the phone")) ++opening;
        if (line.find(": No application of the menu has this id") != std::string::npos) ++refused;
    }
    EXPECT_EQ(opening, 1u);
    EXPECT_EQ(refused, 5u);
    end(true);
}

// The same desktop, with an icon that takes the host a good while to draw:
// a picture of some thousands of shapes.
struct HostWithASlowIcon : HostWithApps {
    void SetUp() override {
        HostWithApps::SetUp();
        std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="400">)";
        for (int i = 0; i < 1500; ++i) {
            svg += "<circle cx=\"" + std::to_string(i * 37 % 400) + "\" cy=\"" + std::to_string(i * 53 % 400) +
                   "\" r=\"" + std::to_string(20 + i % 60) + "\" fill=\"#" + std::to_string(100000 + i % 900000) +
                   "\" fill-opacity=\"0.5\" stroke=\"black\" stroke-width=\"3\"/>";
        }
        write(home.path / "system/icons/hicolor/scalable/apps/marker.svg", svg + "</svg>");
    }
};

// A phone that floods icon requests and leaves gets its list and icons in
// its next session without waiting for the icons of the one before.
TEST_F(HostWithASlowIcon, aSessionAfterAnIconFloodIsAnsweredWithoutWaitingForIt) {
    pair();
    session(ClientRoute::direct(hostEndpoint()), "connected(lan)", "lan");
    const std::vector<std::string> ids(500, "tools-marker");
    for (int i = 0; i < 300; ++i) phone->requestAppIcons(ids);
    end(false);
    EXPECT_TRUE(host->waitForLine("session with Test Phone ended", 10s));

    session(ClientRoute::direct(hostEndpoint()), "connected(lan)", "lan");
    const auto from = reports.size();
    const auto asked = std::chrono::steady_clock::now();
    phone->requestAppList();
    phone->requestAppIcons({"tools-marker"});
    // Far more than either takes; the flood's icons, drawn for nobody, would
    // hold them up for minutes.
    EXPECT_TRUE(reports.waitForPrefix("apps tools-marker=Markierer", from, 60s));
    EXPECT_TRUE(reports.waitForPrefix("icon tools-marker png", from, 60s));
    std::cout << "[ figure ] list and icon of the session after the flood in "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count() << " s" << std::endl;
    end(true);
}

}  // namespace
