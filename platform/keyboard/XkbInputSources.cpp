/*
 * Reads the keyboard groups of an X server and tells observers when they change. Each query
 * fetches the keymap, the locked group and the rules names afresh, so there is no cached state to
 * go stale. A separate thread waits for events, filters them through isChange() and posts the
 * observers' handlers to their queues; the handlers can then query again on the owner's side. The
 * observer table is shared by both threads under its mutex, and cancelling works through a flag
 * per observer as well as by removal from the table.
 */
#include "platform/keyboard/XkbInputSources.hpp"

#include "platform/keyboard/XkbDisplay.hpp"
#include "platform/keyboard/XkbKeyCaps.hpp"

#include <pthread.h>

#include <cstring>
#include <map>
#include <mutex>

namespace vel {

// Held by shared_ptr so that observations can refer to it weakly and be cancelled even after the
// input sources are gone. The mutex guards byId and nextId.
struct XkbInputSources::Observers {
    struct Observer {
        Queue* queue;
        std::shared_ptr<std::function<void()>> handler;
        std::shared_ptr<std::atomic<bool>> active;
    };
    std::mutex mutex;
    std::map<std::uint64_t, Observer> byId;
    std::uint64_t nextId = 1;

    void notify() {
        std::lock_guard lock(mutex);
        for (const auto& [id, observer] : byId) {
            // The task carries its own copies of the handler and flag, so it needs neither the
            // table nor the lock when it runs. The flag is read at that moment, which drops calls
            // posted before a cancel.
            observer.queue->async([handler = observer.handler, active = observer.active] {
                if (*active) (*handler)();
            });
        }
    }
};

XkbInputSources::XkbInputSources(const std::string& display)
    : x_(openKeyboardDisplay(display)), observers_(std::make_shared<Observers>()) {
    auto* c = x_->get();
    const auto keyboard = setUpXkb(*x_);
    deviceId_ = keyboard.deviceId;
    xkbEventBase_ = keyboard.eventBase;
    context_.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (!context_) throw X11Error(X11Error::Code::unsupported, "xkbcommon has no context");
    root_ = x_->root();

    constexpr std::string_view rulesNames = "_XKB_RULES_NAMES";
    // The second argument, only_if_exists, is 0, so the server creates the atom if nobody has used
    // the name yet. The comparison in isChange() then works even when the property is first
    // written later.
    XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(rulesNames.size()), rulesNames.data()), nullptr));
    if (!atom) throw X11Error(X11Error::Code::requestFailed, "the X connection failed");
    rulesNamesAtom_ = atom->atom;

    wakeWindow_ = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, wakeWindow_, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    selectEvents();
    // Started last, because watch() uses the connection, the root, the atom and the wake window.
    // An exception thrown earlier in the constructor also leaves no thread to join.
    watcher_ = std::thread([this] { watch(); });
}

XkbInputSources::~XkbInputSources() {
    // Set before the message is sent: watch() ends on the wake message only when it finds this
    // flag true, and would otherwise go back to waiting while join() blocks.
    stopping_ = true;
    if (watcher_.joinable()) {
        // With an empty event mask the message goes to the window's creator:
        // this connection, whose watch thread is waiting for events.
        xcb_client_message_event_t wake{};
        wake.response_type = XCB_CLIENT_MESSAGE;
        wake.format = 32;
        wake.window = wakeWindow_;
        wake.type = XCB_ATOM_STRING;
        xcb_send_event(x_->get(), 0, wakeWindow_, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&wake));
        xcb_flush(x_->get());
        watcher_.join();
    }
    std::lock_guard lock(observers_->mutex);
    for (auto& [id, observer] : observers_->byId) *observer.active = false;
    observers_->byId.clear();
}

void XkbInputSources::selectEvents() {
    auto* c = x_->get();
    // Group locks, a new keymap and new names. Key mapping changes are left
    // out: rebinding a spare keycode to type a character changes nothing
    // the phone shows.
    xcb_xkb_select_events_details_t details{};
    // The "affect" field says which bits the request touches and the other field gives their new
    // values; with the same mask in both, each named detail is switched on.
    details.affectNewKeyboard = details.newKeyboardDetails =
        XCB_XKB_NKN_DETAIL_KEYCODES | XCB_XKB_NKN_DETAIL_GEOMETRY | XCB_XKB_NKN_DETAIL_DEVICE_ID;
    details.affectState = details.stateDetails = XCB_XKB_STATE_PART_GROUP_LOCK;
    details.affectNames = details.namesDetails =
        XCB_XKB_NAME_DETAIL_SYMBOLS | XCB_XKB_NAME_DETAIL_GROUP_NAMES | XCB_XKB_NAME_DETAIL_KEYCODES;
    xcb_xkb_select_events_aux(c, static_cast<xcb_xkb_device_spec_t>(deviceId_),
                              XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY |
                                  XCB_XKB_EVENT_TYPE_NAMES_NOTIFY,
                              0, 0, 0, 0, &details);
    // setxkbmap and desktop settings write the new configuration here after
    // loading the keymap.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, root_, XCB_CW_EVENT_MASK, &mask);
    // Sends the buffered requests now, since the watch thread only waits for events and the server
    // must know the selection first.
    xcb_flush(c);
}

bool XkbInputSources::isChange(const xcb_generic_event_t& event) const {
    // The top bit marks events sent by a client with SendEvent and is masked off. The wake
    // message, type 33, arrives as 161, and 161 & 0x7F is 33 again.
    const auto type = event.response_type & 0x7F;
    if (type == XCB_PROPERTY_NOTIFY) {
        const auto& property = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        return property.window == root_ && property.atom == rulesNamesAtom_;
    }
    // XKB uses a single event number for all its events, the base reported at setup; which one it
    // is stands in the second byte, which the generic struct calls pad0.
    if (type != xkbEventBase_) return false;
    switch (event.pad0) {  // the XKB event's own type
        case XCB_XKB_NEW_KEYBOARD_NOTIFY:
        case XCB_XKB_NAMES_NOTIFY: return true;
        case XCB_XKB_STATE_NOTIFY:
            return reinterpret_cast<const xcb_xkb_state_notify_event_t&>(event).changed & XCB_XKB_STATE_PART_GROUP_LOCK;
        default: return false;
    }
}

void XkbInputSources::watch() {
    pthread_setname_np(pthread_self(), "velmora.keyboard");
    for (;;) {
        XcbReply<xcb_generic_event_t> event(xcb_wait_for_event(x_->get()));
        // The connection closed (the server went away, which the display
        // session tells once): the watch ends here.
        if (!event) return;
        if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE &&
            reinterpret_cast<const xcb_client_message_event_t*>(event.get())->window == wakeWindow_ && stopping_)
            return;
        if (isChange(*event)) observers_->notify();
    }
}

InputSourcesObservation XkbInputSources::observeInputSources(Queue& queue, std::function<void()> handler) {
    auto active = std::make_shared<std::atomic<bool>>(true);
    std::uint64_t id;
    {
        std::lock_guard lock(observers_->mutex);
        id = observers_->nextId++;
        observers_->byId.emplace(
            id, Observers::Observer{&queue, std::make_shared<std::function<void()>>(std::move(handler)), active});
    }
    return InputSourcesObservation([weak = std::weak_ptr<Observers>(observers_), id, active] {
        *active = false;
        if (auto observers = weak.lock()) {
            std::lock_guard lock(observers->mutex);
            observers->byId.erase(id);
        }
    });
}

XkbRulesNames XkbInputSources::readRulesNames() {
    auto* c = x_->get();
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, root_, rulesNamesAtom_, XCB_ATOM_STRING, 0, 1024), nullptr));
    // A missing property comes back with type None and ends here too, giving default names. The
    // length asked for above counts 32-bit units, so up to 4096 bytes are read.
    if (!reply || reply->type != XCB_ATOM_STRING || reply->format != 8) return {};
    const auto length = xcb_get_property_value_length(reply.get());
    return XkbRulesNames::parse(std::string_view(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                                 static_cast<std::size_t>(length)));
}

std::optional<XkbInputSources::Keyboard> XkbInputSources::readKeyboard() {
    if (x_->isLost()) return std::nullopt;
    auto* c = x_->get();
    Keyboard keyboard;
    keyboard.keymap.reset(xkb_x11_keymap_new_from_device(context_.get(), c, deviceId_, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keyboard.keymap) return std::nullopt;
    XcbReply<xcb_xkb_get_state_reply_t> state(
        xcb_xkb_get_state_reply(c, xcb_xkb_get_state(c, static_cast<xcb_xkb_device_spec_t>(deviceId_)), nullptr));
    if (!state) return std::nullopt;
    const auto groups = xkb_keymap_num_layouts(keyboard.keymap.get());
    // Brings the server's group into the keymap's range: with 2 groups, a locked group of 3
    // becomes 1. A keymap without groups gives 0 and avoids a division by zero.
    keyboard.lockedGroup = groups ? state->lockedGroup % groups : 0;
    keyboard.names = readRulesNames();
    return keyboard;
}

std::vector<XkbInputSources::GroupSource> XkbInputSources::sourcesOf(const Keyboard& keyboard) {
    std::vector<GroupSource> sources;
    const auto groups = xkb_keymap_num_layouts(keyboard.keymap.get());
    for (xkb_layout_index_t group = 0; group < groups; ++group) {
        const auto id = keyboard.names.sourceId(group);
        const char* name = xkb_keymap_layout_get_name(keyboard.keymap.get(), group);
        // Groups without an id or a name are left out, so a position in this list may differ from
        // the group number. If group 1 of three is skipped, the second entry is group 2; that is
        // why the number is stored with each source.
        if (!id || !name || !*name) continue;
        sources.push_back({group, {*id, name}});
    }
    return sources;
}

std::optional<MacKeyboardInfo> XkbInputSources::currentInputSource() {
    const auto keyboard = readKeyboard();
    if (!keyboard) return std::nullopt;
    MacKeyboardInfo info;
    // An unknown id becomes the empty string and the keyboard is still reported, though
    // sourcesOf() leaves such a group out of the list.
    info.id = keyboard->names.sourceId(keyboard->lockedGroup).value_or("");
    const char* name = xkb_keymap_layout_get_name(keyboard->keymap.get(), keyboard->lockedGroup);
    info.name = name && *name ? std::string(name) : info.id;
    info.shape = keyboard->names.shape();
    info.caps = xkbKeyCaps(keyboard->keymap.get(), keyboard->lockedGroup, *info.shape);
    // Runs after the caps are read, because it overwrites those already in the list.
    if (info.id.find("Korean.2Set") != std::string::npos) applyKorean2Set(info.caps);
    for (auto& source : sourcesOf(*keyboard)) info.sources.push_back(std::move(source.source));
    return info;
}

std::vector<MacKeyboardInfo::Source> XkbInputSources::enabledInputSources() {
    std::vector<MacKeyboardInfo::Source> sources;
    if (const auto keyboard = readKeyboard()) {
        for (auto& source : sourcesOf(*keyboard)) sources.push_back(std::move(source.source));
    }
    return sources;
}

void XkbInputSources::selectInputSource(std::string_view id) {
    const auto keyboard = readKeyboard();
    if (!keyboard) return;
    for (const auto& [group, source] : sourcesOf(*keyboard)) {
        if (source.id != id) continue;
        // Only the group lock is changed: the 1 enables it, and the zeros leave locked and latched
        // modifiers and the latched group alone. When two sources share an id, the first one is
        // locked. The observers learn of the switch from the server's state event, not from here.
        xcb_xkb_latch_lock_state(x_->get(), static_cast<xcb_xkb_device_spec_t>(deviceId_), 0, 0, 1,
                                 static_cast<std::uint8_t>(group), 0, 0, 0);
        xcb_flush(x_->get());
        return;
    }
}

}  // namespace vel
