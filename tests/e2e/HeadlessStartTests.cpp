#include "kit/base/AtomicFile.hpp"
#include "kit/protocol/pairing/HostIdentity.hpp"
#include "kit/protocol/secure/VelCrypto.hpp"
#include "tests/e2e/HostProcess.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/FileBytes.hpp"
#include "tests/support/FolderListing.hpp"
#include "tests/support/StandIns.hpp"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <regex>
#include <set>

using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

struct Ready {
    std::string name, tag, room;
};

// Starts the headless host on a fresh port with its store and settings in
// `home`, waits for its ready line, stops it with SIGTERM and checks the exit.
Ready startAndStop(const TempFolder& home) {
    ChildProcess host(VELMORA_HOST_BINARY,
                      {"--headless", "--store", (home.path / "store").string(), "--port", "0", "--relay",
                       "127.0.0.1:9", "--name", "Test Desk"},
                      privateHostEnvironment(home.path));
    const auto listening = host.waitForLine("LAN listener ready on port ", 10s);
    EXPECT_TRUE(listening.has_value()) << "no listener";
    const auto line = host.waitForLine("ready.", 10s);
    EXPECT_TRUE(line.has_value()) << "no ready line";
    Ready ready;
    if (line) {
        static const std::regex pattern(R"(^\[host\] Velmora Host '(.*)' ready\. LAN tag ([0-9a-f]{16}), room ([0-9a-f]{32})$)");
        std::smatch match;
        EXPECT_TRUE(std::regex_match(*line, match, pattern)) << *line;
        if (match.size() == 4) ready = {match[1], match[2], match[3]};
    }
    // Where phones connect, and whether mDNS publishes the host: this test
    // has no system bus, so no Avahi.
    const auto where = host.waitForLine(" (TCP port ", 10s);
    EXPECT_TRUE(where && (where->starts_with("[host] Phones on this network connect to ") ||
                          where->starts_with("[host] This computer has no network address besides loopback")))
        << where.value_or("none");
    // (Or "not published yet" on a machine too busy to hear Avahi's
    // absence within the ready lines' two seconds.)
    const auto mdns = host.waitForLine("mDNS: ", 10s);
    EXPECT_TRUE(mdns && mdns->starts_with("[host] mDNS: not published")) << mdns.value_or("none");
    const auto signalled = std::chrono::steady_clock::now();
    host.signal(SIGTERM);
    const auto status = host.wait(10s);
    const auto elapsed = std::chrono::steady_clock::now() - signalled;
    EXPECT_EQ(status, 0);
    EXPECT_GE(elapsed, 1300ms);
    EXPECT_LE(elapsed, 6s) << "the farewell, not the wait for a kill";
    const auto lines = host.drain(1s);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find(" ready. LAN tag ") != std::string::npos; }),
              1);
    return ready;
}

}  // namespace

TEST(HeadlessHost, printsOneReadyLineAndStopsCleanlyOnSigterm) {
    TempFolder home;
    const auto first = startAndStop(home);
    EXPECT_EQ(first.name, "Test Desk");
    const auto stored = vel::testing::fileBytes(home.path / "store" / "host-identity.json");
    ASSERT_TRUE(stored.has_value());
    const auto identity = vel::VelJSON::decode<vel::HostIdentity>(*stored);
    EXPECT_EQ(first.tag, vel::VelCrypto::lanTag(identity.hostID));
    EXPECT_EQ(first.room, vel::VelCrypto::roomID(identity.hostID));
    const auto second = startAndStop(home);
    EXPECT_EQ(second.tag, first.tag);
    EXPECT_EQ(second.room, first.room);
}

// A FIFO (whose open would wait for ever) or a file far too large in place
// of each stored file: the host starts all the same and names each; a FIFO
// stays where it is, a large file is kept aside unread.
TEST(HeadlessHost, startsWhateverStandsInPlaceOfItsStoredFiles) {
    for (const auto what : {StandIn::fifo, StandIn::hugeFile}) {
        TempFolder home;
        const auto store = home.path / "store";
        const auto config = home.path / "config" / "velmora-host";
        std::filesystem::create_directories(store);
        std::filesystem::create_directories(config);
        const std::vector<std::filesystem::path> files{store / "host-identity.json", store / "paired-devices.json",
                                                       config / "defaults.json"};
        for (const auto& file : files) placeStandIn(file, what);

        ChildProcess host(VELMORA_HOST_BINARY,
                          {"--headless", "--store", store.string(), "--port", "0", "--relay", "127.0.0.1:9"},
                          privateHostEnvironment(home.path));
        // Only a hang is timed here.
        EXPECT_TRUE(host.waitForLine(" ready. LAN tag ", 30s)) << describe(what);
        host.signal(SIGTERM);
        EXPECT_EQ(host.wait(30s), 0);
        std::string said;
        for (const auto& line : host.linesSeen()) said += line + "\n";
        for (const auto& file : files) {
            EXPECT_NE(said.find(problemAt(file, what)), std::string::npos)
                << file << " in\n" << said;
            if (what == StandIn::fifo) {
                EXPECT_TRUE(std::filesystem::is_fifo(file)) << file;
                continue;
            }
            // The large file went aside whole; a new small one may have taken its name.
            const auto kept = keptAsideCopies(file.parent_path(), file.stem().string());
            for (const auto& copy : kept) EXPECT_EQ(nodeAt(copy)->size, static_cast<off_t>(hugeFileSize));
            EXPECT_EQ(kept.size(), 1u) << file;
        }
    }
}

// A service, or a start under `env -i`, has no HOME: the settings go to the
// home the password database gives, never into the folder the host was
// started in. Root starts it as nobody, whose home (/nonexistent) cannot be
// made: the start then says that changes last only until the host stops.
TEST(HeadlessHost, aStartWithoutHomeWritesNothingInTheFolderItWasStartedIn) {
    constexpr uid_t nobody = 65534;
    const bool asNobody = ::geteuid() == 0;
    TempFolder temp;
    const auto scratch = temp.path / "scratch";
    const auto store = temp.path / "store";
    for (const auto& folder : {scratch, store}) {
        std::filesystem::create_directory(folder);
        ASSERT_TRUE(!asNobody || ::chown(folder.c_str(), nobody, nobody) == 0) << folder;
    }
    if (asNobody) std::filesystem::permissions(temp.path, std::filesystem::perms::owner_all |
                                                              std::filesystem::perms::others_exec);
    std::vector<std::string> command{"-i", "-C", scratch.string(), "PATH=/usr/bin:/bin"};
    if (asNobody) command.insert(command.end(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    command.insert(command.end(), {VELMORA_HOST_BINARY, "--headless", "--store", store.string(), "--port", "0",
                                   "--relay", "127.0.0.1:9", "--test-pattern", "--dry-run-input"});
    ChildProcess host("/usr/bin/env", command);
    ASSERT_TRUE(host.waitForLine(" ready. LAN tag ", 60s)) << "the host did not start";
    host.signal(SIGTERM);
    EXPECT_EQ(host.wait(30s), 0);
    EXPECT_EQ(folderListing(scratch), std::set<std::string>{});

    const passwd* user = ::getpwuid(nobody);
    if (!asNobody || !user || !user->pw_dir || std::filesystem::exists(user->pw_dir)) return;
    const auto& seen = host.linesSeen();
    const auto said = "[host] Couldn't create the folder " + std::string(user->pw_dir) +
                      ": Permission denied; settings changed now last only until the host stops. Let this user read "
                      "and write it, or move it away.";
    EXPECT_TRUE(std::find(seen.begin(), seen.end(), said) != seen.end()) << "not said at start: " << said;
}

// A settings save cut off by a kill leaves its temporary file behind; the
// next start removes it.
TEST(HeadlessHost, aStartRemovesWhatASettingsSaveCutOffByAKillLeft) {
    TempFolder home;
    const auto settings = home.path / "config" / "velmora-host";
    std::filesystem::create_directories(settings);
    const auto killedSave = settings / ".defaults.json.tmp-Ab12Cd";
    std::ofstream(killedSave) << "{\"shareAudio\":";
    ChildProcess host(VELMORA_HOST_BINARY,
                      {"--headless", "--store", (home.path / "store").string(), "--port", "0", "--relay",
                       "127.0.0.1:9"},
                      privateHostEnvironment(home.path));
    EXPECT_TRUE(host.waitForLine(
        "[host] Temporary files a stopped settings save left in " + settings.string() + ": 1 removed.", 60s));
    EXPECT_FALSE(std::filesystem::exists(killedSave));
}

// A stored hostID the host would never make names no host of its own: ""
// would be every such host's room and tag, a path-like one is unsafe, and
// one of 100,000 characters too large for a phone to keep. The host keeps
// the file aside, says so at start and goes on under a new identity.
TEST(HeadlessHost, keepsAsideAStoredIdentityWhoseIDItWouldNeverMake) {
    for (const std::string& id : {std::string(), std::string("../x\ny"), std::string(100'000, 'a')}) {
        const auto shown = id.substr(0, 10);
        TempFolder home;
        const auto store = home.path / "store";
        std::filesystem::create_directories(store);
        const auto document = vel::VelJSON::encode(vel::HostIdentity{id, "Test Desk"});
        std::ofstream(store / "host-identity.json", std::ios::binary)
            .write(reinterpret_cast<const char*>(document.data()), static_cast<std::streamsize>(document.size()));

        ChildProcess host(VELMORA_HOST_BINARY,
                          {"--headless", "--store", store.string(), "--port", "0", "--relay", "127.0.0.1:9"},
                          privateHostEnvironment(home.path));
        const auto said = host.waitForLine("Kept the damaged \"host-identity\" aside", 30s);
        ASSERT_TRUE(said) << shown;
        const auto ready = host.waitForLine(" ready. LAN tag ", 30s);
        ASSERT_TRUE(ready) << shown;
        host.signal(SIGTERM);
        EXPECT_EQ(host.wait(30s), 0);

        const auto stored = fileBytes(store / "host-identity.json");
        ASSERT_TRUE(stored) << shown;
        const auto identity = vel::VelJSON::decode<vel::HostIdentity>(*stored);
        EXPECT_TRUE(vel::VelCrypto::isID(identity.hostID)) << shown;
        EXPECT_NE(ready->find(" LAN tag " + vel::VelCrypto::lanTag(identity.hostID) + ", room " +
                              vel::VelCrypto::roomID(identity.hostID)),
                  std::string::npos)
            << *ready;
        const auto kept = keptAsideCopies(store, "host-identity");
        ASSERT_EQ(kept.size(), 1u) << shown;
        EXPECT_EQ(fileBytes(kept[0]), document) << shown;
        EXPECT_EQ(*said, "[host] Kept the damaged \"host-identity\" aside as \"" + kept[0].stem().string() +
                             "\" (its hostID is not of the form this computer makes); it reads as missing from now on")
            << shown;
    }
}

// What tells a refusal from a start is what the program does, not how soon:
// a refusal ends with nothing on standard output, a host that started says
// so there. A sanitizer build on a busy machine takes seconds to get that
// far; the half minute only bounds a hang.
TEST(HeadlessHost, helpPrintsTheUsageAndBadArgumentsEndWithStatusTwo) {
    TempFolder home;
    ChildProcess help(VELMORA_HOST_BINARY, {"--port", "1", "-h"}, privateHostEnvironment(home.path));
    EXPECT_EQ(help.readLine(30s),
              "usage: VelmoraHost [--headless] [--port N] [--relay HOST:PORT] [--name NAME] [--store DIR] "
              "[--test-pattern] [--dry-run-input] [--auto-approve]");
    EXPECT_EQ(help.wait(30s), 0);
    for (std::vector<std::string> bad :
         {std::vector<std::string>{"--hepl"}, {"--headless", "--port", "abc"}, {"--headless", "--port", "70000"},
          {"--headless", "--store"}, {"--headless", "--name", ""}, {"--headless", "--fake-asleep", "-3"},
          {"--headless", "--menu-preview"}, {"--headless", "--cover-grace", "1e12"},
          {"--headless", "--downloads", "/proc/version"}}) {
        ChildProcess refused(VELMORA_HOST_BINARY, bad, privateHostEnvironment(home.path));
        const auto said = refused.readLine(30s);
        EXPECT_FALSE(said) << bad.back() << " started a host: " << said.value_or("");
        if (said) continue;  // it runs on; killed with the object
        EXPECT_EQ(refused.wait(30s), 2) << bad.back();
    }
}

TEST(HeadlessHost, aSecondHostOnTheSamePortSaysWhyAndEndsWhileTheFirstServes) {
    TempFolder homeA, homeB;
    ChildProcess first(VELMORA_HOST_BINARY, {"--headless", "--store", (homeA.path / "store").string(), "--port", "0"},
                       privateHostEnvironment(homeA.path));
    const auto port = listenerPort(first);
    ASSERT_TRUE(port);
    ChildProcess second(VELMORA_HOST_BINARY,
                        {"--headless", "--store", (homeB.path / "store").string(), "--port", std::to_string(*port)},
                        privateHostEnvironment(homeB.path));
    const auto said = second.waitForLine("Couldn't listen on port", 10s);
    ASSERT_TRUE(said);
    EXPECT_EQ(*said, "[host] Couldn't listen on port " + std::to_string(*port) +
                         ": Address already in use. Is another Velmora Host running? --port chooses another port.");
    EXPECT_EQ(second.wait(10s), 1);
    // Never "ready": no phone could reach it.
    for (const auto& line : second.drain(1s)) EXPECT_EQ(line.find("ready."), std::string::npos) << line;
    for (const auto& line : second.linesSeen()) EXPECT_EQ(line.find(" ready. "), std::string::npos) << line;
    // The first still answers connections.
    EXPECT_FALSE(first.wait(0ms).has_value());
    EXPECT_TRUE(acceptsConnections(*port));
}

TEST(HeadlessHost, automaticApprovalIsAnnouncedAtStart) {
    TempFolder home;
    ChildProcess host(VELMORA_HOST_BINARY,
                      {"--headless", "--auto-approve", "--store", (home.path / "store").string(), "--port", "0"},
                      privateHostEnvironment(home.path));
    EXPECT_TRUE(host.waitForLine("any phone on the local network can pair", 10s));
}

TEST(HeadlessHost, aSecondHostOnTheSameStoreSaysItIsInUseAndEnds) {
    TempFolder home;
    const auto store = (home.path / "store").string();
    ChildProcess first(VELMORA_HOST_BINARY, {"--headless", "--store", store, "--port", "0"},
                       privateHostEnvironment(home.path));
    ASSERT_TRUE(listenerPort(first));
    // Its complaint goes to standard error; the shell hands it to the test.
    ChildProcess second("/bin/sh", {"-c", "exec \"$0\" --headless --store \"$1\" --port 0 2>&1", VELMORA_HOST_BINARY, store},
                        privateHostEnvironment(home.path));
    const auto said = second.waitForLine("is in use", 10s);
    ASSERT_TRUE(said);
    EXPECT_EQ(*said, "Velmora Host: the store " + store +
                         " is in use by another Velmora Host; stop that one, or give this one --store DIR.");
    EXPECT_EQ(second.wait(10s), 1);
    EXPECT_FALSE(first.wait(0ms).has_value());
    first.signal(SIGTERM);
    EXPECT_EQ(first.wait(10s), 0);
}
