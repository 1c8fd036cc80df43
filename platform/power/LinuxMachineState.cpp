/*
 * Reads the lid, power source, displays and network hardware addresses of a Linux machine. Lid and
 * battery are flags that bus callbacks keep current, so reading them waits for nothing. The
 * display answers come from the X server over a connection fetched for each question, except that
 * the main display's sleep state is reused for up to a second. Hardware addresses are gathered
 * from the system's interface list on each call, then ordered and cut to the limit by a separate
 * function that needs no system access.
 */
#include "kit/base/Queue.hpp"
#include "platform/dbus/DbusBus.hpp"
#include "platform/display/CurrentXConnection.hpp"
#include "platform/power/MachineState.hpp"
#include "platform/x11/XcbConnection.hpp"

#include <xcb/dpms.h>
#include <xcb/randr.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <ifaddrs.h>
#include <linux/if_arp.h>
#include <linux/if_packet.h>
#include <map>
#include <sys/socket.h>

namespace vel {

namespace {

constexpr std::size_t addressLimit = 4;

// A boolean property kept current from the bus: read once, then followed
// through PropertiesChanged. False until known. It keeps the bus, which its
// subscription needs until it ends.
class BusFlag {
public:
    BusFlag(std::shared_ptr<DbusBus> bus, std::string destination, std::string path, std::string interface,
            std::string name)
        : bus_(bus), value_(std::make_shared<std::atomic<bool>>(false)) {
        auto value = value_;
        // Subscribed before the first read is queued, so a change that falls between the two still
        // arrives as a signal. The callbacks share the value rather than this object, so they do
        // not depend on its lifetime.
        subscription_ = bus->subscribe({path, "org.freedesktop.DBus.Properties", "PropertiesChanged"},
                                       [value, interface, name](DbusMessage& signal) {
                                           if (auto changed = signal.changedBool(interface, name)) *value = *changed;
                                       });
        bus->run([bus = bus.get(), value, destination, path, interface, name] {
            // The property comes wrapped in a variant. A read that fails leaves the flag false
            // until a change signal brings a value.
            auto read = bus->callNow<bool>(DbusBus::propertyGet(destination, path), {interface, name},
                                           DbusBus::variantBool);
            *value = read.value.value_or(false);
        });
    }
    bool get() const { return *value_; }

private:
    std::shared_ptr<DbusBus> bus_;
    std::shared_ptr<std::atomic<bool>> value_;
    DbusBus::Subscription subscription_;
};

// The system lists one entry per address, so an interface can appear several times: once with its
// hardware address and again for an IPv4 address. The entries are passed on unjoined, and
// chooseMacAddresses brings them together by name. A failed listing gives an empty result.
std::vector<HardwareAddressEntry> readInterfaces() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return {};
    std::vector<HardwareAddressEntry> entries;
    for (auto* entry = list; entry; entry = entry->ifa_next) {
        // An interface without an address of any kind has a null pointer here.
        if (!entry->ifa_addr || !entry->ifa_name) continue;
        HardwareAddressEntry item{entry->ifa_name, {}, false};
        if (entry->ifa_addr->sa_family == AF_INET) {
            item.hasIPv4 = true;
        } else if (entry->ifa_addr->sa_family == AF_PACKET) {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
            // Physical hardware of the Ethernet kind (wired or wireless).
            if (link->sll_hatype != ARPHRD_ETHER || link->sll_halen != 6) continue;
            std::error_code error;
            // In sysfs an interface backed by hardware has a "device" entry; bridges, tunnels and
            // other virtual ones of the Ethernet type lack it. With the error argument a failed
            // lookup counts as missing instead of throwing past the freeing of the list.
            if (!std::filesystem::exists(std::filesystem::path("/sys/class/net") / entry->ifa_name / "device", error)) {
                continue;
            }
            // Six pairs of digits, five colons and the terminating null: 12 + 5 + 1 = 18.
            char text[18];
            std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", link->sll_addr[0], link->sll_addr[1],
                          link->sll_addr[2], link->sll_addr[3], link->sll_addr[4], link->sll_addr[5]);
            if (std::all_of(link->sll_addr, link->sll_addr + 6, [](unsigned char b) { return b == 0; })) continue;
            item.hardwareAddress = text;
        } else {
            continue;
        }
        entries.push_back(std::move(item));
    }
    ::freeifaddrs(list);
    return entries;
}

class LinuxMachineState final : public MachineState {
public:
    LinuxMachineState(std::shared_ptr<DbusBus> system, std::shared_ptr<DisplaySession> displays,
                      const std::optional<std::string>& display)
        : lid_(system, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
               "LidClosed"),
          battery_(system, "org.freedesktop.UPower", "/org/freedesktop/UPower", "org.freedesktop.UPower", "OnBattery"),
          x_(std::move(displays), display) {}

    bool isLidClosed() override { return lid_.get(); }
    bool isOnBattery() override { return battery_.get(); }

    bool mainDisplayAsleep() override {
        // Asked for every input event and every sound buffer; what it decides
        // (whether input wakes the display first) is well served by an
        // answer up to a second old, and a round trip, or even a look at the
        // session, each time is not.
        const auto now = SteadyClock::now();
        // An answer is reused only for the connection it came from. Asked at 0 ms, it serves a
        // call at 400 ms, while one at 1000 ms asks the server again.
        if (dpms_ && dpms_->connection == x_.opened() && now - dpms_->at < dpmsAnswerLife) return dpms_->asleep;
        auto* x = x_.get();
        // A display that cannot be asked counts as awake, and that answer is kept for the second
        // too.
        const bool dark = x && asleep(*x).value_or(false);
        // Looked up again here, because the get above may have made a new connection.
        dpms_ = DpmsAnswer{x_.opened(), now, dark};
        return dark;
    }

    std::optional<std::vector<std::uint32_t>> awakeDisplays(std::optional<std::uint32_t> excluding) override {
        auto* x = x_.get();
        if (!x) return std::nullopt;
        try {
            const auto dark = asleep(*x);
            // An unreadable state must not pass for an empty list, which would say that the
            // computer is dark.
            if (!dark) return std::nullopt;
            if (*dark) return std::vector<std::uint32_t>{};
            // Without RandR the screen cannot be told apart into monitors, so one lit display with
            // id 0 stands for it; excluding is not applied here.
            if (!x->extension(X11Extension::randr).present) return std::vector<std::uint32_t>{0};
            // The last argument asks for active monitors only.
            auto monitors = x->reply(xcb_randr_get_monitors_reply, xcb_randr_get_monitors(x->get(), x->root(), 1));
            if (!monitors) return std::nullopt;
            std::vector<std::uint32_t> ids;
            for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                // A monitor is named by its first output, as the display list names it.
                const auto outputs = xcb_randr_monitor_info_outputs_length(it.data);
                const std::uint32_t id = outputs > 0 ? xcb_randr_monitor_info_outputs(it.data)[0] : it.data->name;
                // An empty excluding equals no id, so nothing is left out then.
                if (id != excluding) ids.push_back(id);
            }
            return ids;
        } catch (const X11Error&) {
            return std::nullopt;
        }
    }

    std::vector<std::string> macAddresses() override { return chooseMacAddresses(readInterfaces()); }

private:
    // Whether DPMS has the displays off: false without DPMS, none when the
    // server cannot be asked.
    static std::optional<bool> asleep(XcbConnection& x) {
        try {
            const auto* extension = xcb_get_extension_data(x.get(), &xcb_dpms_id);
            // A lost connection also yields no extension data. Throwing here turns that into
            // "cannot be asked" instead of the false that means a server without DPMS.
            x.throwIfLost();
            if (!extension || !extension->present) return false;
            auto info = x.reply(xcb_dpms_info_reply, xcb_dpms_info(x.get()));
            if (!info) return std::nullopt;
            // Standby, suspend and off all count as asleep. The power level matters only while
            // DPMS is enabled.
            return info->state && info->power_level != XCB_DPMS_DPMS_MODE_ON;
        } catch (const X11Error&) {
            return std::nullopt;
        }
    }

    static constexpr auto dpmsAnswerLife = std::chrono::seconds(1);
    // The sleep state last read, with the connection and time that decide whether it may be used
    // again.
    struct DpmsAnswer {
        std::uint64_t connection;
        TimePoint at;
        bool asleep;
    };

    BusFlag lid_;
    BusFlag battery_;
    CurrentXConnection x_;
    std::optional<DpmsAnswer> dpms_;
};

}  // namespace

// Joins the entries by interface name. An interface needs a hardware address to be listed, so one
// with only an IPv4 entry, such as loopback, drops out. If an interface has several hardware
// entries, the last one counts.
std::vector<std::string> chooseMacAddresses(const std::vector<HardwareAddressEntry>& entries) {
    std::map<std::string, std::string> addresses;
    std::map<std::string, bool> ipv4;
    for (const auto& entry : entries) {
        if (entry.hasIPv4) ipv4[entry.name] = true;
        if (!entry.hardwareAddress.empty()) addresses[entry.name] = entry.hardwareAddress;
    }
    std::vector<std::string> names;
    for (const auto& [name, address] : addresses) names.push_back(name);
    // The names come out of the map in order, and the stable sort keeps that order within both
    // groups. With eth0 and eth1 lacking IPv4 and wlan0 having it, the result is wlan0, eth0,
    // eth1.
    std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        return ipv4.count(a) > ipv4.count(b);
    });
    std::vector<std::string> result;
    for (const auto& name : names) {
        // The cut comes after sorting, so interfaces without IPv4 are the first to be left out.
        if (result.size() == addressLimit) break;
        result.push_back(addresses[name]);
    }
    return result;
}

std::unique_ptr<MachineState> makeLinuxMachineState(std::shared_ptr<DbusBus> system,
                                                    std::shared_ptr<DisplaySession> displays,
                                                    const std::optional<std::string>& display) {
    return std::make_unique<LinuxMachineState>(std::move(system), std::move(displays), display);
}

}  // namespace vel
