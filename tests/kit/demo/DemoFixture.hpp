#pragma once

#include "kit/base/VelText.hpp"
#include "kit/demo/DemoDesktop.hpp"
#include "kit/keyboard/KeyChord.hpp"
#include "kit/keyboard/MacKeyCode.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vel::testing {

namespace K = MacKeyCode;

// A demo desktop on a clock the test moves by hand. The process-wide code
// mode and the translation hook are put back after each test.
class DemoFixture : public ::testing::Test {
public:
    DemoFixture() : savedCodeMode_(DemoDesktop::codeMode), savedTranslate_(VelText::translate) {
        DemoDesktop::codeMode = false;
        rebuild();
    }
    ~DemoFixture() override {
        DemoDesktop::codeMode = savedCodeMode_;
        VelText::translate = savedTranslate_;
    }

    // A fresh desktop, laid out for the code mode in force now.
    void rebuild() {
        desk = std::make_unique<DemoDesktop>();
        desk->now = [this] { return clock; };
    }
    void setCodeMode(bool on) {
        DemoDesktop::codeMode = on;
        rebuild();
    }

    void send(const InputEvent& event) { desk->handle(event); }
    void key(std::uint16_t code, bool down) { send(InputEvent::Key{code, down}); }
    // Modifiers held in order around one key press.
    void press(const std::vector<std::uint16_t>& modifiers, std::uint16_t code) {
        for (const auto& event : keyChord(modifiers, code)) send(event);
    }
    void press(std::uint16_t code) { press({}, code); }
    void media(MediaKey k) {
        send(InputEvent::Media{k, true});
        send(InputEvent::Media{k, false});
    }
    void text(const std::string& t) { send(InputEvent::Text{t}); }
    void moveTo(double x, double y) {
        // In points, through the canvas fractions the wire carries.
        send(InputEvent::MoveTo{static_cast<float>(x / desk->logicalWidth()), static_cast<float>(y / 900)});
    }
    void button(bool down, MouseButton which = MouseButton::left) { send(InputEvent::Button{which, down}); }
    void lock() { press({K::control, K::command}, K::q); }

    DemoDesktop::Snapshot state() const { return desk->snapshot(); }
    std::string toast() const {
        const auto s = desk->snapshot();
        return s.toast ? s.toast->text : "";
    }

    double clock = 100;
    std::unique_ptr<DemoDesktop> desk;

private:
    bool savedCodeMode_;
    std::function<std::string(const std::string&)> savedTranslate_;
};

}  // namespace vel::testing
