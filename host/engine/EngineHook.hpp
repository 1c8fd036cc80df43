#pragma once

#include <memory>
#include <utility>

namespace vel {

class HostEngine;

// A component's hook that runs `work` with the engine. Every hook runs on
// the engine queue, where the engine outlives its components' calls; the
// weak hold covers work left after the engine went (it then returns a
// default value).
template <typename Work>
auto engineHook(std::weak_ptr<HostEngine> weak, Work work) {
    return [weak = std::move(weak), work = std::move(work)](auto&&... arguments) {
        if (auto engine = weak.lock()) return work(*engine, std::forward<decltype(arguments)>(arguments)...);
        using Result = decltype(work(std::declval<HostEngine&>(), std::forward<decltype(arguments)>(arguments)...));
        return Result();
    };
}

}  // namespace vel
