/*
 * Builds the host's long-lived objects into HostParts once, then wraps those same objects in a
 * fresh list of session parts for each phone. An object made early is handed to the constructors
 * of later ones, so the order of the add calls is a dependency order. State that one object owns
 * and others read goes over the link's facts board, through small functions registered right after
 * their owner is made. makeSessionParts looks the objects up by type, so it needs makeHostParts to
 * have run, and the order of its list decides how a session starts and stops.
 */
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
#include "host/engine/streaming/PictureFollow.hpp"
#include "host/engine/streaming/StreamingSession.hpp"
#include "host/engine/streaming/VideoPart.hpp"
#include "kit/base/Log.hpp"

namespace vel {

// The parts below take these as found, so a missing one must stop the
// engine being built at all.
void PartList::requireBackEnds(const BackEnds& backEnds) {
    // Takes a bool, so that one check serves pointers of different types. It throws at the first
    // absentee: with both back ends missing, the error names only desktops.
    const auto require = [](bool present, const char* name) {
        if (!present) throw MissingServiceError(name);
    };
    // SpacesReports calls through this pointer without testing it.
    require(backEnds.find<Desktops>() != nullptr, "desktops");
    require(backEnds.find<UserActivity>() != nullptr, "userActivity");
}

// Can run only once per engine: the injector, machine state, screen lock and front application
// services are moved out of the engine here, so a second run would find them gone.
void PartList::makeHostParts(HostEngine& engine, HostParts& parts, HostEngineLink& link) {
    auto& board = link.board();
    auto& e = engine;
    const auto& config = e.config_;
    auto& services = e.services_;
    const auto queue = e.services_.queue;
    const auto main = e.services_.main;
    // Back ends that many parts below drive, held by their interface's type.
    auto* injector = &parts.add(std::shared_ptr<InputInjecting>(std::move(services.injector)));
    auto* machine = &parts.add(std::shared_ptr<MachineState>(std::move(services.machine)));
    // The function keeps a bare pointer and runs on every FactsBoard::now(), so the board has to
    // be cleared before the parts are destroyed. The same holds for the sources added below.
    board.add([machine](SessionFacts& f) { f.mainDisplayAsleep = machine->mainDisplayAsleep(); });
    parts.add(std::make_shared<MacLock>(std::move(services.screenLock), *injector, config.dryRunInput));
    auto& frontApps = parts.add(std::make_shared<FrontAppReports>(std::move(services.frontApp), link));
    board.add([&frontApps](SessionFacts& f) { f.frontApp = frontApps.current(); });

    // Called three times for three separate holds: against idle system sleep here, against idle
    // display sleep for the picture, and against system sleep for LidWatch.
    const auto& makeHold = services.makePowerAssertion;
    parts.add(std::make_shared<KeepAwake>(makeHold(PowerAssertion::Kind::preventIdleSystemSleep,
                                                   "Velmora: keep this computer reachable from the phone")));
    // Handed over to the picture's services by move a few lines down, and not to be used after
    // that.
    auto displayHold = makeHold(PowerAssertion::Kind::preventIdleDisplaySleep, "Velmora session");
    auto& displays = parts.add(std::make_shared<DisplayList>(queue, services.displayModes));

    // The picture's pipeline first: the parts below follow what it shows.
    StreamingSession::Services media;
    // Copied rather than moved, since the input, apps, status and cover parts are given
    // services.media again further down.
    media.media = services.media;
    media.makeVideoEncoder = services.makeVideoEncoder;
    media.pointerLocation = services.pointerLocation;
    media.screenRecordingGranted = services.screenRecordingGranted;
    media.displayHold = std::move(displayHold);
    // Needs the display list made above. In turn, DisplayShaping, ScreenCover, HostDescription and
    // PictureFollow are given the picture, so none of them can move ahead of it.
    auto& picture = parts.add(StreamingSession::make(queue, config, std::move(media), displays, link));
    // Captures the picture, not its values: the three fields are asked for anew on each read of
    // the board.
    board.add([&picture](SessionFacts& f) {
        f.pictureRunning = picture.isRunning();
        f.shownDisplay = picture.displayID();
        f.wakingUp = picture.wakingUp();
    });

    // The braced group refers to the display list, the machine state and the picture, so all three
    // must exist by now. LidWatch and HostDescription take the result.
    auto& displayShaping = parts.add(DisplayShaping::make(queue, services.displayModes, services.displayRestoreFile,
                                                          config.testPattern, {displays, *machine, picture}, link));
    // Lives with the host, not with a session, because the board's function refers to it between
    // sessions too. DisplaysPart is handed this same object for each phone, and the other parts
    // see it only as reshapedForPhone.
    auto& phoneShape = parts.add(std::make_shared<PhoneShapeFact>());
    board.add([&phoneShape](SessionFacts& f) { f.reshapedForPhone = phoneShape.reshaped; });

    parts.add(std::make_shared<MacNotices>(queue, *machine, link));

    // The last argument is true only when both flags are off: testPattern false with headless true
    // gives false.
    parts.add(std::make_shared<LidWatch>(
        queue, makeHold(PowerAssertion::Kind::preventSystemSleep, "Velmora session with the lid closed"), *machine,
        displayShaping, link, !config.testPattern && !config.headless));

    // The UserActivity pointer is non-null here provided requireBackEnds ran first, as its check
    // uses the same lookup.
    auto& inputHandler = parts.add(std::make_shared<InputHandler>(queue, *injector, services.backEnds.find<UserActivity>(),
                                                                  services.media, services.accessibilityGranted,
                                                                  config.dryRunInput, link));
    parts.add(std::make_shared<PointerPlacement>(queue, *injector, displays, config.testPattern));
    // Unlike Desktops and UserActivity, this back end isn't checked by requireBackEnds, so find
    // may hand on null here.
    parts.add(CursorShapeReports::make(main, services.backEnds.find<CursorShapeWatcher>(), link));
    parts.add(KeyboardLayoutReports::make(main, services.inputSources, link));
    parts.add(std::make_shared<InputSourceSelection>(queue, main, services.inputSources, link));

    parts.add(ClipboardSync::make(queue, main, services.clipboard, *injector, config.dryRunInput, link));

    // DownloadsFolder::current is called once, as the engine is built, and not again for each
    // phone.
    parts.add(std::make_shared<FileReceiver>(queue, services.filesQueue,
                                             DownloadsFolder::current(config.downloadsDirectory), link));

    // One object serves SpacesPart, the status sources and WidgetCommands, so a phone's move and
    // one made by command share a single target instead of running side by side.
    auto& spacesReports = parts.add(std::make_shared<SpacesReports>(queue, services.backEnds.find<Desktops>(),
                                                                    config.dryRunInput, link));

    parts.add(AppRequests::make(queue, services.appsQueue, services.installedApps, services.media,
                                config.dryRunInput, link));

    auto& lockReports = parts.add(std::make_shared<ScreenLockReports>(queue, *injector, *machine, link));
    board.add([&lockReports](SessionFacts& f) {
        f.locked = lockReports.screenLocked();
        f.lockShownToPhone = lockReports.lockReportedToPhone();
    });

    // Finds MacNotices by type, so that part has to be added before this line. An owning pointer
    // from shared keeps it alive for as long as PromptWatch holds on to it.
    parts.add(std::make_shared<PromptWatch>(main, services.promptOnScreen, parts.shared<MacNotices>()));
    parts.add(std::make_shared<MediaKeys>(main, queue, services.statusProbes, parts.shared<InputInjecting>()));

    // The machine state and the spaces go in as plain references, the clipboard as a shared
    // pointer; all three have to be in the list already.
    auto& statusBuilder = parts.add(std::make_shared<StatusBuilder>(
        queue, main, services.statusWorkers, services.statusProbes, link, e.identity().hostName,
        std::make_shared<HostStatusSources>(*machine, spacesReports, parts.shared<ClipboardSync>(), services.media,
                                            services.installedApps)));
    // Comes after the status builder and the media keys because it is made from them. Its commands
    // reach the very objects that phone sessions use, such as InputHandler and ClipboardSync, so a
    // change to those affects both.
    parts.add(std::make_shared<WidgetCommands>(
        queue, main,
        WidgetCommands::Parts{parts.get<MacLock>(), statusBuilder, spacesReports, parts.get<ClipboardSync>(),
                              inputHandler, parts.shared<MediaKeys>()},
        config.dryRunInput, link));

    parts.add(std::make_shared<ScreenCover>(queue, main, services.media,
                                            CoverController::Options{config.coverDryRun, config.coverGrace, 15},
                                            services.makeCoverParts, picture, parts.get<MacLock>(), link));

    // Made against the display server as it is now, like the X-facing
    // parts above.
    parts.add(DisplayFollow::make(queue, main, services.displaySession, link));

    // relayConnector is dereferenced here, so it must be set before the engine is built. The
    // values go in by position and have to keep the order that AwayReach::Services expects.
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

    // Described refers to five objects made above, of which AwayReach is the latest, so this can't
    // come any earlier.
    parts.add(std::make_shared<HostDescription>(
        HostDescription::Services{e.identity().hostName, config.testPattern, config.dryRunInput,
                                  services.screenRecordingGranted, services.accessibilityGranted,
                                  services.localIPv4Address},
        HostDescription::Described{picture, displays, displayShaping, away, *machine}, link));

    // Last: on a server that came back, the phone hears the host again
    // before its picture resumes.
    parts.add(std::make_shared<PictureFollow>(picture, link));
}

// Each call makes new session parts around the same long-lived objects, so what those keep from
// one phone meets the next unless a start or stop resets it. SpacesPart, for one, holds a bare
// reference: the HostParts have to outlive the session.
SessionParts PartList::makeSessionParts(HostEngine& engine, const HostParts& parts) {
    auto& picture = parts.get<StreamingSession>();
    SessionParts list;
    // First to start and therefore last to stop: its stop runs after that of every other part.
    list.push_back(std::make_unique<CoverPart>(parts.get<ScreenCover>()));
    // Stands ahead of VideoPart because facts are read anew for each part's start: the picture
    // then starts with the display state this part leaves behind.
    list.push_back(std::make_unique<DisplaysPart>(parts.get<DisplayShaping>(), parts.get<PhoneShapeFact>()));
    // What the host is and can do, as the phone starts.
    list.push_back(std::make_unique<HostInfoPart>(parts.get<HostDescription>(), parts.get<FrontAppReports>(),
                                                  *engine.link_));
    list.push_back(std::make_unique<SpacesPart>(parts.get<SpacesReports>()));
    list.push_back(std::make_unique<PointerPart>(parts.get<PointerPlacement>(), picture));
    list.push_back(std::make_unique<NoticesPart>(parts.get<MacNotices>()));
    list.push_back(std::make_unique<InputPart>(parts.get<InputHandler>(), parts.get<InputInjecting>()));
    // Shares PointerPlacement with PointerPart and DisplayShaping with DisplaysPart, both of which
    // have had their start by now.
    list.push_back(std::make_unique<VideoPart>(picture, parts.get<DisplayShaping>(), parts.get<PointerPlacement>(),
                                               *engine.link_));
    list.push_back(std::make_unique<ClipboardPart>(parts.get<ClipboardSync>()));
    list.push_back(std::make_unique<LockPart>(parts.get<ScreenLockReports>()));
    const auto main = engine.services_.main;
    // Built from a queue, a shared owner and member functions, so a capability on the main queue
    // needs an entry here and no class of its own.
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
    // Last to start, once every other part has had its turn, and first to stop.
    list.push_back(std::make_unique<StatusPart>(engine.services_.queue, parts.shared<StatusBuilder>(), *engine.link_));
    return list;
}

}  // namespace vel
