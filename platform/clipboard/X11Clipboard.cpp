#include "platform/clipboard/X11Clipboard.hpp"

#include "kit/base/SerialQueue.hpp"
#include "platform/clipboard/X11Selection.hpp"
#include "platform/x11/X11Error.hpp"
#include "platform/x11/XcbEventWatch.hpp"

namespace vel {

std::shared_ptr<X11Clipboard> X11Clipboard::make(const std::optional<std::string>& display) {
    auto clipboard = std::shared_ptr<X11Clipboard>(new X11Clipboard(display));
    clipboard->queue_->sync([&] { clipboard->open(); });
    return clipboard;
}

X11Clipboard::X11Clipboard(std::optional<std::string> display)
    : display_(std::move(display)), queue_(std::make_shared<SerialQueue>("velmora.clipboard")) {}

X11Clipboard::~X11Clipboard() {
    auto close = [this] {
        watch_.reset();
        selection_.reset();
    };
    if (queue_->isCurrent()) {
        close();
    } else {
        queue_->sync(close);
    }
}

void X11Clipboard::open() {
    try {
        selection_ = std::make_unique<X11Selection>(XcbConnection::open(display_), textLimit, [this] { foreignChange(); });
        std::weak_ptr<X11Clipboard> weak = weak_from_this();
        watch_ = std::make_unique<XcbEventWatch>(
            *queue_, selection_->connection(),
            [weak] {
                if (auto self = weak.lock()) self->drain();
            },
            [weak] {
                if (auto self = weak.lock()) self->lost();
            });
        available_ = true;
    } catch (const X11Error&) {
        // No display, or no XFixes: nothing to share.
        watch_.reset();
        selection_.reset();
    }
}

void X11Clipboard::reconnect() {
    queue_->async([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        self->lost();
        self->open();
        // Another server's clipboard holds something else.
        if (self->available_) self->foreignChange();
    });
}

void X11Clipboard::lost() {
    watch_.reset();
    selection_.reset();
    available_ = false;
}

void X11Clipboard::drain() {
    if (!selection_) return;
    try {
        selection_->dispatch();
    } catch (const X11Error&) {
        lost();
    }
}

void X11Clipboard::foreignChange() {
    ++changes_;
    if (!watching_) return;
    // Read after the events in hand, never from inside a dispatch.
    queue_->async([weak = weak_from_this()] {
        if (auto self = weak.lock(); self && self->watching_) self->current();
    });
}

ClipboardSnapshot X11Clipboard::snapshot() const {
    std::lock_guard lock(mutex_);
    return snapshot_.value_or(ClipboardSnapshot{});
}

void X11Clipboard::setWatching(bool on) { watching_ = on; }

ClipboardSnapshot X11Clipboard::current() {
    {
        std::lock_guard lock(mutex_);
        // Every change by another application moves the count, so a
        // snapshot of the current count is the clipboard as it is.
        if (snapshot_ && snapshot_->changeCount == changes_) return *snapshot_;
    }
    ClipboardSnapshot fresh{changes_, false, std::nullopt};
    if (selection_) {
        try {
            const auto read = selection_->read();
            fresh.concealed = read.concealed;
            fresh.text = read.text;
        } catch (const X11Error&) {
            lost();
        }
    }
    std::lock_guard lock(mutex_);
    snapshot_ = fresh;
    return fresh;
}

void X11Clipboard::read(std::function<void(ClipboardSnapshot)> done) {
    queue_->async([weak = weak_from_this(), done = std::move(done)] {
        auto self = weak.lock();
        done(self ? self->current() : ClipboardSnapshot{});
    });
}

void X11Clipboard::setText(std::string text) {
    queue_->async([weak = weak_from_this(), text = std::move(text)]() mutable {
        auto self = weak.lock();
        if (!self || !self->selection_) return;
        try {
            if (!self->selection_->own(text)) return;
            std::lock_guard lock(self->mutex_);
            self->snapshot_ = ClipboardSnapshot{self->changes_, false, std::move(text)};
        } catch (const X11Error&) {
            self->lost();
        }
    });
}

}  // namespace vel
