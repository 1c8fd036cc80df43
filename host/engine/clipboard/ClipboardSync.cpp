#include "host/engine/clipboard/ClipboardSync.hpp"

#include "kit/base/QueueAffinity.hpp"
#include "kit/base/Unicode.hpp"

namespace vel {

std::shared_ptr<ClipboardSync> ClipboardSync::make(std::shared_ptr<Queue> engine, std::shared_ptr<Queue> main,
                                                   std::shared_ptr<Clipboard> clipboard, Hooks hooks) {
    return std::shared_ptr<ClipboardSync>(
        new ClipboardSync(std::move(engine), std::move(main), std::move(clipboard), std::move(hooks)));
}

ClipboardSync::ClipboardSync(std::shared_ptr<Queue> engine, std::shared_ptr<Queue> main,
                             std::shared_ptr<Clipboard> clipboard, Hooks hooks)
    : engine_(std::move(engine)),
      main_(std::move(main)),
      clipboard_(std::move(clipboard)),
      hooks_(std::move(hooks)),
      lastChangeCount_(clipboard_->changeCount()) {}


bool ClipboardSync::fitsLimit(const std::string& text) { return !text.empty() && text.size() <= Clipboard::textLimit; }

void ClipboardSync::start() {
    main_->async([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self || self->timer_.isActive()) return;
        if (!self->clipboard_->available()) {
            if (!std::exchange(self->toldUnavailable_, true) && self->hooks_.log)
                self->hooks_.log("clipboard sharing is not available: no X display");
            return;
        }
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
        if (!self || !self->timer_.isActive()) return;
        self->timer_.cancel();
        self->clipboard_->setWatching(false);
    });
}

void ClipboardSync::poll() {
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
    reading_ = false;
    lastChangeCount_ = snapshot.changeCount;
    // Stopped while the read ran: nothing more goes to the phone.
    if (!timer_.isActive()) return;
    if (snapshot.concealed || !snapshot.text || !fitsLimit(*snapshot.text)) return;
    if (echo_.isEcho(*snapshot.text, main_->uptime())) return;
    if (hooks_.localChange) hooks_.localChange(*snapshot.text);
}

void ClipboardSync::writeFromPhone(const Bytes& payload) { setText(decodeUTF8Lossy(ByteSpan(payload))); }

void ClipboardSync::setText(std::string text) {
    main_->async([weak = weak_from_this(), text = std::move(text)]() mutable {
        auto self = weak.lock();
        if (!self) return;
        self->echo_.note(text, self->main_->uptime());
        self->clipboard_->setText(std::move(text));
        self->lastChangeCount_ = self->clipboard_->changeCount();
    });
}

void ClipboardSync::copySelection(const std::shared_ptr<PhoneLink>& phone) {
    VEL_ON_QUEUE(*engine_);
    std::weak_ptr<PhoneLink> weakSession = phone;
    auto action = [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        self->engine_->async([weak] {
            if (auto sync = weak.lock(); sync && sync->hooks_.pressCopy) sync->hooks_.pressCopy();
        });
    };
    auto completion = [weak = weak_from_this(), weakSession](std::optional<std::string> text) {
        auto self = weak.lock();
        if (!self) return;
        self->engine_->async([weak, weakSession, text = std::move(text)] {
            auto sync = weak.lock();
            auto target = weakSession.lock();
            if (sync && target && sync->hooks_.copied) sync->hooks_.copied(*target, text);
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
    auto wait = std::make_shared<Wait>(Wait{clipboard_->changeCount(), 0, {}, std::move(completion)});
    action();
    std::weak_ptr<ClipboardSync> weak = weak_from_this();
    // The timer holds the wait; the wait holds the sync only weakly.
    wait->timer = main_->every(seconds(copyTick), seconds(copyTick), [weak, wait] {
        auto self = weak.lock();
        if (!self) {
            wait->timer.cancel();
            return;
        }
        ++wait->ticks;
        const auto count = self->clipboard_->changeCount();
        if (count == wait->before) {
            if (wait->ticks >= copyTicks) {
                wait->timer.cancel();
                wait->completion(std::nullopt);
            }
            return;
        }
        wait->timer.cancel();
        self->lastChangeCount_ = count;
        self->clipboard_->read([weak, wait, main = self->main_](ClipboardSnapshot snapshot) {
            main->async([weak, wait, snapshot = std::move(snapshot)] {
                auto inner = weak.lock();
                if (!inner) return;
                std::optional<std::string> result;
                if (!snapshot.concealed && snapshot.text && fitsLimit(*snapshot.text)) {
                    inner->echo_.note(*snapshot.text, inner->main_->uptime());
                    result = snapshot.text;
                }
                wait->completion(std::move(result));
            });
        });
    });
}

void ClipboardSync::readForStatus(bool whole, std::function<void(std::optional<std::string>)> done) {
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
    for (std::size_t n = 0; n < previewLimit && at < trimmed.size(); ++n) {
        const auto c = decodeUTF8At(trimmed, at);
        at += c ? c->length : 1;
    }
    return std::string(trimmed.substr(0, at));
}

}  // namespace vel
