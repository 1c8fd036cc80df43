/*
 * Runs the cover self-test from start to end: it puts up a cover, captures the screen with and
 * without it, and measures brightness, pointer visibility, local-input counting, prompts, desktop
 * switches and a blocked queue. runCoverTest() builds the shared Run and enters Qt's event loop;
 * Run::steps() lays out the whole sequence on a StepChain, and Run::finish() restores the desktop,
 * writes the report and quits. Steps pass results to later steps through Run's fields, so their
 * order matters. Callbacks from captures hop back to the main queue before they touch those
 * fields.
 */
#include "host/diagnostics/cover/CoverTestRun.hpp"

#include "host/cover/CoverController.hpp"
#include "host/diagnostics/cover/CoverReportFile.hpp"
#include "host/diagnostics/cover/CoverTestDesk.hpp"
#include "host/diagnostics/cover/CoverTestImages.hpp"
#include "host/diagnostics/cover/CoverTestLines.hpp"
#include "host/diagnostics/cover/FrameGrab.hpp"
#include "host/diagnostics/cover/PictureImage.hpp"
#include "host/diagnostics/cover/PointerGlide.hpp"
#include "host/diagnostics/cover/StepChain.hpp"
#include "host/cover/windows/CoverWindows.hpp"
#include "host/media/ScreenCaptureSource.hpp"
#include "host/media/TestPatternSource.hpp"
#include "host/shell/QtMainQueue.hpp"
#include "kit/base/SerialQueue.hpp"
#include "platform/cover/LocalInputWatch.hpp"
#include "platform/cover/PointerHider.hpp"
#include "platform/x11/XcbConnection.hpp"

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace vel {

namespace lines = coverTestLines;

namespace {

constexpr double afterCovering = 1;
constexpr double afterGlide = 0.25;
constexpr double afterHiding = 0.2;
constexpr double withPrompt = 1.2;
constexpr double betweenLooks = 0.04;
// Two switches of 16 looks make the 32 that `spaceLooks` puts in the report; change them together.
constexpr int looksPerSwitch = 16;
// Fractions of the screen's width and height. Their number must equal `pointerSpotCount`, from
// which the report works out how many spots were hidden.
constexpr std::pair<double, double> pointerSpots[] = {{0.5, 0.5}, {0.2, 0.3}, {0.8, 0.3},
                                                      {0.3, 0.7}, {0.7, 0.6}, {0.4, 0.45}};
// Both moves are offsets from the same starting point, so they end in different places. On 1920 x
// 1080 the last spot is (768, 486): the person goes to (888, 566) and the phone to (668, 426).
constexpr Point otherMove{120, 80};
constexpr Point phoneMove{-100, -60};
// The limit must run out well before the block ends. The look comes 4 s after blocking: past the 2
// s limit but before the 5 s are over, so an uncovered screen cannot be the blocked queue's own
// doing.
constexpr double stuckStallLimit = 2;
constexpr double stuckBlock = 5;

// Writes the report and gives the exit status: a test that stopped short
// (a "FAIL" line) or a report that could not be written ends with 1 and one
// line on standard error, so a script never takes it for a pass.
int reported(const std::filesystem::path& folder, const std::vector<std::string>& lines) {
    // Written before the lines are searched, so a test that stopped short still leaves its partial
    // report behind.
    const bool written = writeCoverReport(folder, lines);
    for (const auto& line : lines) {
        // Matches at the start of the line only. A FAIL line is printed in preference to a write
        // error, and the status is 1 either way.
        if (line.rfind("FAIL ", 0) != 0) continue;
        std::fprintf(stderr, "Velmora Host: the cover self-test could not finish: %s\n", line.substr(5).c_str());
        return 1;
    }
    if (written) return 0;
    std::fprintf(stderr, "Velmora Host: couldn't write the cover self-test's report into %s\n", folder.c_str());
    return 1;
}

// Everything the run holds, on the main queue; the steps hold it alive.
struct Run : std::enable_shared_from_this<Run> {
    std::filesystem::path folder;
    std::shared_ptr<QtMainQueue> main;
    std::shared_ptr<StepChain> chain;
    std::vector<std::string> report;
    int status = 0;
    std::unique_ptr<CoverTestDesk> desk;
    std::unique_ptr<CoverWindows> cover;
    std::unique_ptr<PointerHider> pointerHider;
    std::shared_ptr<ScreenCaptureSource> phoneView;  // leaves the cover out
    std::shared_ptr<ScreenCaptureSource> deskView;   // as the screen shows it
    std::set<std::uint32_t> coverIDs;
    Size screen;
    // Where the pointer was before the test touched it; finish() puts it back there.
    Point home;
    // Where the next glide starts from. glide() moves it on by plan, and steps reset it when the
    // pointer's real place is known.
    Point position;
    FrameGrab grab;
    std::optional<GrabbedFrame> firstFrame;
    int differenceBefore = 0;
    std::vector<Point> showingAt;
    std::unique_ptr<LocalInputWatch> watch;
    // Shared with the watch's callback, which holds the counter and not the run. Atomic, so
    // counting does not depend on the callback's thread.
    std::shared_ptr<std::atomic<int>> used = std::make_shared<std::atomic<int>>(0);
    Point personFrom;
    Point pointerAfterPerson;
    int differenceAfterPerson = 0;
    int usedAfterPerson = 0;
    std::unique_ptr<QWidget> promptPanel;
    bool coverUpWithPrompt = false;
    bool pointerHiddenWithPrompt = false;
    int brightLooks = 0;
    std::shared_ptr<SerialQueue> stuck;
    std::shared_ptr<CoverController> controller;
    // Not owned: the windows belong to the parts handed to the controller. Kept for asking their
    // ids in coverShieldShowing().
    CoverWindows* stuckCover = nullptr;
    std::shared_ptr<std::atomic<int>> lockPresses = std::make_shared<std::atomic<int>>(0);
    bool coveredBefore = false;
    bool stillCovered = false;

    // Callers must return without calling `next` after this, as still() does by leaving `done`
    // uncalled.
    void fail(const std::string& why) {
        report.push_back(lines::fail(why));
        chain->stop();
    }

    // A still of `area` from `view` as an image, on the main queue; a still
    // that cannot be read ends the run.
    void still(const std::shared_ptr<ScreenCaptureSource>& view, Rect area, Size size, bool pointer,
               std::function<void(QImage)> done) {
        ScreenCaptureSource::ScreenshotRequest request{area, size, pointer, std::nullopt};
        // The closure holds the run until the picture arrives, and the hop to the main queue keeps
        // the report, the chain and `done` on one thread.
        view->screenshot(request, [self = shared_from_this(), done = std::move(done)](auto picture) {
            self->main->async([self, picture, done] {
                if (!picture) return self->fail("the X11 capture could not read the screen");
                done(imageOf(picture.get()));
            });
        });
    }

    // How much the phone's picture of the pointer's square at `at` differs
    // with the pointer drawn and without it.
    void pointerDifference(Point at, std::function<void(int)> done) {
        const auto square = pointerSquare(at, screen);
        // The 24-point square is asked for at twice its size.
        const Size size{48, 48};
        // The second still starts once the first is in. Both show the same square, so the
        // difference is the drawn pointer plus whatever else changed on the screen in between.
        still(phoneView, square, size, true, [self = shared_from_this(), square, size, done](QImage drawn) {
            self->still(self->phoneView, square, size, false,
                        [drawn, done](QImage without) { done(meanDifference(drawn, without)); });
        });
    }

    void glide(bool asPhone, Point to, StepChain::Next next) {
        const auto plan = planGlide(asPhone, position, to);
        // Set before the glide has run, so the next step reads the planned end and not a measured
        // one.
        position = plan.startAfter;
        runGlide(plan, *main,
                 [self = shared_from_this(), asPhone](Point p) {
                     if (asPhone) {
                         self->desk->movePointerAsPhone(p);
                     } else {
                         self->desk->movePointerAsPerson(p);
                     }
                 },
                 std::move(next));
    }

    bool coverShieldShowing() {
        // Both covers are counted together, since the stuck-queue part has one of its own. With no
        // ids at all the answer is false, without asking the display.
        auto ids = stuckCover ? stuckCover->windowIDs() : std::set<std::uint32_t>{};
        if (cover)
            for (auto id : cover->windowIDs()) ids.insert(id);
        return !ids.empty() && desk->topmostIsOneOf(ids);
    }

    void steps();
    void finish();
};

// Only builds the chain; nothing runs until chain->run() at the end. A step is over when it calls
// `next`, which may happen much later from a callback, and each closure holds the run alive
// through `self`.
void Run::steps() {
    auto self = shared_from_this();
    chain->then([self](auto next) {
             self->coverIDs = self->cover->cover();
             next();
         })
        .wait(afterCovering)
        .then([self](auto next) {
            const auto mapped = self->desk->mappedTopLevels();
            int found = 0;
            // Each id found adds 1. A count below the number of covers means that X doesn't show
            // some of the windows as viewable.
            for (auto id : self->coverIDs) found += mapped.contains(id);
            self->report.push_back(lines::coverWindows(int(self->coverIDs.size()), found));
            // From here the phone's view leaves the cover out; `next` waits for the exclusion, as
            // the stills that follow depend on it.
            self->phoneView->excludeWindows(self->coverIDs, [self, next] { self->main->async(next); });
        })
        .then([self](auto next) {
            // The stills are nested so that they are taken in turn, and both must be there before
            // they are saved and compared.
            self->still(self->phoneView, {}, {}, false, [self, next](QImage phone) {
                self->still(self->deskView, {}, {}, false, [self, next, phone](QImage desk) {
                    phone.save(QString::fromStdString((self->folder / "phone.png").string()), "PNG");
                    desk.save(QString::fromStdString((self->folder / "desk.png").string()), "PNG");
                    self->report.push_back(lines::brightness(brightness(phone), brightness(desk)));
                    next();
                });
            });
        })
        .then([self](auto next) {
            // The callback holds the run and the run holds the view, a cycle that finish() breaks
            // by clearing the callback.
            self->deskView->setOnVideo([self](std::shared_ptr<const PixelBuffer> picture, std::int64_t) {
                self->grab.accept(imageOf(picture.get()));
            });
            const Size pixels{self->screen.width, self->screen.height};
            self->deskView->start(30, false, false, pixels, [self, next](std::optional<CaptureError> failure) {
                self->main->async([self, next, failure] {
                    if (failure) return self->fail(failure->description());
                    next();
                });
            });
        })
        .then([self](auto next) {
            // Waits for a frame taken while the stream still shows the cover; its number is passed
            // to the second wait to ask for a later one.
            waitForFrame(0, [self] { return self->grab.latest(); }, *self->main, [self, next](auto frame) {
                self->firstFrame = std::move(frame);
                next();
            });
        })
        .then([self](auto next) {
            // The desk's view goes back to showing everything, as the screen does.
            const auto stop = [self, next] {
                // The stream ends before the exclusion is lifted, and the chain goes on when both
                // are done. Later stills from this view must show the cover again.
                self->deskView->stop([self, next] {
                    self->deskView->excludeWindows({}, [self, next] { self->main->async(next); });
                });
            };
            // Without a first frame there is nothing to compare: the stream is stopped and the
            // report gets no line about it.
            if (!self->firstFrame) return stop();
            self->deskView->excludeWindows(self->coverIDs, [self, stop] {
                self->main->async([self, stop] {
                    waitForFrame(self->firstFrame->number, [self] { return self->grab.latest(); }, *self->main,
                                 [self, stop](auto second) {
                                     self->report.push_back(lines::runningStream(
                                         brightness(self->firstFrame->image),
                                         second ? std::optional<int>(brightness(second->image)) : std::nullopt));
                                     stop();
                                 });
                });
            });
        })
        // The pointer as the phone moves it: drawn before hiding, gone after.
        .then([self](auto next) {
            // The pointer has not been moved yet, so the first glide starts from where it was
            // found.
            self->position = self->home;
            self->glide(true, {self->screen.width * 0.5, self->screen.height * 0.5}, next);
        })
        .wait(afterGlide)
        .then([self](auto next) {
            self->pointerDifference(self->position, [self, next](int difference) {
                // Measured before hiding, to show that this check can see a pointer at all.
                // Without it, "hidden" at the spots below would mean little.
                self->differenceBefore = difference;
                self->pointerHider->hide();
                next();
            });
        })
        .wait(afterHiding);
    // Runs while the chain is being built and adds a glide, a pause and a measurement for each
    // spot. The spot is captured by value, so the steps don't depend on the loop.
    for (const auto& [fx, fy] : pointerSpots) {
        const Point spot{self->screen.width * fx, self->screen.height * fy};
        chain->then([self, spot](auto next) { self->glide(true, spot, next); })
            .wait(afterGlide)
            .then([self, spot](auto next) {
                self->pointerDifference(spot, [self, spot, next](int difference) {
                    if (pointerShows(difference)) self->showingAt.push_back({std::floor(spot.x), std::floor(spot.y)});
                    next();
                });
            });
    }
    chain->then([self](auto next) {
             self->report.push_back(lines::pointer(self->differenceBefore, self->showingAt));
             // Someone at the computer moves the mouse, then the phone moves it.
             self->watch = makeX11LocalInputWatch();
             self->watch->setOnLocalInput([used = self->used] { ++*used; });
             // start() gives an error when it fails, so no value means that the watch is running.
             self->report.push_back(lines::watchOn(!self->watch->start().has_value()));
             self->personFrom = self->position;
             self->glide(false, {self->personFrom.x + otherMove.x, self->personFrom.y + otherMove.y}, next);
         })
        .wait(afterGlide)
        .then([self](auto next) {
            // Asks for the real place and not the target: if the move was held back, the pointer
            // must be looked for where it stayed.
            self->pointerAfterPerson = self->desk->pointer();
            self->pointerDifference(self->pointerAfterPerson, [self, next](int difference) {
                self->differenceAfterPerson = difference;
                // Read before the phone's glide starts, so that a later change in the count can be
                // laid to the phone's moves.
                self->usedAfterPerson = *self->used;
                // The phone's glide must begin at the pointer's true place, which may differ from
                // the planned one after a held-back move.
                self->position = self->pointerAfterPerson;
                self->glide(true, {self->personFrom.x + phoneMove.x, self->personFrom.y + phoneMove.y}, next);
            });
        })
        .wait(afterGlide)
        .then([self](auto next) {
            const auto pointerAfterPhone = self->desk->pointer();
            self->watch->stop();
            const int usedAfterPhone = *self->used;
            // The person's target is worked out again from `personFrom`, since `position` has
            // meanwhile moved on with the phone's glide.
            const Point sentTo{self->personFrom.x + otherMove.x, self->personFrom.y + otherMove.y};
            self->report.push_back(lines::otherMoves(self->usedAfterPerson, self->pointerAfterPerson, sentTo,
                                                     self->differenceAfterPerson));
            // The watch miscounted if the number of uses grew at all since the person's move; how
            // often does not matter.
            self->report.push_back(
                lines::phoneMoves(usedAfterPhone != self->usedAfterPerson, pointerAfterPhone, self->position));
            // From here the cover's own hiding is the one that counts.
            self->pointerHider->show();
            // The separate hider is let go just before this, so a pointer that stays hidden during
            // the prompt is down to the cover alone.
            self->cover->setPointerHidden(true);
            // A real window plays the prompt; its id is given to the cover below, which is how the
            // cover learns of it.
            self->promptPanel = std::make_unique<QWidget>(nullptr, Qt::Dialog);
            self->promptPanel->setWindowTitle("Velmora Host prompt");
            self->promptPanel->setGeometry(200, 200, 320, 140);
            self->promptPanel->show();
            self->promptPanel->raise();
            self->cover->setTestPromptWindows({static_cast<std::uint32_t>(self->promptPanel->winId())});
            next();
        })
        .wait(withPrompt)
        .then([self](auto next) {
            // Read while the panel is up, after the pause that gives the cover time to step aside.
            self->coverUpWithPrompt = self->cover->anyWindowVisible();
            self->pointerHiddenWithPrompt = self->cover->pointerHiddenNow();
            self->promptPanel->hide();
            self->promptPanel.reset();
            self->cover->setTestPromptWindows({});
            next();
        })
        .wait(withPrompt);
    // A slide to the next desktop and back, looking at the screen's centre.
    for (int step : {1, -1}) {
        // The pair of steps ends on the desktop it started from. The looks are taken whatever
        // switchDesktop() returns, so their number stays 32.
        chain->then([self, step](auto next) {
            self->desk->switchDesktop(step);
            next();
        });
        for (int look = 0; look < looksPerSwitch; ++look) {
            chain->then([self](auto next) {
                     // The middle 200 x 200 points, shrunk to 8 x 8 pixels, are enough for a mean
                     // and keep each look cheap. On 1920 x 1080 the square starts at (860, 440).
                     const Rect centre{self->screen.width * 0.5 - 100, self->screen.height * 0.5 - 100, 200, 200};
                     self->still(self->deskView, centre, {8, 8}, false, [self, next](QImage image) {
                         // Adds 1 for a bright look, which means that the black cover was missing
                         // at that moment.
                         self->brightLooks += isBrightLook(image);
                         next();
                     });
                 })
                .wait(betweenLooks);
        }
    }
    chain->then([self](auto next) {
             self->report.push_back(lines::spaceSwitch(self->brightLooks));
             // The two "after" values are read here, so they describe the cover once the prompt
             // has gone and both desktop switches are over.
             self->report.push_back(lines::prompt(self->coverUpWithPrompt, self->pointerHiddenWithPrompt,
                                                  self->cover->anyWindowVisible(), self->cover->pointerHiddenNow()));
             // The first cover must be down before the next part, because coverShieldShowing()
             // counts the windows of both.
             self->cover->setPointerHidden(false);
             self->cover->uncover();
             // A stuck queue: the watchdog must lock and uncover without it.
             self->stuck = std::make_shared<SerialQueue>("velmora.cover-test.stuck");
             auto windows = std::make_shared<CoverWindows>();
             self->stuckCover = windows.get();
             // Operations are passed on to the main queue with a completion that does nothing; the
             // other two hooks ignore what they are given.
             CoverController::Hooks hooks{[main = self->main](CoverController::Operation operation) {
                                              main->async([operation] { operation([] {}); });
                                          },
                                          [](std::function<void(bool)>) {}, [](const std::string&) {}};
             CoverController::Options options{false, 60, stuckStallLimit};
             // The lock action merely counts its calls, so the test can show that the watchdog
             // would lock without locking the session.
             self->controller = CoverController::make(
                 self->stuck, self->main, TestPatternSource::make(), options, std::move(hooks),
                 {windows, makeX11LocalInputWatch(), [presses = self->lockPresses] { ++*presses; }});
             // Done on the controller's own queue, and waited for, while that queue is still free.
             self->stuck->sync([controller = self->controller] {
                 controller->perform(controller->rules.setEnabled(true));
                 controller->perform(controller->rules.sessionStarted(true));
             });
             next();
         })
        .wait(0.8)
        .then([self](auto next) {
            // Looked at before the block is posted, so the report can tell an uncovering from a
            // cover that never came up.
            self->coveredBefore = self->coverShieldShowing();
            // The queue is serial, so this sleep holds back everything posted to it afterwards for
            // five seconds.
            self->stuck->async([] { std::this_thread::sleep_for(std::chrono::duration<double>(stuckBlock)); });
            next();
        })
        .wait(4.0)
        .then([self](auto next) {
            self->stillCovered = self->coverShieldShowing();
            next();
        })
        .wait(2.0)
        .then([self](auto next) {
            // About 6 s have passed since the block began, so the sleep should be over and this
            // wait short. Made earlier, it would hold up the main thread until the block ended.
            self->stuck->sync([controller = self->controller] {
                controller->perform(controller->rules.setEnabled(false));
            });
            self->report.push_back(lines::stuckQueue(self->coveredBefore, self->stillCovered, *self->lockPresses));
            next();
        });
    chain->run([self] { self->finish(); });
}

// Puts the desktop back as it was: the stream's callback is dropped, the pointer shown and sent
// home, and the cover taken down, before the report is written.
void Run::finish() {
    deskView->setOnVideo(nullptr);
    if (pointerHider) pointerHider->show();
    if (cover) cover->setPointerHidden(false);
    if (desk) desk->warpPointer(home);
    if (cover) cover->uncover();
    // Set before quit(), since runCoverTest() returns it once the event loop has ended.
    status = reported(folder, report);
    QApplication::quit();
}

}  // namespace

int runCoverTest(const std::filesystem::path& folder) {
    // Qt aborts on a display it cannot open: look first.
    try {
        XcbConnection::open();
    } catch (const X11Error& error) {
        return reported(folder, {lines::fail(error.description())});
    }
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
    // declared before it.
    int argc = 1;
    char name[] = "VelmoraHost";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    // The test closes its prompt panel and takes covers down in mid-run; Qt must not take that for
    // the end of the application.
    QApplication::setQuitOnLastWindowClosed(false);

    auto run = std::make_shared<Run>();
    run->folder = folder;
    run->main = std::make_shared<QtMainQueue>();
    run->chain = StepChain::make(*run->main);
    try {
        run->desk = std::make_unique<CoverTestDesk>();
    } catch (const X11Error& error) {
        return reported(folder, {lines::fail(error.description())});
    }
    // Read before the first step moves the pointer, as this is the place it returns to.
    run->home = run->desk->pointer();
    const auto geometry = QGuiApplication::primaryScreen()->geometry();
    run->screen = {double(geometry.width()), double(geometry.height())};
    run->cover = std::make_unique<CoverWindows>();
    run->pointerHider = std::make_unique<PointerHider>();
    run->phoneView = ScreenCaptureSource::make();
    run->deskView = ScreenCaptureSource::make();
    // Posted, not called, so the steps start inside the event loop; a quit() before exec() would
    // have no effect.
    run->main->async([run] { run->steps(); });
    app.exec();
    // The step chain's closures hold the run; the windows go on this thread.
    run->chain.reset();
    // Released by hand while `app` is alive, because widgets must not outlive QApplication and a
    // closure may still hold the run. The controller goes before the queue it was given.
    run->controller.reset();
    run->stuck.reset();
    run->cover.reset();
    return run->status;
}

}  // namespace vel
