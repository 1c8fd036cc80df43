/*
 * Follows chosen root window properties over a connection of its own and tells a reader when they
 * change. Opening connects, resolves the atoms and resumes a watch asked for earlier; events then
 * arrive through the event watch and end in drain, which merges them into calls of the reader's
 * callback. Any failure on the way drops the connection, the watch and the atoms together, while
 * the callbacks stay for the next open.
 */
#include "platform/x11/X11RootWatch.hpp"

#include "platform/x11/AtomCache.hpp"

#include <algorithm>

namespace vel {

X11RootWatch::X11RootWatch(AsioQueue& thread, std::optional<std::string> display, std::vector<std::string> atomNames)
    : thread_(thread), display_(std::move(display)), atomNames_(std::move(atomNames)) {}

X11RootWatch::~X11RootWatch() { close(); }

void X11RootWatch::close() {
    // The watch goes first, as it was made on the connection freed next.
    events_.reset();
    x_.reset();
    atoms_.clear();
}

bool X11RootWatch::open() {
    close();
    try {
        x_ = XcbConnection::open(display_);
        AtomCache cache(*x_);
        // Kept in the order of the names, because atom() looks them up by index.
        for (const auto& name : atomNames_) atoms_.push_back(cache.get(name));
        if (changed_) startWatching();
    } catch (const X11Error&) {
        close();
        return false;
    }
    return true;
}

void X11RootWatch::watch(std::function<void()> changed, std::function<void()> lost) {
    changed_ = std::move(changed);
    lost_ = std::move(lost);
    if (!x_) return;
    try {
        startWatching();
    } catch (const X11Error&) {
        // The failure shows only as a missing connection; `lost` is not called for it.
        close();
    }
}

void X11RootWatch::startWatching() {
    events_.reset();
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(x_->get(), x_->root(), XCB_CW_EVENT_MASK, &mask);
    // Requests wait in XCB's buffer until flushed; without this the server might not learn of the
    // selection, and no event would come.
    x_->flush();
    events_ = std::make_unique<XcbEventWatch>(
        thread_, *x_, [this] { drain(); },
        [this] {
            close();
            if (lost_) lost_();
        });
}

void X11RootWatch::drain() {
    // What `changed` reads can pull later events in: go round until a pass
    // finds nothing of ours.
    while (x_ && changed_) {
        bool ours = false;
        while (XcbEvent event{xcb_poll_for_event(x_->get())}) {
            // The top bit only marks events sent by another client; masking it lets both kinds
            // match.
            switch (event->response_type & 0x7f) {
                case XCB_PROPERTY_NOTIFY: {
                    const auto property = reinterpret_cast<const xcb_property_notify_event_t*>(event.get())->atom;
                    if (std::find(atoms_.begin(), atoms_.end(), property) != atoms_.end()) ours = true;
                    break;
                }
                // Only windows the reader watches itself send these.
                case XCB_UNMAP_NOTIFY:
                case XCB_DESTROY_NOTIFY: ours = true; break;
                default: break;
            }
        }
        if (!ours) return;
        // Called after the queue is empty, so ten changes waiting together cause one call.
        changed_();
    }
}

}  // namespace vel
