#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vel::testing {

// What a window on the display received: a client of the test's own that
// covers the screen, holds the keyboard focus and reads each key with the
// keymap current when its event arrives, as a desktop application does.
struct ProbeEvent {
    enum class Kind { keyPress, keyRelease, buttonPress, buttonRelease, motion };
    Kind kind = Kind::keyPress;
    std::uint8_t detail = 0;   // keycode or button
    std::uint16_t state = 0;   // modifiers and buttons held
    std::uint32_t keysym = 0;  // keys only
    std::string text;          // what the key types, keys only
    int x = 0;
    int y = 0;
};

class XProbeWindow {
public:
    // None when the display cannot be reached or the window is not mapped
    // in time; `whyNot` says which.
    static std::unique_ptr<XProbeWindow> open(const std::string& display, std::string* whyNot = nullptr);
    ~XProbeWindow();
    XProbeWindow(const XProbeWindow&) = delete;
    XProbeWindow& operator=(const XProbeWindow&) = delete;

    bool waitFor(const std::function<bool(const std::vector<ProbeEvent>&)>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
    std::vector<ProbeEvent> events();
    // The text of the key presses so far.
    std::string typed();
    // Waits until the text typed so far is `text`.
    bool waitForTyped(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void clear();

private:
    struct X;
    explicit XProbeWindow(std::unique_ptr<X> x);
    void read();

    std::unique_ptr<X> x_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<ProbeEvent> events_;
    std::thread reader_;
};

// The keys one XTEST keyboard holds, by name of the device ("Virtual core
// XTEST keyboard"); none when it cannot be read.
std::optional<std::vector<std::uint8_t>> xtestKeysDown(const std::string& display,
                                                       const std::string& device = "Virtual core XTEST keyboard");

}  // namespace vel::testing
