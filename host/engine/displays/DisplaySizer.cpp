/*
 * Makes a display look larger by switching it to another of its modes, and reverses that.
 * largerMode() leaves the choice to DisplaySizes, switchToLarger() records and applies it, and
 * restore() walks switched_, which holds what each display showed before. An entry in switched_
 * exists only after a switch that succeeded.
 */
#include "host/engine/displays/DisplaySizer.hpp"

namespace vel {

namespace {

// Leaves out identifier and name: equal size and rate are enough to count as the same mode.
bool sameTiming(const OutputMode& a, const OutputMode& b) {
    return DisplaySizer::sizesMode(a) == DisplaySizer::sizesMode(b);
}

}  // namespace

DisplaySizes::Mode DisplaySizer::sizesMode(const OutputMode& mode) {
    // Points are pixels here: no mode is a scaled one.
    return {mode.width, mode.height, mode.width, mode.height, mode.refreshRate};
}

std::optional<OutputMode> DisplaySizer::largerMode(std::uint32_t display) {
    const auto output = modes_.output(display);
    if (!output || !output->current) return std::nullopt;
    std::vector<DisplaySizes::Mode> candidates;
    for (const auto& mode : output->modes) {
        if (mode.usable) candidates.push_back(sizesMode(mode));
    }
    const auto chosen = DisplaySizes::larger(sizesMode(*output->current), candidates);
    if (!chosen) return std::nullopt;
    // The choice comes back as sizes and rate without an identifier, so the list is searched again
    // for the mode to set. Of two equal ones the first wins.
    for (const auto& mode : output->modes) {
        if (mode.usable && sizesMode(mode) == *chosen) return mode;
    }
    return std::nullopt;
}

std::optional<Size> DisplaySizer::switchToLarger(std::uint32_t display) {
    // A second switch would record the enlarged mode as the previous one and lose the display's
    // own.
    if (isSwitched(display)) return std::nullopt;
    const auto output = modes_.output(display);
    if (!output || !output->current) return std::nullopt;
    const auto target = largerMode(display);
    if (!target) return std::nullopt;
    ModeRestoreEntry entry{modes_.serverName(), output->name, output->current, target, {}};
    if (!ledger_.record(entry)) return std::nullopt;
    if (!modes_.setMode(display, target->id)) {
        // Nothing was switched, so no later start should find an entry for this output.
        ledger_.forget(output->name);
        return std::nullopt;
    }
    switched_[display] = Switch{output->name, *output->current, *target};
    return Size{double(target->width), double(target->height)};
}

bool DisplaySizer::restore(std::optional<std::uint32_t> except) {
    bool restored = false;
    for (auto it = switched_.begin(); it != switched_.end();) {
        if (except && it->first == *except) {
            ++it;
            continue;
        }
        const auto display = it->first;
        const Switch done = it->second;
        // Both values were copied above because erase() destroys the element; it returns the next
        // one to visit.
        it = switched_.erase(it);
        const auto output = modes_.output(display);
        if (output && output->current && sameTiming(*output->current, done.applied)) {
            if (modes_.setMode(display, done.previous.id)) restored = true;
        }
        ledger_.forget(done.output);
    }
    return restored;
}

}  // namespace vel
