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
#include "host/engine/status/HostStatusSources.hpp"
#include "host/engine/status/MediaKeys.hpp"
#include "host/engine/status/StatusBuilder.hpp"
#include "host/engine/status/StatusPart.hpp"
#include "host/engine/status/WidgetCommands.hpp"
#include "host/engine/streaming/StreamingSession.hpp"
#include "host/engine/streaming/VideoPart.hpp"
#include "kit/base/Log.hpp"
#include "kit/keyboard/KeyChord.hpp"
#include "kit/keyboard/MacKeyCode.hpp"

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
    auto& frontApps = parts.add(std::make_shared<FrontAppReports>(std::move(services.frontApp), streamingPhone));
    board.add([&frontApps](SessionFacts& f) { f.frontApp = frontApps.current(); });

    const auto& makeHold = services.makePowerAssertion;
    parts.add(std::make_shared<KeepAwake>(makeHold(PowerAssertion::Kind::preventIdleSystemSleep,
                                                   "Velmora: keep this computer reachable from the phone")));
    auto displayHold = makeHold(PowerAssertion::Kind::preventIdleDisplaySleep, "Velmora session");
    auto& displays = parts.add(std::make_shared<DisplayList>(queue, services.displayModes));

    // The picture's pipeline first: the parts below follow what it shows.
    StreamingSession::Services media;
    media.media = services.media;
    media.makeVideoEncoder = services.makeVideoEncoder;
    media.pointerLocation = services.pointerLocation;
    media.screenRecordingGranted = services.screenRecordingGranted;
    media.displayHold = std::move(displayHold);
    StreamingSession::Hooks mediaHooks;
    mediaHooks.listDisplays = [&displays] { return displays.list(); };
    mediaHooks.shareAudio = [facts] { return facts().settings.shareAudio; };
    // A start that succeeds clears what an earlier failure said.
    mediaHooks.started =
        toEngine(weak, [](HostEngine& x) { x.publishLater([](EngineState& shown) { shown.lastError.reset(); }); });
    mediaHooks.encoderFailed = toEngine(weak, [](HostEngine& x, const std::string& text) {
        x.log(text);
        x.publishLater([text](EngineState& shown) { shown.lastError = text; });
    });
    mediaHooks.gaveUp = [failed = mediaHooks.encoderFailed, weak](const std::string& text) {
        failed(text);
        if (auto held = weak.lock()) tellHostInfo(*held);
    };
    mediaHooks.stoppedByItself = mediaHooks.encoderFailed;
    mediaHooks.encoderChanged = toEngine(weak, [](HostEngine& x) {
        tellHostInfo(x);
        x.parts_.get<HostDescription>().publishSummary();
    });
    // Filled in below, once the input and the notices exist.
    auto wake = std::make_shared<std::function<void(double)>>();
    auto notice = std::make_shared<std::function<void()>>();
    mediaHooks.declareUserActivity = [wake](double interval) { (*wake)(interval); };
    mediaHooks.sendMacNotice = [notice] { (*notice)(); };
    auto& picture = parts.add(StreamingSession::make(queue, config, std::move(media), std::move(mediaHooks)));
    board.add([&picture](SessionFacts& f) {
        f.pictureRunning = picture.isRunning();
        f.shownDisplay = picture.displayID();
        f.wakingUp = picture.wakingUp();
    });
    // Starts (again) the picture for the streaming phone on reshaped displays.
    const auto reshaped = toEngine(weak, [&picture](HostEngine& x, const ClientInfo& info) {
        picture.startMedia(info, true, 0);
        tellHostInfo(x);
    });

    DisplayShaping::Hooks shaping;
    shaping.displayToShare = [&picture](const ClientInfo& info) { return picture.displayToShare(info); };
    shaping.mainDisplay = [&displays] { return displays.mainDisplay(); };
    shaping.awakeDisplayCount = [machine] { return machine->awakeDisplays(std::nullopt).size(); };
    shaping.listedDisplayCount = [&displays] { return displays.list().size(); };
    shaping.streamingInfo = [facts] {
        const auto now = facts();
        if (!now.pictureRunning || !now.streaming) return std::optional<ClientInfo>();
        return now.request;
    };
    shaping.reshaped = reshaped;
    shaping.log = engineLog;
    auto& displayShaping = parts.add(DisplayShaping::make(queue, services.displayModes, services.displayRestoreFile,
                                                          config.testPattern, std::move(shaping)));
    auto& phoneShape = parts.add(std::make_shared<PhoneShapeFact>());
    board.add([&phoneShape](SessionFacts& f) { f.reshapedForPhone = phoneShape.reshaped; });

    MacNotices::Hooks notices;
    notices.send = [weak](const MacNotice& sent) {
        auto held = weak.lock();
        return held && sendToStreaming(*held, MessageType::macNotice, VelJSON::encode(sent));
    };
    notices.streaming = [facts] { return facts().streaming; };
    notices.wakingUp = [facts] { return facts().wakingUp; };
    notices.onBattery = [machine] { return machine->isOnBattery(); };
    auto& macNotices = parts.add(std::make_shared<MacNotices>(queue, std::move(notices)));
    *notice = [&macNotices] { macNotices.send(); };

    LidWatch::Hooks lid;
    lid.streaming = [facts] { return facts().streamingWithRequest(); };
    lid.noticeChanged = [&macNotices](bool dark) { macNotices.setLid(dark); };
    lid.wantsPhoneShape = [facts, &displayShaping] { return displayShaping.wantsPhoneShape(*facts().request); };
    lid.phoneShaped = [&displayShaping] { return displayShaping.phoneShaped(); };
    lid.applyShape = [facts, &displayShaping] { return displayShaping.apply(*facts().request); };
    lid.reshaped = [facts, reshaped] { reshaped(*facts().request); };
    lid.log = engineLog;
    parts.add(std::make_shared<LidWatch>(
        queue, makeHold(PowerAssertion::Kind::preventSystemSleep, "Velmora session with the lid closed"), *machine,
        !config.testPattern && !config.headless, std::move(lid)));

    InputHandler::Hooks input;
    input.shownDisplay = [source = services.media] { return source->displayBounds(); };
    input.needsWaking = [facts, &displays] { return facts().locked || displays.mainDisplayAsleep(); };
    input.canPost = [dryRun = config.dryRunInput, granted = services.accessibilityGranted] {
        return dryRun || granted();
    };
    // What the phone can cause with every message is rationed like the
    // engine's own "input ignored" lines; the summary is rationed already.
    input.log = toEngine(weak, [](HostEngine& x, const std::string& line) {
        if (line.starts_with("input ignored")) {
            x.logLimited("input ignored", line);
        } else {
            x.log(line);
        }
    });
    input.publishSummary = toEngine(weak, [](HostEngine& x, const std::string& summary) {
        x.publishLater([summary](EngineState& shown) { shown.inputSummary = summary; });
    });
    auto& inputHandler = parts.add(
        std::make_shared<InputHandler>(queue, *injector, services.backEnds.find<UserActivity>(), std::move(input)));
    *wake = [&inputHandler](double interval) { inputHandler.declareUserActivity(interval); };
    parts.add(std::make_shared<PointerPlacement>(queue, *injector, displays, config.testPattern));
    auto& cursorShapes = parts.add(std::make_shared<CursorShapeReports>(
        main, services.backEnds.find<CursorShapeWatcher>(), toEngine(weak, [](HostEngine& x, CursorShape shape) {
            x.enqueue([shape = std::move(shape)](HostEngine& y) {
                sendToStreaming(y, MessageType::cursorShape, shape.encoded());
            });
        })));
    auto& layouts = parts.add(std::make_shared<KeyboardLayoutReports>(
        main, services.inputSources, toEngine(weak, [](HostEngine& x, const MacKeyboardInfo& layout) {
            x.enqueue([json = VelJSON::encode(layout)](HostEngine& y) {
                sendToStreaming(y, MessageType::keyboardLayout, json);
            });
        })));
    parts.add(std::make_shared<InputSourceSelection>(queue, main, services.inputSources));

    ClipboardSync::Hooks clipboard;
    clipboard.localChange = toEngine(weak, [](HostEngine& x, const std::string& text) {
        x.enqueue([text](HostEngine& y) { sendToStreaming(y, MessageType::clipboard, bytesOf(text)); });
    });
    // Copy is Control+C on this platform; the printing injector shows the
    // chord the phone asked for.
    clipboard.pressCopy = [injector, dryRun = config.dryRunInput] {
        if (dryRun) {
            Log::engine("would copy (dry run)");
            for (const auto& event : keyChord({MacKeyCode::command}, MacKeyCode::c)) injector->post(event);
            return;
        }
        for (const auto& event : keyChord({MacKeyCode::control}, MacKeyCode::c)) injector->post(event);
    };
    clipboard.copied = [](PhoneLink& phone, const std::optional<std::string>& text) {
        phone.send(MessageType::clipboard, text ? bytesOf(*text) : Bytes{});
    };
    clipboard.log = engineLog;
    auto& clipboardSync = parts.add(ClipboardSync::make(queue, main, services.clipboard, std::move(clipboard)));

    FileReceiver::Hooks files;
    files.log = engineLog;
    files.saved = toEngine(weak, [](HostEngine& x, const std::string& name) {
        x.publishLater([name](EngineState& shown) { shown.lastReceivedFile = name; });
    });
    parts.add(std::make_shared<FileReceiver>(queue, services.filesQueue,
                                             DownloadsFolder::current(config.downloadsDirectory), std::move(files)));

    SpacesReports::Hooks spaces;
    spaces.streaming = streamingPhone;
    spaces.log = engineLog;
    auto& spacesReports = parts.add(std::make_shared<SpacesReports>(queue, services.backEnds.find<Desktops>(),
                                                                    config.dryRunInput, std::move(spaces)));

    AppRequests::Hooks apps;
    apps.streaming = streamingPhone;
    apps.log = engineLog;
    apps.stills = [source = services.media](std::int64_t pixels, std::function<void(std::vector<DisplayStill>)> done) {
        source->displayPreviews(pixels, std::move(done));
    };
    parts.add(
        AppRequests::make(queue, services.appsQueue, services.installedApps, config.dryRunInput, std::move(apps)));

    ScreenLockReports::Hooks lock;
    lock.streaming = [facts] { return facts().streamingWithRequest(); };
    lock.unlockedWhileStreaming = [injector, facts, &picture] {
        // Keys and buttons that were down while locked are let go before
        // the picture comes back.
        injector->post(InputEvent(InputEvent::ReleaseAll{}));
        const auto now = facts();
        if (now.pictureRunning) {
            picture.requestKeyframe();
        } else if (now.streamingWithRequest()) {
            picture.startMedia(*now.request, false, 0);
        }
    };
    lock.wakeDisplay = [injector, &inputHandler] {
        inputHandler.declareUserActivity(0);
        // A pointer nudge there and back lights the display and leaves the
        // pointer where it was.
        injector->post(InputEvent(InputEvent::MoveBy{1, 0}));
        injector->post(InputEvent(InputEvent::MoveBy{-1, 0}));
    };
    lock.displayAsleep = [machine] { return machine->mainDisplayAsleep(); };
    lock.tellPhone = toEngine(weak, [&picture](HostEngine& x, bool showLockScreen) {
        picture.setShowsLockScreen(showLockScreen);
        tellHostInfo(x);
    });
    lock.lockScreenOnPhone = [facts] { return facts().settings.lockScreenOnPhone; };
    lock.log = engineLog;
    auto& lockReports = parts.add(std::make_shared<ScreenLockReports>(queue, std::move(lock)));
    board.add([&lockReports](SessionFacts& f) {
        f.locked = lockReports.screenLocked();
        f.lockShownToPhone = lockReports.lockReportedToPhone();
    });

    parts.add(std::make_shared<PromptWatch>(main, services.promptOnScreen, parts.shared<MacNotices>()));
    parts.add(std::make_shared<MediaKeys>(main, services.statusProbes, toEngine(weak, [](HostEngine& x, MediaKey key) {
                                              // Without a player to ask, the key goes to the desktop as if pressed here.
                                              x.enqueue([key](HostEngine& y) {
                                                  y.log(
                                                      "no media player to send the key to: pressing it on the desktop");
                                                  auto& injector = y.parts_.get<InputInjecting>();
                                                  injector.post(InputEvent(InputEvent::Media{key, true}));
                                                  injector.post(InputEvent(InputEvent::Media{key, false}));
                                              });
                                          })));

    auto& statusBuilder = parts.add(std::make_shared<StatusBuilder>(
        queue, main, services.statusWorkers, services.statusProbes, link, e.identity().hostName,
        std::make_shared<HostStatusSources>(*machine, spacesReports, parts.shared<ClipboardSync>(), services.media,
                                            services.installedApps)));
    parts.add(std::make_shared<WidgetCommands>(
        queue, main,
        WidgetCommands::Parts{parts.get<MacLock>(), statusBuilder, spacesReports, parts.get<ClipboardSync>(),
                              inputHandler, parts.shared<MediaKeys>()},
        config.dryRunInput, link));

    ScreenCover::Hooks cover;
    cover.enabled = [facts] { return facts().settings.coverScreen; };
    cover.inOrder = [&picture](CoverController::Operation operation) { picture.runInOrder(std::move(operation)); };
    cover.lockMac = toEngine(weak, [](HostEngine& x, std::function<void(bool)> done) { x.lockMac(std::move(done)); });
    cover.log = engineLog;
    cover.stateChanged = toEngine(weak, [](HostEngine& x, bool covered, std::optional<Date> usedAt) {
        x.publishLater([covered, usedAt](EngineState& shown) {
            shown.screenCovered = covered;
            shown.localInputAt = usedAt;
        });
    });
    cover.makeParts = services.makeCoverParts;
    parts.add(std::make_shared<ScreenCover>(queue, main, services.media,
                                            CoverController::Options{config.coverDryRun, config.coverGrace, 15},
                                            std::move(cover)));

    // Made against the display server as it is now, like the X-facing
    // parts above.
    DisplayFollow::Hooks follow;
    // Each part ends its own watch; what the user and a streaming phone are
    // told follows the permissions as they are now. The picture's capture
    // stops by itself and says so to the phone.
    follow.lost = toEngine(weak, [](HostEngine& x) { x.onMain([](HostEngine& m) { m.refreshPermissions(); }); });
    follow.back = [weak, injector, clipboard = services.clipboard, &frontApps, &spacesReports,
                   sources = services.inputSources, facts, &picture, &clipboardSync, &cursorShapes, &layouts] {
        injector->reconnect();
        clipboard->reconnect();
        frontApps.reconnect();
        spacesReports.reconnect();
        // The keyboard's sources and the permissions live on the main queue;
        // the phone hears of the new server once they are current.
        auto held = weak.lock();
        if (!held) return;
        held->onMain([sources, facts, &picture, &clipboardSync, &cursorShapes, &layouts](HostEngine& m) {
            sources->reconnect();
            m.refreshPermissions();
            m.enqueue([facts, &picture, &clipboardSync, &cursorShapes, &layouts](HostEngine& x) {
                // A streaming phone's picture, pointer and keyboard on the
                // server that came back.
                const auto now = facts();
                if (!now.streamingWithRequest()) return;
                const auto& info = *now.request;
                tellHostInfo(x);
                if (now.settings.shareClipboard && info.clipboard) {
                    clipboardSync.start();
                } else {
                    clipboardSync.stop();
                }
                picture.resume(info);
                // The pointer's picture and the keyboard's layout, read from the new server.
                x.onMain([&cursorShapes, &layouts](HostEngine&) {
                    cursorShapes.start();
                    layouts.start();
                });
            });
        });
    };
    follow.moved = [weak, facts, &picture] {
        const auto now = facts();
        if (!now.streamingWithRequest()) return;
        picture.followDisplays(*now.request);
        if (auto held = weak.lock()) tellHostInfo(*held);
    };
    parts.add(DisplayFollow::make(queue, services.displaySession, std::move(follow)));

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
    auto& away = parts.add(std::make_shared<AwayReach>(
        std::move(reachServices), AwayReach::Options{e.identity(), config.testPattern, config.headless}, link));

    parts.add(std::make_shared<HostDescription>(
        HostDescription::Services{e.identity().hostName, config.testPattern, config.dryRunInput,
                                  services.screenRecordingGranted, services.accessibilityGranted,
                                  services.localIPv4Address},
        HostDescription::Described{picture, displays, displayShaping, away, *machine}, link));
    // As a phone starts: asked of the back ends now, never remembered, so a
    // display that came (or went) since the last look shows in what the
    // user sees; and the user hears when the phone cannot type or click here.
    link.events().on<events::PhoneStarting>([weak](const events::PhoneStarting& starting) {
        auto held = weak.lock();
        if (!held) return;
        auto& x = *held;
        x.onMain([](HostEngine& m) { m.refreshPermissions(); });
        if (!x.config_.headless && !x.config_.dryRunInput && !x.services_.accessibilityGranted() &&
            x.services_.accessibilityNotifications) {
            x.onMain([name = starting.request.deviceName](HostEngine& m) {
                m.services_.accessibilityNotifications->post(name);
            });
        }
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
    list.push_back(std::make_unique<HostInfoPart>(parts.get<HostDescription>(), parts.get<FrontAppReports>(),
                                                  *engine.link_));
    list.push_back(std::make_unique<SpacesPart>(parts.get<SpacesReports>()));
    list.push_back(std::make_unique<PointerPart>(
        parts.get<PointerPlacement>(), [&picture](const ClientInfo& info) { return picture.displayToShare(info); }));
    list.push_back(std::make_unique<NoticesPart>(parts.get<MacNotices>()));
    list.push_back(std::make_unique<InputPart>(parts.get<InputHandler>(), parts.get<InputInjecting>(),
                                               [machine] { return machine->mainDisplayAsleep(); }));
    const auto logLimited =
        toEngine(weak, [](HostEngine& x, std::string_view kind, const std::string& line) { x.logLimited(kind, line); });
    VideoPart::Hooks video;
    video.displaySwitched = toEngine(weak, [&spaces = parts.get<SpacesReports>()](HostEngine& x) {
        tellHostInfo(x);
        spaces.report();
    });
    video.logLimited = logLimited;
    list.push_back(std::make_unique<VideoPart>(picture, parts.get<DisplayShaping>(), parts.get<PointerPlacement>(),
                                               std::move(video)));
    list.push_back(std::make_unique<ClipboardPart>(parts.get<ClipboardSync>()));
    list.push_back(std::make_unique<LockPart>(parts.get<ScreenLockReports>()));
    const auto main = engine.services_.main;
    list.push_back(std::make_unique<MainQueuePart<CursorShapeReports>>(
        main, parts.shared<CursorShapeReports>(), [](CursorShapeReports& c) { c.start(); },
        [](CursorShapeReports& c) { c.stop(); }));
    list.push_back(std::make_unique<MainQueuePart<KeyboardLayoutReports>>(
        main, parts.shared<KeyboardLayoutReports>(), [](KeyboardLayoutReports& k) { k.start(); }, nullptr));
    // A step later than the watchers above, as the prompt is told to the
    // phone once its picture is on its way.
    list.push_back(std::make_unique<MainQueuePart<PromptWatch>>(
        main, parts.shared<PromptWatch>(), [](PromptWatch& p) { p.set(true); }, [](PromptWatch& p) { p.set(false); }));
    list.push_back(std::make_unique<LidPart>(parts.get<LidWatch>()));
    list.push_back(std::make_unique<KeyboardPart>(parts.get<InputSourceSelection>()));
    list.push_back(std::make_unique<AppsPart>(parts.get<AppRequests>()));
    list.push_back(std::make_unique<FilesPart>(parts.get<FileReceiver>()));
    list.push_back(std::make_unique<StatusPart>(engine.services_.queue, parts.shared<StatusBuilder>(), *engine.link_));
    return list;
}

}  // namespace vel
