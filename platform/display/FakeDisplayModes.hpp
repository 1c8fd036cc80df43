/*
 * Answers display questions from a plain in-memory state instead of a server. A test builds
 * displays with the static helper, puts them in a shared state and hands that state to the object;
 * it can then edit the displays or set the refusal flags between calls and read back what was
 * done. Lookups by identifier share one private search, and changes are written straight into the
 * shared state, so the next answer shows them.
 */
#pragma once

#include "platform/display/DisplayModes.hpp"

#include <algorithm>
#include <memory>

namespace vel {

// Displays in memory: setting a mode resizes the display, added modes get
// fresh identifiers, and every call is counted so tests see what changed.
class FakeDisplayModes final : public DisplayModes {
public:
    struct Display {
        OutputState output;
        Rect bounds;
        bool primary = false;
    };
    struct State {
        std::string server = ":fake";
        std::vector<Display> displays;
        // Incremented before use, so the first added mode gets 1001.
        std::uint32_t nextModeID = 1000;
        bool refuseSet = false;
        bool refuseAdd = false;
        // Counts only the mode switches that went through; refused or unknown ones leave it alone.
        int sets = 0;
        // Holds each mode identifier passed to deletion, in call order, whether or not a display
        // had it.
        std::vector<std::uint32_t> deleted;
    };

    explicit FakeDisplayModes(std::shared_ptr<State> state) : state_(std::move(state)) {}

    // A display showing the first of `sizes` (w × h at 60 Hz), identifier `id`.
    static Display display(std::uint32_t id, std::string name, std::vector<Size> sizes, bool virtualOutput = false,
                           double x = 0) {
        Display d;
        d.output.display = id;
        d.output.name = std::move(name);
        d.output.takesHostModes = virtualOutput;
        // Display 2 with two sizes gets modes 201 and 202.
        std::uint32_t modeID = id * 100;
        for (const auto& size : sizes) {
            d.output.modes.push_back({++modeID, "", std::int64_t(size.width), std::int64_t(size.height), 60, true});
        }
        // With no sizes the display has no current mode and an empty rectangle, and
        // activeDisplays() leaves it out.
        if (!d.output.modes.empty()) d.output.current = d.output.modes.front();
        d.bounds = {x, 0, sizes.empty() ? 0 : sizes[0].width, sizes.empty() ? 0 : sizes[0].height};
        return d;
    }

    std::string serverName() const override { return state_->server; }

    std::vector<ActiveDisplay> activeDisplays() override {
        std::vector<ActiveDisplay> active;
        for (const auto& d : state_->displays) {
            if (!d.output.current) continue;
            active.push_back({d.output.display, d.output.name, d.bounds, d.primary, d.output.current->refreshRate});
        }
        return active;
    }

    std::optional<OutputState> output(std::uint32_t display) override {
        if (auto* d = find(display)) return d->output;
        return std::nullopt;
    }

    std::optional<OutputState> outputNamed(const std::string& name) override {
        for (const auto& d : state_->displays) {
            if (d.output.name == name) return d.output;
        }
        return std::nullopt;
    }

    bool setMode(std::uint32_t display, std::uint32_t mode) override {
        auto* d = find(display);
        if (!d || state_->refuseSet) return false;
        auto& modes = d->output.modes;
        auto it = std::find_if(modes.begin(), modes.end(), [&](const OutputMode& m) { return m.id == mode; });
        if (it == modes.end()) return false;
        ++state_->sets;
        // A copy, so deleting the mode from the list later leaves the current one as it was.
        d->output.current = *it;
        d->bounds.width = double(it->width);
        d->bounds.height = double(it->height);
        return true;
    }

    std::optional<OutputMode> addMode(std::uint32_t display, std::int64_t width, std::int64_t height) override {
        auto* d = find(display);
        if (!d || state_->refuseAdd) return std::nullopt;
        OutputMode mode{++state_->nextModeID, "added", width, height, 60, true};
        d->output.modes.push_back(mode);
        return mode;
    }

    void deleteMode(std::uint32_t display, std::uint32_t mode) override {
        state_->deleted.push_back(mode);
        if (auto* d = find(display)) std::erase_if(d->output.modes, [&](const OutputMode& m) { return m.id == mode; });
    }

private:
    // The pointer is into the state's vector and holds only until displays are added or removed
    // there.
    Display* find(std::uint32_t display) {
        for (auto& d : state_->displays) {
            if (d.output.display == display) return &d;
        }
        return nullptr;
    }

    std::shared_ptr<State> state_;
};

}  // namespace vel
