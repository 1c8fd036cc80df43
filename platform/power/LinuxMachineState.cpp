#include "platform/dbus/DbusBus.hpp"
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
// through PropertiesChanged. False until known.
class BusFlag {
public:
    BusFlag(std::shared_ptr<DbusBus> bus, std::string destination, std::string path, std::string interface,
            std::string name)
        : value_(std::make_shared<std::atomic<bool>>(false)) {
        auto value = value_;
        subscription_ = bus->subscribe({path, "org.freedesktop.DBus.Properties", "PropertiesChanged"},
                                       [value, interface, name](DbusMessage& signal) {
                                           if (auto changed = signal.changedBool(interface, name)) *value = *changed;
                                       });
        bus->run([bus = bus.get(), value, destination, path, interface, name] {
            auto read = bus->callNow<bool>(DbusBus::propertyGet(destination, path), {interface, name},
                                           DbusBus::variantBool);
            *value = read.value.value_or(false);
        });
    }
    bool get() const { return *value_; }

private:
    std::shared_ptr<std::atomic<bool>> value_;
    DbusBus::Subscription subscription_;
};

std::vector<HardwareAddressEntry> readInterfaces() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return {};
    std::vector<HardwareAddressEntry> entries;
    for (auto* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || !entry->ifa_name) continue;
        HardwareAddressEntry item{entry->ifa_name, {}, false};
        if (entry->ifa_addr->sa_family == AF_INET) {
            item.hasIPv4 = true;
        } else if (entry->ifa_addr->sa_family == AF_PACKET) {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
            // Physical hardware of the Ethernet kind (wired or wireless).
            if (link->sll_hatype != ARPHRD_ETHER || link->sll_halen != 6) continue;
            std::error_code error;
            if (!std::filesystem::exists(std::filesystem::path("/sys/class/net") / entry->ifa_name / "device", error)) {
                continue;
            }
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
    LinuxMachineState(std::shared_ptr<DbusBus> system, const std::optional<std::string>& display)
        : lid_(system, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
               "LidClosed"),
          battery_(system, "org.freedesktop.UPower", "/org/freedesktop/UPower", "org.freedesktop.UPower", "OnBattery"),
          display_(display),
          x_(XcbConnection::tryOpen(display)) {}

    bool isLidClosed() override { return lid_.get(); }
    bool isOnBattery() override { return battery_.get(); }

    bool mainDisplayAsleep() override {
        if (!usable()) return false;
        const auto* extension = xcb_get_extension_data(x_->get(), &xcb_dpms_id);
        if (!extension || !extension->present) return false;
        XcbReply<xcb_dpms_info_reply_t> info(xcb_dpms_info_reply(x_->get(), xcb_dpms_info(x_->get()), nullptr));
        return info && info->state && info->power_level != XCB_DPMS_DPMS_MODE_ON;
    }

    std::vector<std::uint32_t> awakeDisplays(std::optional<std::uint32_t> excluding) override {
        if (!usable() || mainDisplayAsleep()) return {};
        const auto* extension = xcb_get_extension_data(x_->get(), &xcb_randr_id);
        if (!extension || !extension->present) return {0};
        XcbReply<xcb_randr_get_monitors_reply_t> monitors(
            xcb_randr_get_monitors_reply(x_->get(), xcb_randr_get_monitors(x_->get(), x_->root(), 1), nullptr));
        if (!monitors) return {};
        std::vector<std::uint32_t> ids;
        for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem;
             xcb_randr_monitor_info_next(&it)) {
            // A monitor is named by its first output, as the display list names it.
            const auto outputs = xcb_randr_monitor_info_outputs_length(it.data);
            const std::uint32_t id = outputs > 0 ? xcb_randr_monitor_info_outputs(it.data)[0] : it.data->name;
            if (id != excluding) ids.push_back(id);
        }
        return ids;
    }

    std::vector<std::string> macAddresses() override { return chooseMacAddresses(readInterfaces()); }

private:
    // A server that went away is looked for again at the next question, so
    // the displays of the one that came back are counted.
    bool usable() {
        if (!x_ || x_->isLost()) x_ = XcbConnection::tryOpen(display_);
        return x_ != nullptr;
    }

    BusFlag lid_;
    BusFlag battery_;
    std::optional<std::string> display_;
    std::unique_ptr<XcbConnection> x_;
};

}  // namespace

std::vector<std::string> chooseMacAddresses(const std::vector<HardwareAddressEntry>& entries) {
    std::map<std::string, std::string> addresses;
    std::map<std::string, bool> ipv4;
    for (const auto& entry : entries) {
        if (entry.hasIPv4) ipv4[entry.name] = true;
        if (!entry.hardwareAddress.empty()) addresses[entry.name] = entry.hardwareAddress;
    }
    std::vector<std::string> names;
    for (const auto& [name, address] : addresses) names.push_back(name);
    std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        return ipv4.count(a) > ipv4.count(b);
    });
    std::vector<std::string> result;
    for (const auto& name : names) {
        if (result.size() == addressLimit) break;
        result.push_back(addresses[name]);
    }
    return result;
}

std::unique_ptr<MachineState> makeLinuxMachineState(std::shared_ptr<DbusBus> system,
                                                    const std::optional<std::string>& display) {
    return std::make_unique<LinuxMachineState>(std::move(system), display);
}

}  // namespace vel
