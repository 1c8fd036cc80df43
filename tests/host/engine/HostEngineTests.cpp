/*
 * Runs a whole HostEngine on fakes and a hand-driven queue to check its settings, identity,
 * start-up log, lock action and required services. The usual path is to make the engine from an
 * EngineFixture, call settle() so that queued work runs, then compare what was published, stored,
 * logged or handed to a fake. A setting has three copies that must agree: the published state, the
 * defaults file and engineSettings(), which lags until the engine queue has run. Engines made in
 * turn from one fixture share its defaults file, which is how values are shown to survive a
 * restart.
 */
#include "tests/host/engine/EngineFixture.hpp"
#include "tests/support/LogLines.hpp"

#include "kit/base/AtomicFile.hpp"
#include "kit/base/Log.hpp"
#include "kit/protocol/secure/VelCrypto.hpp"
#include "platform/input/DryRunInjector.hpp"
#include "tests/support/FileBytes.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vel;
using namespace vel::testing;

namespace {

// Has to run before the engine is made, because stored settings are read while it is constructed.
// Mode 0600 lets only the owner read and write the file.
void writeDefaults(const EngineFixture& f, const std::string& json) {
    createPrivateFolder(f.defaultsFile().parent_path());
    replaceFileAtomically(f.defaultsFile(), bytesOf(json), 0600);
}

// Gathers the published fields into the type engineSettings() returns, so one comparison covers
// them all. The braces fill EngineSettings by position, and all fields but the first are bools:
// two swapped here would still compile and compare the wrong settings.
EngineSettings publishedSettings(const HostEngine& e) {
    return {e.state.get().relayAddress, e.state.get().remoteAccess,      e.state.get().shareAudio, e.state.get().shareClipboard,
            e.state.get().lockScreenOnPhone, e.state.get().coverScreen, e.state.get().keepAwake,  e.state.get().reachAnywhere};
}

}  // namespace

TEST(HostEngineSettings, valuesAtConstruction) {
    struct Case {
        const char* name;
        std::string defaults;  // empty: no file
        HostConfig config;
        std::function<void(EngineSettings&)> expect;  // applied to the first-run values
    };
    HostConfig relay;
    relay.relayOverride = RelayEndpoint{"relay.example", 7001};
    HostConfig headless;
    headless.headless = true;
    // Both switches are set on purpose: headless alone gives up a stored cover, so this config
    // shows that the dry run still turns it on, even over a stored false.
    HostConfig dryCover;
    dryCover.headless = true;
    dryCover.coverDryRun = true;
    HostConfig mapPort;
    mapPort.mapPort = true;
    // The keep-awake rows fix which key wins: keepAwakeOn if present, then keepAwakeMode, then
    // keepAwake. With mode "always" and keepAwake false the result is therefore true, because the
    // mode is found first.
    const Case cases[] = {
        {"first run", "", {}, [](auto&) {}},
        {"stored values",
         R"({"relayAddress":"mine:1","remoteAccess":false,"shareAudio":false,"shareClipboard":false,
             "lockScreenOnPhone":false,"coverScreen":true,"keepAwakeOn":false,"reachAnywhere":true})",
         {},
         [](auto& s) {
             s = {"mine:1", false, false, false, false, true, false, true};
         }},
        {"relay override wins", R"({"relayAddress":"mine:1","remoteAccess":false})", relay,
         [](auto& s) { s.relayAddress = "relay.example:7001"; }},
        {"headless has no cover", R"({"coverScreen":true})", headless, [](auto&) {}},
        {"cover dry run forces the cover", R"({"coverScreen":false})", dryCover, [](auto& s) { s.coverScreen = true; }},
        {"map port forces mapping", R"({"reachAnywhere":false})", mapPort, [](auto& s) { s.reachAnywhere = true; }},
        {"values of another kind are absent", R"({"coverScreen":"yes","shareAudio":0,"relayAddress":5})", {},
         [](auto&) {}},
        {"old keep-awake mode never", R"({"keepAwakeMode":"never"})", {}, [](auto& s) { s.keepAwake = false; }},
        {"old keep-awake mode other", R"({"keepAwakeMode":"always","keepAwake":false})", {}, [](auto&) {}},
        {"oldest keep-awake key", R"({"keepAwake":false})", {}, [](auto& s) { s.keepAwake = false; }},
        {"new key decides", R"({"keepAwakeOn":true,"keepAwakeMode":"never"})", {}, [](auto&) {}},
        {"damaged file", "{", {}, [](auto&) {}},
    };
    for (const auto& c : cases) {
        EngineFixture f;
        if (!c.defaults.empty()) writeDefaults(f, c.defaults);
        // Taken before the engine exists, so a write made during construction, or by the work it
        // queued, shows as a difference below.
        const auto before = fileBytes(f.defaultsFile());
        auto engine = f.make(c.config);
        f.settle();
        EngineSettings expected{"", true, true, true, true, false, true, false};
        c.expect(expected);
        EXPECT_EQ(publishedSettings(*engine), expected) << c.name;
        EXPECT_EQ(engine->engineSettings(), expected) << c.name;
        // Construction writes nothing back, not even values forced by the command line.
        if (std::string(c.name) != "damaged file") {
            EXPECT_EQ(fileBytes(f.defaultsFile()), before) << c.name;
        }
    }
}

// A value of the wrong kind falls back to the default, and the start says
// which key was ignored and why, once.
TEST(HostEngineSettings, aValueOfAnotherKindIsSaidAtStartWithItsKey) {
    EngineFixture f;
    writeDefaults(f, R"({"shareAudio":"yes","keepAwakeOn":1,"relayAddress":"mine:1"})");
    LogLines log;
    auto engine = f.make();
    f.settle();
    EXPECT_TRUE(engine->engineSettings().shareAudio);
    const auto ignored = "The setting \"";
    const auto where = "\" in " + f.defaultsFile().string() + " is ignored: it holds ";
    // One line for each of the two wrong kinds; relayAddress holds text as it should and adds
    // none. Counting after settle() also catches a key that is reported twice.
    EXPECT_EQ(log.countContaining(ignored), 2u);
    EXPECT_TRUE(log.contains(ignored + std::string("shareAudio") + where + "text where true or false belongs"));
    EXPECT_TRUE(log.contains(ignored + std::string("keepAwakeOn") + where + "a number where true or false belongs"));
}

TEST(HostEngineSettings, everyAssignmentWritesNotifiesAndReachesTheEngineQueue) {
    EngineFixture f;
    auto engine = f.make();
    f.settle();
    int notified = 0;
    // Subscribing does not call back with the current state: the count stays 0 until the first
    // set(), which makes it 1.
    auto subscription = engine->state.subscribe([&](const EngineState&) { ++notified; });

    engine->set(settings::shareAudio, true);  // unchanged value: still written and announced
    EXPECT_EQ(notified, 1);
    // A fresh UserDefaults reads the file itself, and the queue has not run since set(), so the
    // value must be on disk by the time set() returns.
    EXPECT_EQ(UserDefaults(f.defaultsFile()).boolean("shareAudio"), true);

    engine->set(settings::shareAudio, false);
    engine->set(settings::coverScreen, true);
    engine->set(settings::relayAddress, "own.relay:7700");
    engine->set(settings::reachAnywhere, true);
    engine->set(settings::remoteAccess, false);
    engine->set(settings::shareClipboard, false);
    engine->set(settings::lockScreenOnPhone, false);
    // The engine queue sees the new values only once its hop has run.
    EXPECT_TRUE(engine->engineSettings().shareAudio);
    f.settle();
    const EngineSettings expected{"own.relay:7700", false, false, false, false, true, true, true};
    EXPECT_EQ(engine->engineSettings(), expected);
    EXPECT_EQ(publishedSettings(*engine), expected);

    UserDefaults stored(f.defaultsFile());
    EXPECT_EQ(stored.text("relayAddress"), "own.relay:7700");
    EXPECT_EQ(stored.boolean("remoteAccess"), false);
    EXPECT_EQ(stored.boolean("coverScreen"), true);
    EXPECT_EQ(stored.boolean("reachAnywhere"), true);
    EXPECT_EQ(stored.boolean("shareClipboard"), false);
    EXPECT_EQ(stored.boolean("lockScreenOnPhone"), false);
}

// The windows' own settings take the same road: stored beside the engine's
// (no change drops another), read back at the next start.
TEST(HostEngineSettings, theWindowsSettingsAreKeptBesideTheEnginesAndReadBack) {
    EngineFixture f;
    {
        auto engine = f.make();
        f.settle();
        EXPECT_TRUE(engine->state.get().showInMenuBar);
        EXPECT_FALSE(engine->state.get().showInDock);
        EXPECT_EQ(engine->state.get().windowFrame, "");
        // Window and engine settings are set in turn, so each kind is written to a file that
        // already holds the other. A write that stored only its own group would lose a value
        // checked after the restart.
        engine->set(settings::showInMenuBar, false);
        engine->set(settings::keepAwake, false);
        engine->set(settings::windowFrame, "AdnQywADAAA=");
        engine->set(settings::shareAudio, false);
        f.settle();
        EXPECT_FALSE(engine->state.get().showInMenuBar);
        EXPECT_FALSE(engine->engineSettings().keepAwake);
    }
    // The first engine ended with its scope, so what this one publishes can come only from the
    // file.
    auto again = f.make();
    f.settle();
    EXPECT_FALSE(again->state.get().showInMenuBar);
    EXPECT_EQ(again->state.get().windowFrame, "AdnQywADAAA=");
    EXPECT_FALSE(again->state.get().keepAwake);
    EXPECT_FALSE(again->state.get().shareAudio);
}

// Nothing here calls settle(): the hold has to change inside start() and set() themselves, not on
// a later run of the queue.
TEST(HostEngineSettings, keepAwakeSwitchesTheSleepHoldAtOnce) {
    EngineFixture f;
    auto engine = f.make();
    // The three assertions exist from construction, each with its own reason text, and are held or
    // released later. The fake's changes list gets an entry per switch, true for held and false
    // for released.
    const auto& sleep = f.assertions->at(PowerAssertion::Kind::preventIdleSystemSleep);
    EXPECT_EQ(sleep->reason, "Velmora: keep this computer reachable from the phone");
    EXPECT_EQ(f.assertions->at(PowerAssertion::Kind::preventIdleDisplaySleep)->reason, "Velmora session");
    EXPECT_EQ(f.assertions->at(PowerAssertion::Kind::preventSystemSleep)->reason, "Velmora session with the lid closed");
    EXPECT_TRUE(sleep->changes.empty());  // nothing is held before start
    engine->start();
    EXPECT_EQ(sleep->changes, std::vector<bool>{true});
    engine->set(settings::keepAwake, false);
    EXPECT_EQ(sleep->changes, (std::vector<bool>{true, false}));
    EXPECT_EQ(UserDefaults(f.defaultsFile()).boolean("keepAwakeOn"), false);
}

// The host name comes from nameOverride if given, else from the machine's name, else it is
// "Computer". The ID depends on none of these and stays the same for each engine made on this
// fixture.
TEST(HostEngine, identityNameAndItsStability) {
    EngineFixture f;
    f.machineName = std::nullopt;
    std::string hostID;
    {
        auto engine = f.make();
        EXPECT_EQ(engine->identity().hostName, "Computer");
        EXPECT_EQ(engine->identity().hostID.size(), 32u);
        hostID = engine->identity().hostID;
    }
    f.machineName = "Desk";
    EXPECT_EQ(f.make()->identity().hostName, "Desk");
    HostConfig named;
    named.nameOverride = "Studio";
    auto engine = f.make(named);
    EXPECT_EQ(engine->identity().hostName, "Studio");
    EXPECT_EQ(engine->identity().hostID, hostID);
}

// "ready" follows the listener: once it listens and mDNS has settled (or
// a moment has passed), never when it cannot listen.
TEST(HostEngine, saysReadyOnceItListensWithWherePhonesConnectAndMdns) {
    const auto readyBlock = [](const HostEngine& engine, const std::string& mdns) {
        const auto& id = engine.identity();
        return std::vector<std::string>{
            "Velmora Host 'Test Mac' ready. LAN tag " + VelCrypto::lanTag(id.hostID) + ", room " +
                VelCrypto::roomID(id.hostID),
            "Phones on this network connect to 192.168.1.20:7701 (TCP port 7701 must be open to them; a firewall may "
            "block it).",
            mdns};
    };
    // The three lines from `first` on.
    const auto after = [](const std::vector<std::string>& lines, const std::string& first) {
        const auto at = std::find(lines.begin(), lines.end(), first);
        // Stops at the end of the log: with two lines left it returns two, and when the first line
        // is missing, at equals end and the result is empty. Either way the comparison with a
        // three-line block fails without reading past the end.
        return std::vector<std::string>(at, at + std::min<std::ptrdiff_t>(3, lines.end() - at));
    };
    {
        EngineFixture f;
        LogLines log;
        auto engine = f.make();
        engine->start();
        f.settle();
        const auto block = readyBlock(*engine, "mDNS: published as 'Test Mac'; phones on this network find this "
                                               "computer by itself.");
        const auto lines = log.lines();
        const auto listening = std::find(lines.begin(), lines.end(), "LAN listener ready on port 7701");
        // A missing listener line makes this fail, as end is not before any position. A missing
        // ready line would pass here, and the next check catches it.
        EXPECT_LT(listening, std::find(lines.begin(), lines.end(), block[0]));
        EXPECT_EQ(after(lines, block[0]), block);
    }
    {
        EngineFixture f;
        // A daemon that is not running counts as settled, so the ready lines come without the
        // clock being moved.
        f.mdns->setDaemonRunning(false);
        LogLines log;
        auto engine = f.make();
        engine->start();
        f.settle();
        const auto block = readyBlock(*engine, "mDNS: not published (no Avahi daemon is running); phones need the address "
                                               "above. Avahi publishes it; start it with: sudo systemctl enable --now "
                                               "avahi-daemon");
        EXPECT_EQ(after(log.lines(), block[0]), block);
    }
    {
        // Avahi still probing the name: the ready lines wait two seconds,
        // then say so; the publication gets its own line when it comes.
        EngineFixture f;
        LogLines log;
        // Filled in when the engine calls makeAdvertiser and used later to let the publication
        // come at a chosen moment. It is declared before the engine, so the factory's reference to
        // it stays valid.
        std::function<void()> publish;
        auto services = f.services();
        services.makeAdvertiser = [&publish](Queue& queue, Advertiser::StatusHandler onStatus) {
            struct Probing final : Advertiser {
                AdvertiserStatusReporter reporter;
                Probing(Queue& q, StatusHandler h) : reporter(q, std::move(h)) {}
                void start(const BonjourService& service, std::uint16_t) override {
                    reporter.report({AdvertiserStatus::State::registering, service.name, {}});
                }
                void stop() override {}
                AdvertiserStatus status() const override { return reporter.status(); }
            };
            auto advertiser = std::make_unique<Probing>(queue, std::move(onStatus));
            // Points into the advertiser, which the engine owns after the return. Moving the
            // unique_ptr leaves the object where it is, so publish() works as long as the engine
            // keeps its advertiser.
            publish = [reporter = &advertiser->reporter] {
                reporter->report({AdvertiserStatus::State::advertising, "Test Mac", {}});
            };
            return advertiser;
        };
        auto engine = HostEngine::create({}, std::move(services));
        engine->start();
        f.settle();
        EXPECT_EQ(log.countContaining(" ready. "), 0u);
        f.queue->advance(seconds(2));
        f.settle();
        const auto block = readyBlock(*engine, "mDNS: not published yet (Avahi is still registering 'Test Mac').");
        EXPECT_EQ(after(log.lines(), block[0]), block);
        ASSERT_TRUE(publish);
        publish();
        f.settle();
        EXPECT_EQ(log.lines().back(), "mDNS: published as 'Test Mac'; phones on this network find this computer by itself.");
        // Still one: a late publication must not repeat the ready block.
        EXPECT_EQ(log.countContaining(" ready. "), 1u);
    }
    {
        // A port another program holds: no phone can reach this host, and
        // it never says it is ready, however long it runs.
        EngineFixture f;
        f.lan->failWith = std::make_error_code(std::errc::address_in_use);
        LogLines log;
        auto engine = f.make();
        engine->start();
        f.settle();
        // Far past the two-second wait for mDNS, whose end must not release the ready lines when
        // there is no listener.
        f.queue->advance(seconds(60));
        f.settle();
        EXPECT_EQ(log.countContaining(" ready. "), 0u);
        EXPECT_TRUE(log.contains("LAN listener failed: Address already in use"));
    }
}

TEST(HostEngine, lockMacUsesTheSessionLockOrPrintsTheChordInDryRun) {
    {
        EngineFixture f;
        auto engine = f.make();
        f.queue->async([&] { engine->lockMac(); });
        f.settle();
        EXPECT_EQ(f.screen->locks, 1);
        EXPECT_TRUE(f.input->events.empty());
    }
    EngineFixture f;
    HostConfig dry;
    dry.dryRunInput = true;
    auto engine = f.make(dry);
    f.queue->async([&] { engine->lockMac(); });
    f.settle();
    EXPECT_EQ(f.screen->locks, 0);
    // Three keys go down in order and come up in reverse, so the last one pressed, 12, is down
    // only while the other two are held.
    const std::vector<InputEvent> chord{InputEvent::Key{59, true},  InputEvent::Key{55, true},
                                        InputEvent::Key{12, true},  InputEvent::Key{12, false},
                                        InputEvent::Key{55, false}, InputEvent::Key{59, false}};
    EXPECT_EQ(f.input->events, chord);
}

TEST(DryRunInjector, printsEachEventAndPointerPlacement) {
    DryRunInjector injector;
    EXPECT_EQ(injector.targetBounds(), (Rect{0, 0, 1440, 900}));
    ::testing::internal::CaptureStdout();
    injector.post(InputEvent::Key{12, true});
    // The newline is printed as a backslash and an n, which keeps each event on one line of
    // output.
    injector.post(InputEvent::Text{"a\nb"});
    injector.placePointer({0, 0, 100, 50}, std::nullopt);
    const auto out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "input: key(code: 12, down: true)\ninput: text(\"a\\nb\")\ninput: pointer to (0, 0, 100, 50)\n");
    // The two post() calls count; the pointer placement is printed but not counted.
    EXPECT_EQ(injector.postedCount(), 2);
}

TEST(OperationChain, runsOperationsOneAtATimeInOrder) {
    auto queue = std::make_shared<ManualQueue>();
    auto chain = std::make_shared<OperationChain>(queue);
    std::vector<std::string> steps;
    // Keeps the first operation open after its function has returned: the chain goes on when done
    // is called, not when the function returns.
    OperationChain::Done finishFirst;
    queue->async([&] {
        chain->run([&](OperationChain::Done done) {
            steps.push_back("first started");
            finishFirst = done;
        });
        chain->run([&](OperationChain::Done done) {
            steps.push_back("second started");
            done();
            done();  // a second call must not start anything twice
        });
        chain->run([&](OperationChain::Done done) {
            steps.push_back("third started");
            done();
        });
    });
    queue->runUntilIdle();
    EXPECT_EQ(steps, std::vector<std::string>{"first started"});
    finishFirst();
    queue->runUntilIdle();
    EXPECT_EQ(steps, (std::vector<std::string>{"first started", "second started", "third started"}));
    EXPECT_TRUE(chain->isIdle());
}

TEST(HostEngineServices, aBackEndLeftUnsetIsRefusedByName) {
    struct Case {
        const char* name;
        std::function<void(HostEngine::Services&)> unset;
    };
    // Desktops and UserActivity sit in backEnds by type and are cleared by adding a null. The
    // template keyword there is needed because s is auto&, which makes add a dependent name.
    const Case cases[] = {
        {"storeQueue", [](auto& s) { s.storeQueue = nullptr; }},
        {"filesQueue", [](auto& s) { s.filesQueue = nullptr; }},
        {"media", [](auto& s) { s.media = nullptr; }},
        {"makeVideoEncoder", [](auto& s) { s.makeVideoEncoder = nullptr; }},
        {"pointerLocation", [](auto& s) { s.pointerLocation = nullptr; }},
        {"isLocalAddress", [](auto& s) { s.isLocalAddress = nullptr; }},
        {"injector", [](auto& s) { s.injector = nullptr; }},
        {"inputSources", [](auto& s) { s.inputSources = nullptr; }},
        {"desktops", [](auto& s) { s.backEnds.template add<Desktops>(nullptr); }},
        {"userActivity", [](auto& s) { s.backEnds.template add<UserActivity>(nullptr); }},
    };
    for (const auto& c : cases) {
        EngineFixture f;
        auto services = f.services();
        c.unset(services);
        try {
            HostEngine::create({}, std::move(services));
            ADD_FAILURE() << c.name << " was taken as set";
        } catch (const MissingServiceError& error) {
            // The name is looked for with its quotes, so a longer service name that merely
            // contains it does not match. An exception of another type is not caught here and
            // fails the test.
            EXPECT_NE(error.description().find(std::string("'") + c.name + "'"), std::string::npos) << c.name;
        }
    }
}
