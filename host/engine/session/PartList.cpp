#include "host/engine/session/PartList.hpp"

#include "host/engine/apps/AppRequests.hpp"
#include "host/engine/apps/FrontAppReports.hpp"
#include "host/engine/apps/AppsPart.hpp"
#include "host/engine/clipboard/ClipboardPart.hpp"
#include "host/engine/clipboard/ClipboardSync.hpp"
#include "host/engine/cover/CoverPart.hpp"
#include "host/engine/cover/ScreenCover.hpp"
#include "host/engine/cursor/CursorShapeReports.hpp"
#include "host/engine/displays/DisplayFollow.hpp"
#include "host/engine/displays/DisplayList.hpp"
#include "host/engine/displays/DisplayShaping.hpp"
#include "host/engine/displays/DisplaysPart.hpp"
#include "host/engine/files/DownloadsFolder.hpp"
#include "host/engine/files/FileReceiver.hpp"
#include "host/engine/files/FilesPart.hpp"
#include "host/engine/HostEngine.hpp"
#include "host/engine/HostEngineLink.hpp"
#include "host/engine/input/InputHandler.hpp"
#include "host/engine/input/InputPart.hpp"
#include "host/engine/input/PointerPlacement.hpp"
#include "host/engine/keyboard/InputSourceSelection.hpp"
#include "host/engine/keyboard/KeyboardLayoutReports.hpp"
#include "host/engine/keyboard/KeyboardPart.hpp"
#include "host/engine/lock/AccessibilityNotifications.hpp"
#include "host/engine/lock/LockPart.hpp"
#include "host/engine/lock/MacLock.hpp"
#include "host/engine/lock/MacNotices.hpp"
#include "host/engine/lock/PromptWatch.hpp"
#include "host/engine/lock/ScreenLockReports.hpp"
#include "host/engine/power/KeepAwake.hpp"
#include "host/engine/power/LidPart.hpp"
#include "host/engine/power/LidWatch.hpp"
#include "host/engine/reach/AwayReach.hpp"
#include "host/engine/session/HostEvents.hpp"
#include "host/engine/session/MainQueuePart.hpp"
#include "host/engine/spaces/SpacesPart.hpp"
#include "host/engine/spaces/SpacesReports.hpp"
#include "host/engine/status/HostDescription.hpp"
#include "host/engine/status/HostInfoPart.hpp"
#include "host/engine/status/MediaKeys.hpp"
#include "host/engine/status/StatusBuilder.hpp"
#include "host/engine/status/StatusPart.hpp"
#include "host/engine/status/WidgetCommands.hpp"
#include "host/engine/streaming/PictureFollow.hpp"
#include "host/engine/streaming/StreamingSession.hpp"
#include "host/engine/streaming/VideoPart.hpp"
#include "kit/base/Log.hpp"

namespace vel {

namespace {

// An event a part reports to the engine, run while the engine still exists
// (every part's calls come on the engine queue, where the engine outlives
// them; the weak hold covers work left after it went).
template <typename Work>
auto toEngine(std::weak_ptr<HostEngine> weak, Work work) {
    return [weak = std::move(weak), work = std::move(work)](auto&&... arguments) {
        if (auto engine = weak.lock()) work(*engine, std::forward<decltype(arguments)>(arguments)...);
    };
}

void engineLog(const std::string& line) { Log::engine(line); }

// Sends to the streaming phone, when one streams.
bool sendToStreaming(const HostEngine& engine, MessageType type, ByteSpan payload) {
    const auto& phone = engine.streaming();
    if (!phone) return false;
    phone->channel->sendOnQueue(type, payload);
    return true;
}

// The streaming phone, if any, hears the host's description again.
void tellHostInfo(const HostEngine& engine) { engine.parts().get<HostDescription>().tellStreaming(); }

}  // namespace

// The parts below take these as found, so a missing one must stop the
// engine being built at all.
void PartList::requireBackEnds(const BackEnds& backEnds) {
    const auto require = [](bool present, const char* name) {
        if (!present) throw MissingServiceError(name);
    };
    require(backEnds.find<Desktops>() != nullptr, "desktops");
    require(backEnds.find<UserActivity>() != nullptr, "userActivity");
}

void PartList::makeHostParts(HostEngine& engine, HostParts& parts, HostEngineLink& link) {
    auto& board = link.board();
    auto& e = engine;
    std::weak_ptr<HostEngine> weak = e.weak_from_this();
    const auto& config = e.config_;
    auto& services = e.services_;
    const auto queue = e.services_.queue;
    const auto main = e.services_.main;
    // The facts as they stand, for a capability that reads them.
    const auto facts = [weak] {
        auto held = weak.lock();
        return held ? held->link_->facts() : SessionFacts{};
    };
    // Back ends that many parts below drive, held by their interface's type.
    auto* injector = &parts.add(std::shared_ptr<InputInjecting>(std::move(services.injector)));
    auto* machine = &parts.add(std::shared_ptr<MachineState>(std::move(services.machine)));
    parts.add(std::make_shared<MacLock>(std::move(services.screenLock), *injector, config.dryRunInput));
    // The streaming phone, when one streams.
    const auto streamingPhone = [weak]() -> HostSession* {
        auto held = weak.lock();
        return held ? held->streaming().get() : nullptr;
    };
    // Any thread: changes what the user interface shows, on the main queue.
    const auto publishLater = [weak](std::function<void(EngineState&)> change) {
        if (auto held = weak.lock()) held->publishLater(std::move(change));
    };
    auto& frontApps = parts.add(std::make_shared<FrontAppReports>(std::move(services.frontApp), link));

    const auto& makeHold = services.makePowerAssertion;
    parts.add(std::make_shared<KeepAwake>(makeHold(PowerAssertion::Kind::preventIdleSystemSleep,
                                                   "Velmora: keep this computer reachable from the phone")));
    auto displayHold = makeHold(PowerAssertion::Kind::preventIdleDisplaySleep, "Velmora session");
    auto& displays = parts.add(std::make_shared<DisplayList>(queue, services.displayModes));
    board.add([&displays](SessionFacts& f) { f.mainDisplayAsleep = displays.mainDisplayAsleep(); });

    // The picture's pipeline first: the parts below follow what it shows.
    StreamingSession::Services media;
    media.media = services.media;
    media.makeVideoEncoder = services.makeVideoEncoder;
    media.pointerLocation = services.pointerLocation;
    media.screenRecordingGranted = services.screenRecordingGranted;
    media.displayHold = std::move(displayHold);
    auto& picture = parts.add(StreamingSession::make(queue, config, std::move(media), displays, link));
    board.add([&picture](SessionFacts& f) {
        f.pictureRunning = picture.isRunning();
        f.shownDisplay = picture.displayID();
        f.wakingUp = picture.wakingUp();
    });

    auto& displayShaping = parts.add(DisplayShaping::make(queue, services.displayModes, services.displayRestoreFile,
                                                          config.testPattern, {displays, *machine, picture}, link));
    auto& phoneShape = parts.add(std::make_shared<PhoneShapeFact>());
    board.add([&phoneShape](SessionFacts& f) { f.reshapedForPhone = phoneShape.reshaped; });

    auto& macNotices = parts.add(std::make_shared<MacNotices>(queue, *machine, link));

    parts.add(std::make_shared<LidWatch>(
        queue, makeHold(PowerAssertion::Kind::preventSystemSleep, "Velmora session with the lid closed"), *machine,
        displayShaping, link, !config.testPattern && !config.headless));

    auto& inputHandler = parts.add(std::make_shared<InputHandler>(queue, *injector, services.backEnds.find<UserActivity>(),
                                                                  services.media, services.accessibilityGranted,
                                                                  config.dryRunInput, link));
    parts.add(std::make_shared<PointerPlacement>(queue, *injector, displays, config.testPattern));
    auto& cursorShapes = parts.add(
        CursorShapeReports::make(main, services.backEnds.find<CursorShapeWatcher>(), link));
    auto& layouts = parts.add(KeyboardLayoutReports::make(main, services.inputSources, link));
    parts.add(std::make_shared<InputSourceSelection>(queue, main, services.inputSources, link));

    auto& clipboardSync = parts.add(
        ClipboardSync::make(queue, main, services.clipboard, *injector, config.dryRunInput, link));

    parts.add(std::make_shared<FileReceiver>(queue, services.filesQueue,
                                             DownloadsFolder::current(config.downloadsDirectory), link));

    auto& spacesReports = parts.add(std::make_shared<SpacesReports>(queue, services.backEnds.find<Desktops>(),
                                                                    config.dryRunInput, link));

    parts.add(AppRequests::make(queue, services.appsQueue, services.installedApps, services.media,
                                config.dryRunInput, link));

    // Followers of the lock whose owners do not hear these events themselves
    // yet: the picture comes back after an unlock, and shows the lock screen
    // or not before the phone hears the host's description; a grant that
    // changed reaches the phone's description.
    link.events().on<events::ScreenUnlocked>([facts, &picture] {
        const auto now = facts();
        if (now.pictureRunning) {
            picture.requestKeyframe();
        } else if (now.streamingWithRequest()) {
            picture.startMedia(*now.request, false, 0);
        }
    });
    link.events().on<events::LockShownChanged>([weak, &picture](const events::LockShownChanged& lock) {
        picture.setShowsLockScreen(lock.shown);
        if (auto held = weak.lock()) tellHostInfo(*held);
    });
    link.events().on<events::HostInfoChanged>([weak] {
        if (auto held = weak.lock()) tellHostInfo(*held);
    });
    auto& lockReports = parts.add(std::make_shared<ScreenLockReports>(queue, *injector, *machine, link));
    board.add([&lockReports](SessionFacts& f) {
        f.locked = lockReports.screenLocked();
        f.lockShownToPhone = lockReports.lockReportedToPhone();
    });

    parts.add(std::make_shared<PromptWatch>(main, services.promptOnScreen, parts.shared<MacNotices>()));
    parts.add(std::make_shared<MediaKeys>(main, queue, services.statusProbes, parts.shared<InputInjecting>()));

    StatusBuilder::Hooks status;
    status.engineFacts = [weak, facts, machine, &frontApps] {
        StatusBuilder::EngineFacts found;
        auto held = weak.lock();
        if (!held) return found;
        const auto now = facts();
        found.hostName = held->identity().hostName;
        found.locked = now.locked || now.lockShownToPhone;
        found.displayAsleep = machine->mainDisplayAsleep();
        found.frontApp = frontApps.current();
        // All displays at once have no picture of their own: the main one stands in.
        if (now.streaming && now.shownDisplay && *now.shownDisplay != DisplayDescriptor::allDisplays) {
            found.statusDisplay = now.shownDisplay;
        }
        return found;
    };
    status.readSpaces = [&spacesReports](std::function<void(std::optional<MacSpaces>)> done) {
        spacesReports.read(std::move(done));
    };
    status.mainFacts = [weak] {
        StatusBuilder::MainFacts found;
        if (auto held = weak.lock()) {
            const auto shown = held->state.get();
            found.keepAwake = shown.keepAwake;
            found.shareClipboard = shown.shareClipboard;
        }
        return found;
    };
    status.icons = [apps = services.installedApps](const std::vector<std::string>& ids) {
        std::map<std::string, Bytes> icons;
        for (const auto& id : ids) {
            if (auto png = apps->iconPNG(id, StatusBuilder::iconSide)) icons.emplace(id, std::move(*png));
        }
        return icons;
    };
    status.readClipboard = [sync = parts.shared<ClipboardSync>()](
                               bool whole, std::function<void(std::optional<std::string>)> done) {
        sync->readForStatus(whole, std::move(done));
    };
    status.previews = [source = services.media](std::int64_t pixels,
                                                std::function<void(std::vector<DisplayStill>)> done) {
        source->displayPreviews(pixels, std::move(done));
    };
    auto& statusBuilder = parts.add(
        std::make_shared<StatusBuilder>(queue, main, services.statusWorkers, services.statusProbes, std::move(status)));
    WidgetCommands::Hooks widgets;
    widgets.setKeepAwake = toEngine(weak, [](HostEngine& x, bool on) { x.set(settings::keepAwake, on); });
    parts.add(std::make_shared<WidgetCommands>(
        queue, main,
        WidgetCommands::Parts{parts.get<MacLock>(), statusBuilder, spacesReports, parts.get<ClipboardSync>(),
                              inputHandler, parts.shared<MediaKeys>()},
        config.dryRunInput, std::move(widgets)));

    parts.add(std::make_shared<ScreenCover>(queue, main, services.media,
                                            CoverController::Options{config.coverDryRun, config.coverGrace, 15},
                                            services.makeCoverParts, picture, parts.get<MacLock>(), link));

    // Made against the display server as it is now, like the X-facing
    // parts above.
    parts.add(DisplayFollow::make(queue, main, services.displaySession, link));
    // Until each part follows the display server itself: each ends its own
    // watch; what the user and a streaming phone are told follows the
    // permissions as they are now. The picture's capture stops by itself
    // and says so to the phone.
    link.events().on<events::DisplayServerLost>([weak] {
        if (auto held = weak.lock()) held->onMain([](HostEngine& m) { m.refreshPermissions(); });
    });
    link.events().on<events::DisplayServerBack>([weak, injector, clipboard = services.clipboard, &frontApps,
                                                 &spacesReports, sources = services.inputSources] {
        injector->reconnect();
        clipboard->reconnect();
        frontApps.reconnect();
        spacesReports.reconnect();
        // The keyboard's sources and the permissions live on the main queue;
        // the phone hears of the new server once they are current.
        auto held = weak.lock();
        if (!held) return;
        held->onMain([sources](HostEngine& m) {
            sources->reconnect();
            m.refreshPermissions();
        });
    });
    // A streaming phone's clipboard on the server that came back.
    link.events().on<events::DisplayServerReady>([weak, facts, &clipboardSync] {
        const auto now = facts();
        auto held = weak.lock();
        if (!held || !now.streamingWithRequest()) return;
        tellHostInfo(*held);
        if (now.settings.shareClipboard && now.request->clipboard) {
            clipboardSync.start();
        } else {
            clipboardSync.stop();
        }
    });

    AwayReach::Services reachServices{queue,
                                      main,
                                      services.defaults,
                                      *services.relayConnector,
                                      services.probeRelay,
                                      services.portMapperQueue,
                                      services.portMapperNetwork,
                                      services.makePathMonitor,
                                      services.cloud,
                                      services.cloudQueue,
                                      services.awayNotifications};
    AwayReach::Hooks reach;
    reach.settings = [facts] { return facts().settings; };
    reach.listenerPort = [weak] {
        auto held = weak.lock();
        return held ? held->listenerPort() : std::uint16_t(0);
    };
    reach.incoming = toEngine(weak, [](HostEngine& x, std::shared_ptr<FramedConnection> connection) {
        x.accept(std::move(connection), PathKind::relay);
    });
    reach.publish = publishLater;
    reach.hostInfoChanged = toEngine(weak, [](HostEngine& x) { tellHostInfo(x); });
    auto& away = parts.add(std::make_shared<AwayReach>(std::move(reachServices),
                                                       AwayReach::Options{e.identity(), config.testPattern, config.headless},
                                                       std::move(reach)));

    HostDescription::Hooks description;
    description.facts = facts;
    description.streaming = streamingPhone;
    description.publish = publishLater;
    parts.add(std::make_shared<HostDescription>(
        HostDescription::Services{e.identity().hostName, config.testPattern, config.dryRunInput,
                                  services.screenRecordingGranted, services.accessibilityGranted,
                                  services.localIPv4Address},
        HostDescription::Described{picture, displays, displayShaping, away, *machine}, std::move(description)));
    // Until the description hears these itself.
    link.events().on<events::HostInfoChanged>([weak] {
        if (auto held = weak.lock()) tellHostInfo(*held);
    });
    link.events().on<events::EncoderChanged>([weak] {
        auto held = weak.lock();
        if (!held) return;
        tellHostInfo(*held);
        held->parts_.get<HostDescription>().publishSummary();
    });
    // Until the spaces hear this themselves.
    link.events().on<events::DisplaySwitched>([&spacesReports] { spacesReports.report(); });

    // Last: on a server that came back, the phone hears the host again
    // before its picture resumes.
    parts.add(std::make_shared<PictureFollow>(picture, link));
    // Until the pointer's picture and the keyboard's layout follow the
    // server themselves: read from the new server.
    link.events().on<events::DisplayServerReady>([weak, facts, &cursorShapes, &layouts] {
        auto held = weak.lock();
        if (!held || !facts().streamingWithRequest()) return;
        held->onMain([&cursorShapes, &layouts](HostEngine&) {
            cursorShapes.start();
            layouts.start();
        });
    });
}

SessionParts PartList::makeSessionParts(HostEngine& engine, const HostParts& parts) {
    std::weak_ptr<HostEngine> weak = engine.weak_from_this();
    auto& picture = parts.get<StreamingSession>();
    auto* machine = &parts.get<MachineState>();
    SessionParts list;
    list.push_back(std::make_unique<CoverPart>(parts.get<ScreenCover>()));
    list.push_back(std::make_unique<DisplaysPart>(parts.get<DisplayShaping>(), parts.get<PhoneShapeFact>()));
    // What the host is and can do, as the phone starts.
    list.push_back(std::make_unique<HostInfoPart>(
        parts.get<HostDescription>(), parts.get<FrontAppReports>(),
        toEngine(weak, [](HostEngine& x, const ClientInfo& request) {
            // Asked of the back ends now, never remembered: a display that
            // came (or went) since the last look shows in what the user sees.
            x.onMain([](HostEngine& m) { m.refreshPermissions(); });
            if (!x.config_.headless && !x.config_.dryRunInput && !x.services_.accessibilityGranted() &&
                x.services_.accessibilityNotifications) {
                x.onMain([name = request.deviceName](HostEngine& m) {
                    m.services_.accessibilityNotifications->post(name);
                });
            }
        })));
    list.push_back(std::make_unique<SpacesPart>(parts.get<SpacesReports>()));
    list.push_back(std::make_unique<PointerPart>(parts.get<PointerPlacement>(), picture));
    list.push_back(std::make_unique<NoticesPart>(parts.get<MacNotices>()));
    list.push_back(std::make_unique<InputPart>(parts.get<InputHandler>(), parts.get<InputInjecting>(), *machine));
    const auto logLimited =
        toEngine(weak, [](HostEngine& x, std::string_view kind, const std::string& line) { x.logLimited(kind, line); });
    list.push_back(std::make_unique<VideoPart>(picture, parts.get<DisplayShaping>(), parts.get<PointerPlacement>(),
                                               *engine.link_));
    list.push_back(std::make_unique<ClipboardPart>(parts.get<ClipboardSync>()));
    list.push_back(std::make_unique<LockPart>(parts.get<ScreenLockReports>()));
    const auto main = engine.services_.main;
    list.push_back(std::make_unique<MainQueuePart<CursorShapeReports>>(
        main, parts.shared<CursorShapeReports>(), &CursorShapeReports::start, &CursorShapeReports::stop));
    list.push_back(std::make_unique<MainQueuePart<KeyboardLayoutReports>>(main, parts.shared<KeyboardLayoutReports>(),
                                                                          &KeyboardLayoutReports::start));
    // A step later than the watchers above, as the prompt is told to the
    // phone once its picture is on its way.
    list.push_back(std::make_unique<MainQueuePart<PromptWatch>>(main, parts.shared<PromptWatch>(), &PromptWatch::set));
    list.push_back(std::make_unique<LidPart>(parts.get<LidWatch>()));
    list.push_back(std::make_unique<KeyboardPart>(parts.get<InputSourceSelection>()));
    list.push_back(std::make_unique<AppsPart>(parts.get<AppRequests>()));
    list.push_back(std::make_unique<FilesPart>(parts.get<FileReceiver>()));
    list.push_back(std::make_unique<StatusPart>(
        engine.services_.queue, parts.shared<StatusBuilder>(), logLimited));
    return list;
}

}  // namespace vel
