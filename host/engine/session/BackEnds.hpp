#pragma once

#include <map>
#include <memory>
#include <type_traits>
#include <typeindex>

namespace vel {

// The back ends that one part alone uses (the pointer's picture, the
// desktops, …), kept by the type the part asks for, so a new part with a
// back end of its own needs no named field among the engine's services:
// the standard services add it, the part list finds it. Filled once before
// the engine is built and read only while its parts are made.
class BackEnds {
public:
    // Kept under T, which the caller names: a fake or a platform class is
    // found under the interface its part asks for.
    template <typename T>
    void add(std::shared_ptr<std::type_identity_t<T>> backEnd) {
        byType_[typeid(T)] = std::move(backEnd);
    }
    // The back end kept under T; none where it was never added (or added
    // empty), which the part that wants it must allow for.
    template <typename T>
    std::shared_ptr<T> find() const {
        const auto found = byType_.find(typeid(T));
        return found == byType_.end() ? nullptr : std::static_pointer_cast<T>(found->second);
    }

private:
    std::map<std::type_index, std::shared_ptr<void>> byType_;
};

}  // namespace vel
