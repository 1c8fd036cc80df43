#include "kit/base/SerialQueue.hpp"
#include "platform/cover/LocalInputWatch.hpp"
#include "platform/x11/XcbEventDispatcher.hpp"
#include "platform/x11/XcbEventWatch.hpp"

#include <xcb/xinput.h>

#include <cstring>
#include <mutex>
#include <set>
#include <string_view>

namespace vel {

namespace {

constexpr std::uint16_t rawEvents[] = {
    XCB_INPUT_RAW_KEY_PRESS,   XCB_INPUT_RAW_KEY_RELEASE,  XCB_INPUT_RAW_BUTTON_PRESS, XCB_INPUT_RAW_BUTTON_RELEASE,
    XCB_INPUT_RAW_MOTION,      XCB_INPUT_RAW_TOUCH_BEGIN,  XCB_INPUT_RAW_TOUCH_UPDATE, XCB_INPUT_RAW_TOUCH_END,
};

// The host's injector posts through the XTEST devices of the core master
// pair; everything else that moves is a person.
std::set<std::uint16_t> hostDevices(XcbConnection& x) {
    auto reply = x.reply(xcb_input_xi_query_device_reply, xcb_input_xi_query_device(x.get(), XCB_INPUT_DEVICE_ALL));
    std::set<std::uint16_t> devices;
    if (!reply) return devices;
    struct Device {
        std::uint16_t id;
        std::uint16_t type;
        std::uint16_t attachment;
        std::string name;
    };
    std::vector<Device> all;
    for (auto it = xcb_input_xi_query_device_infos_iterator(reply.get()); it.rem; xcb_input_xi_device_info_next(&it)) {
        const auto* info = it.data;
        all.push_back({info->deviceid, info->type, info->attachment,
                       std::string(xcb_input_xi_device_info_name(info),
                                   static_cast<std::size_t>(xcb_input_xi_device_info_name_length(info)))});
    }
    std::set<std::uint16_t> coreMasters;
    for (const auto& d : all) {
        if (d.name == "Virtual core pointer" || d.name == "Virtual core keyboard") coreMasters.insert(d.id);
    }
    for (const auto& d : all) {
        const bool slave = d.type == XCB_INPUT_DEVICE_TYPE_SLAVE_POINTER || d.type == XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD;
        if (slave && coreMasters.contains(d.attachment) && d.name.find("XTEST") != std::string::npos) devices.insert(d.id);
    }
    return devices;
}

void selectEvents(XcbConnection& x) {
    // Two masks in one request: raw input of every master, hierarchy
    // changes of every device.
    struct Mask {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    };
    std::uint32_t raw = 0;
    for (const auto type : rawEvents) raw |= 1u << type;
    const Mask masks[] = {{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, raw},
                          {{XCB_INPUT_DEVICE_ALL, 1}, XCB_INPUT_XI_EVENT_MASK_HIERARCHY}};
    if (x.check(xcb_input_xi_select_events_checked(x.get(), x.root(), 2,
                                                   reinterpret_cast<const xcb_input_event_mask_t*>(masks)))) {
        throw X11Error(X11Error::Code::requestFailed, "the X server refused to report raw input");
    }
}

class X11LocalInputWatch final : public LocalInputWatch {
public:
    explicit X11LocalInputWatch(std::optional<std::string> display)
        : display_(std::move(display)), queue_(std::make_unique<SerialQueue>("velmora.cover.input")) {}
    ~X11LocalInputWatch() override {
        stop();
        queue_.reset();
    }

    void setOnLocalInput(std::function<void()> onLocalInput) override {
        std::lock_guard lock(mutex_);
        onLocalInput_ = std::move(onLocalInput);
    }

    std::optional<std::string> start() override {
        std::optional<std::string> failure;
        queue_->sync([&] {
            if (watcher_) return;
            try {
                watcher_ = openWatcher();
            } catch (const X11Error& error) {
                failure = error.description();
            }
        });
        return failure;
    }

    void stop() override {
        queue_->sync([&] { watcher_.reset(); });
    }

private:
    struct Watcher {
        std::unique_ptr<XcbConnection> x;
        XcbEventDispatcher dispatcher;
        std::set<std::uint16_t> host;
        std::unique_ptr<XcbEventWatch> watch;
        bool seen = false;
    };

    std::unique_ptr<Watcher> openWatcher() {
        auto watcher = std::make_unique<Watcher>();
        watcher->x = XcbConnection::open(display_);
        auto& x = *watcher->x;
        const auto opcode = x.requireExtension(X11Extension::xinput, 2, 2).majorOpcode;
        selectEvents(x);
        watcher->host = hostDevices(x);
        auto* w = watcher.get();
        for (const auto type : rawEvents) {
            watcher->dispatcher.onGeneric(opcode, type, [w](const xcb_generic_event_t& event) {
                const auto& raw = reinterpret_cast<const xcb_input_raw_key_press_event_t&>(event);
                if (!w->host.contains(raw.sourceid)) w->seen = true;
            });
        }
        watcher->dispatcher.onGeneric(opcode, XCB_INPUT_HIERARCHY,
                                      [w](const xcb_generic_event_t&) { w->host = hostDevices(*w->x); });
        watcher->watch = std::make_unique<XcbEventWatch>(*queue_, x, [this] { drain(); });
        // Events read while waiting for the replies above never wake the watch.
        drain(*watcher);
        return watcher;
    }

    void drain() {
        if (watcher_) drain(*watcher_);
    }

    // Everything the server has sent so far is one report at most: a burst
    // of motion is one hop for whoever listens.
    void drain(Watcher& watcher) {
        watcher.seen = false;
        try {
            watcher.dispatcher.dispatchPending(*watcher.x);
        } catch (const X11Error&) {
            // The display went away: nobody can type on it any more.
            watcher.watch.reset();
        }
        if (!watcher.seen) return;
        std::lock_guard lock(mutex_);
        if (onLocalInput_) onLocalInput_();
    }

    std::optional<std::string> display_;
    std::mutex mutex_;
    std::function<void()> onLocalInput_;
    std::unique_ptr<SerialQueue> queue_;
    std::unique_ptr<Watcher> watcher_;  // on queue_ only
};

}  // namespace

std::unique_ptr<LocalInputWatch> makeX11LocalInputWatch(std::optional<std::string> display) {
    return std::make_unique<X11LocalInputWatch>(std::move(display));
}

}  // namespace vel
