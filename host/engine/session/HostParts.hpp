#pragma once

#include <map>
#include <memory>
#include <typeindex>
#include <vector>

namespace vel {

// The host's long-lived capabilities (the picture's pipeline, the cover,
// the lock watch, the relay, …), each made once by the part list and kept
// here by its type, so the engine names none of them and a new one needs
// no field of its own. They are let go in the reverse order of their
// making. Engine queue only, like the parts themselves.
class HostParts {
public:
    HostParts() = default;
    HostParts(const HostParts&) = delete;
    HostParts& operator=(const HostParts&) = delete;
    ~HostParts() {
        while (!order_.empty()) {
            byType_.erase(order_.back());
            order_.pop_back();
        }
    }

    template <typename T>
    T& add(std::shared_ptr<T> part) {
        auto& added = *part;
        byType_[typeid(T)] = std::move(part);
        order_.push_back(typeid(T));
        return added;
    }
    // The part of type T; the part list made every one the engine asks for.
    template <typename T>
    T& get() const {
        return *static_cast<T*>(byType_.at(typeid(T)).get());
    }
    template <typename T>
    T* find() const {
        const auto found = byType_.find(typeid(T));
        return found == byType_.end() ? nullptr : static_cast<T*>(found->second.get());
    }
    template <typename T>
    std::shared_ptr<T> shared() const {
        return std::static_pointer_cast<T>(byType_.at(typeid(T)));
    }

private:
    std::map<std::type_index, std::shared_ptr<void>> byType_;
    std::vector<std::type_index> order_;
};

}  // namespace vel
