/*
 * Forwards input to one current injector, which is replaced whenever the display connection is
 * made anew. connect() picks either the XTEST injector or the one that drops events, and it runs
 * in the constructor, so the other methods use current_ without a check. The target bounds and the
 * count of posted events must survive a replacement and are therefore kept here. The usable_ flag
 * is held by shared pointer, so a probe may outlast this object.
 */
#include "platform/input/SessionInjector.hpp"

#include "platform/input/UnavailableInjector.hpp"
#include "platform/input/XTestInjector.hpp"
#include "platform/keyboard/InputSources.hpp"

namespace vel {

std::unique_ptr<SessionInjector> SessionInjector::make() {
    const auto session = SessionVariables::current();
    return std::make_unique<SessionInjector>(session.waylandDisplay, session.sessionType, session.display);
}

SessionInjector::SessionInjector(std::string_view waylandDisplay, std::string_view sessionType,
                                 std::string_view display)
    : waylandDisplay_(waylandDisplay), sessionType_(sessionType), display_(display) {
    // Must come first: it makes current_, whose default bounds are then taken over.
    connect();
    bounds_ = current_->targetBounds();
}

SessionInjector::~SessionInjector() = default;

void SessionInjector::connect() {
    // Cleared first, so canPost() already says no while the old injector is taken down.
    usable_->store(0);
    // Read before the reset, since an injector's own count goes away with it.
    if (current_) postedBefore_ += current_->postedCount();
    // The old injector lets go of what it held before the new one starts.
    current_.reset();
    // Input needs the same X session as the keyboard layouts.
    if (auto reason = inputSourcesUnavailableReason(waylandDisplay_, sessionType_, display_)) {
        current_ = std::make_unique<UnavailableInjector>(std::move(*reason));
        return;
    }
    const auto connection = ++connections_;
    // Marked before the injector's queue may say the connection broke.
    usable_->store(connection);
    try {
        current_ = std::make_unique<XTestInjector>(display_, [usable = usable_, connection] {
            // If connection 1 reports its break after 2 was stored, the exchange expects 1, finds
            // 2 and changes nothing.
            auto expected = connection;
            usable->compare_exchange_strong(expected, 0);
        });
    } catch (const X11Error& error) {
        // A failed connection still leaves a current_ to forward to, and a later reconnect() tries
        // again.
        usable_->store(0);
        current_ = std::make_unique<UnavailableInjector>(error.description());
    }
}

void SessionInjector::reconnect() {
    connect();
    // A new injector starts with default bounds, so the last ones set are handed over again.
    current_->setTargetBounds(bounds_);
}

void SessionInjector::setTargetBounds(Rect bounds) {
    bounds_ = bounds;
    current_->setTargetBounds(bounds);
}

void SessionInjector::post(const InputEvent& event) { current_->post(event); }

void SessionInjector::placePointer(Rect rect, std::optional<Rect> previous) { current_->placePointer(rect, previous); }

std::int64_t SessionInjector::postedCount() const { return postedBefore_ + current_->postedCount(); }

std::function<bool()> SessionInjector::canPostProbe() const {
    return [usable = usable_] { return usable->load() != 0; };
}

}  // namespace vel
