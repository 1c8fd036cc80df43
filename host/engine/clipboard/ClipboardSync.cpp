/*
 * Shares the clipboard both ways by comparing change counts on the main queue. A repeating timer
 * notices a new count, asks for an asynchronous read and sends the text on unless it is an echo.
 * Text coming from the phone is noted as an echo, written, and its count marked as seen. The
 * phone's Copy begins on the engine queue, goes to the main queue to watch the count, and returns
 * to the engine queue both to press the chord and to send the answer. Queued work that needs the
 * object holds it weakly and does nothing once it is gone.
 */
#include "host/engine/clipboard/ClipboardSync.hpp"

#include "host/engine/session/HostEvents.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "kit/base/Unicode.hpp"
#include "kit/keyboard/KeyChord.hpp"
#include "kit/keyboard/MacKeyCode.hpp"

namespace vel {

std::shared_ptr<ClipboardSync> ClipboardSync::make(std::shared_ptr<Queue> engine, std::shared_ptr<Queue> main,
                                                   std::shared_ptr<Clipboard> clipboard, InputInjecting& injector,
                                                   bool dryRun, EngineLink& link) {
    std::shared_ptr<ClipboardSync> sync(
        new ClipboardSync(std::move(engine), std::move(main), std::move(clipboard), injector, dryRun, link));
    // weak_from_this() works only once a shared_ptr owns the object, so the events are subscribed
    // to here and not in the constructor.
    sync->followDisplayServer();
    return sync;
}

ClipboardSync::ClipboardSync(std::shared_ptr<Queue> engine, std::shared_ptr<Queue> main,
                             std::shared_ptr<Clipboard> clipboard, InputInjecting& injector, bool dryRun,
                             EngineLink& link)
    : engine_(std::move(engine)),
      main_(std::move(main)),
      clipboard_(std::move(clipboard)),
      injector_(injector),
      dryRun_(dryRun),
      link_(link.keep()),
      lastChangeCount_(clipboard_->changeCount()) {}

// Reconnecting answers DisplayServerBack, while sharing waits for DisplayServerReady, which comes
// after the main queue has run what was posted there for the reconnect.
void ClipboardSync::followDisplayServer() {
    auto& board = link_->events();
    std::weak_ptr<ClipboardSync> weak = weak_from_this();
    board.on<events::DisplayServerBack>([weak] {
        if (auto self = weak.lock()) self->clipboard_->reconnect();
    });
    // A streaming phone's sharing goes on on the new server as it stood.
    board.on<events::DisplayServerReady>([weak] {
        auto self = weak.lock();
        if (!self) return;
        const auto now = self->link_->facts();
        if (!now.streamingWithRequest()) return;
        if (now.settings.shareClipboard && now.request->clipboard) {
            self->start();
        } else {
            self->stop();
        }
    });
}

// Copy is Control+C on this platform; the printing injector shows the chord
// the phone asked for.
void ClipboardSync::pressCopy() {
    if (dryRun_) {
        link_->log("would copy (dry run)");
        for (const auto& event : keyChord({MacKeyCode::command}, MacKeyCode::c)) injector_.post(event);
        return;
    }
    for (const auto& event : keyChord({MacKeyCode::control}, MacKeyCode::c)) injector_.post(event);
}


// The limit is in bytes, as size() counts them, and a text of exactly that size still passes.
// Empty text counts as nothing to share.
bool ClipboardSync::fitsLimit(const std::string& text) { return !text.empty() && text.size() <= Clipboard::textLimit; }

void ClipboardSync::start() {
    main_->async([weak = weak_from_this()] {
        auto self = weak.lock();
        // The timer doubles as the mark that sharing is on, so a second start leaves the running
        // poll alone.
        if (!self || self->timer_.isActive()) return;
        if (!self->clipboard_->available()) {
            // exchange() returns the old flag while setting it, so repeated starts without a
            // display log this once.
            if (!std::exchange(self->toldUnavailable_, true))
                self->link_->log("clipboard sharing is not available: no X display");
            return;
        }
        // Taken afresh before the first tick, so what was copied before sharing began is not sent
        // to the phone.
        self->lastChangeCount_ = self->clipboard_->changeCount();
        self->clipboard_->setWatching(true);
        self->timer_ = self->main_->every(seconds(pollInterval), seconds(pollInterval), [weak] {
            if (auto sync = weak.lock()) sync->poll();
        });
    });
}

void ClipboardSync::stop() {
    main_->async([weak = weak_from_this()] {
        auto self = weak.lock();
        // Watching is switched off only if a start switched it on. A read already under way is not
        // called back; report() drops its text when it finds the timer inactive.
        if (!self || !self->timer_.isActive()) return;
        self->timer_.cancel();
        self->clipboard_->setWatching(false);
    });
}

void ClipboardSync::poll() {
    // One read runs at a time. The stored count moves only when the answer arrives, so with a read
    // of 2 s the ticks 0.7 s and 1.4 s later would each start another one without the flag.
    if (reading_ || clipboard_->changeCount() == lastChangeCount_) return;
    // The clipboard's thread usually has the change read already; either
    // way the answer comes back here and the poll never waits for it.
    reading_ = true;
    // The answer comes on the clipboard's thread; the sync is only ever
    // touched (or let go) on the main queue.
    clipboard_->read([weak = weak_from_this(), main = main_](ClipboardSnapshot snapshot) {
        main->async([weak, snapshot = std::move(snapshot)] {
            if (auto sync = weak.lock()) sync->report(snapshot);
        });
    });
}

void ClipboardSync::report(const ClipboardSnapshot& snapshot) {
    // Cleared before any early return, or the poll would never read again.
    reading_ = false;
    // The snapshot's own count is stored, not the current one. If the read gave count 8 and a new
    // copy has since made it 9, the next poll still sees a change. Entries refused below also
    // count as seen and are not read again.
    lastChangeCount_ = snapshot.changeCount;
    // Stopped while the read ran: nothing more goes to the phone.
    if (!timer_.isActive()) return;
    if (snapshot.concealed || !snapshot.text || !fitsLimit(*snapshot.text)) return;
    if (echo_.isEcho(*snapshot.text, main_->uptime())) return;
    link_->sendLater(MessageType::clipboard, bytesOf(*snapshot.text));
}

void ClipboardSync::writeFromPhone(const Bytes& payload) { setText(decodeUTF8Lossy(ByteSpan(payload))); }

void ClipboardSync::setText(std::string text) {
    main_->async([weak = weak_from_this(), text = std::move(text)]() mutable {
        auto self = weak.lock();
        if (!self) return;
        // note() needs the text before the next line moves it away. The count is taken after the
        // write so that the poll does not see this write as a new copy; should the count move
        // later, the echo note still catches it.
        self->echo_.note(text, self->main_->uptime());
        self->clipboard_->setText(std::move(text));
        self->lastChangeCount_ = self->clipboard_->changeCount();
    });
}

void ClipboardSync::copySelection(const std::shared_ptr<PhoneLink>& phone) {
    VEL_ON_QUEUE(*engine_);
    std::weak_ptr<PhoneLink> weakSession = phone;
    // The wait calls this on the main queue, but the chord is pressed on the engine queue, hence
    // the hop.
    auto action = [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        self->engine_->async([weak] {
            if (auto sync = weak.lock()) sync->pressCopy();
        });
    };
    // Answers the phone that asked, if its link still exists, and not whichever phone is streaming
    // by then. No text becomes an empty message, so the phone is not left waiting.
    auto completion = [weak = weak_from_this(), weakSession](std::optional<std::string> text) {
        auto self = weak.lock();
        if (!self) return;
        self->engine_->async([weak, weakSession, text = std::move(text)] {
            auto sync = weak.lock();
            auto target = weakSession.lock();
            if (sync && target) target->send(MessageType::clipboard, text ? bytesOf(*text) : Bytes{});
        });
    };
    main_->async([weak = weak_from_this(), action = std::move(action), completion = std::move(completion)]() mutable {
        if (auto self = weak.lock()) self->copySelection(std::move(action), std::move(completion));
    });
}

void ClipboardSync::copySelection(std::function<void()> action,
                                  std::function<void(std::optional<std::string>)> completion) {
    VEL_ON_QUEUE(*main_);
    struct Wait {
        std::int64_t before;
        int ticks = 0;
        TimerHandle timer;
        std::function<void(std::optional<std::string>)> completion;
    };
    // The count is taken before the action runs, so even a copy that lands at once differs from
    // it.
    auto wait = std::make_shared<Wait>(Wait{clipboard_->changeCount(), 0, {}, std::move(completion)});
    action();
    std::weak_ptr<ClipboardSync> weak = weak_from_this();
    // The timer holds the wait; the wait holds the sync only weakly.
    wait->timer = main_->every(seconds(copyTick), seconds(copyTick), [weak, wait] {
        auto self = weak.lock();
        // With the sync gone the wait ends without calling its completion; cancelling here keeps
        // the timer from ticking on.
        if (!self) {
            wait->timer.cancel();
            return;
        }
        ++wait->ticks;
        const auto count = self->clipboard_->changeCount();
        if (count == wait->before) {
            // The count is compared before the ticks, so a change seen on the 30th tick, about 1.5
            // s after the action, is still read; without one the wait gives up there.
            if (wait->ticks >= copyTicks) {
                wait->timer.cancel();
                wait->completion(std::nullopt);
            }
            return;
        }
        // Cancelled before the read is asked for, so no later tick can start a second read or
        // complete twice.
        wait->timer.cancel();
        // Marks this copy as seen, or the poll would send the phone the same text again.
        self->lastChangeCount_ = count;
        self->clipboard_->read([weak, wait, main = self->main_](ClipboardSnapshot snapshot) {
            main->async([weak, wait, snapshot = std::move(snapshot)] {
                auto inner = weak.lock();
                if (!inner) return;
                std::optional<std::string> result;
                if (!snapshot.concealed && snapshot.text && fitsLimit(*snapshot.text)) {
                    // Noted as an echo too, for a poll whose own read brings the same text
                    // afterwards.
                    inner->echo_.note(*snapshot.text, inner->main_->uptime());
                    result = snapshot.text;
                }
                wait->completion(std::move(result));
            });
        });
    });
}

void ClipboardSync::readForStatus(bool whole, std::function<void(std::optional<std::string>)> done) {
    // Takes the main queue and not the object, so the answer does not depend on the sync still
    // being there.
    clipboard_->read([main = main_, whole, done = std::move(done)](ClipboardSnapshot snapshot) mutable {
        main->async([whole, done = std::move(done), snapshot = std::move(snapshot)] { done(statusText(snapshot, whole)); });
    });
}

std::optional<std::string> ClipboardSync::statusText(const ClipboardSnapshot& snapshot, bool whole) {
    if (snapshot.concealed || !snapshot.text || !fitsLimit(*snapshot.text)) return std::nullopt;
    if (whole) return snapshot.text;
    const auto trimmed = trimWhitespaceAndNewlines(*snapshot.text);
    // Cut after 400 code points.
    std::size_t at = 0;
    // `n` counts code points and `at` bytes: 500 two-byte letters stop at n = 400 with at = 800. A
    // byte that does not decode moves on by one, so the loop cannot stick and the cut does not
    // split a valid character.
    for (std::size_t n = 0; n < previewLimit && at < trimmed.size(); ++n) {
        const auto c = decodeUTF8At(trimmed, at);
        at += c ? c->length : 1;
    }
    return std::string(trimmed.substr(0, at));
}

}  // namespace vel
