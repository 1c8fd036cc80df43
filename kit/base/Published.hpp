#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace vel {

// An observable value. The engine assigns its published state on the main
// queue only; subscribers are called there, after the value has changed, in
// subscription order. Reading is safe from any thread.
template <typename T>
class Published {
public:
    using Observer = std::function<void(const T&)>;

    // Keeps a subscription alive; destroying it (or calling cancel) stops the
    // calls. It may outlive the published value.
    class Subscription {
    public:
        Subscription() = default;
        explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
        Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
        Subscription& operator=(Subscription&& other) noexcept {
            if (this != &other) {
                cancel();
                cancel_ = std::exchange(other.cancel_, nullptr);
            }
            return *this;
        }
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription() { cancel(); }
        void cancel() {
            if (cancel_) std::exchange(cancel_, nullptr)();
        }

    private:
        std::function<void()> cancel_;
    };

    Published() : shared_(std::make_shared<Shared>(T{})) {}
    // Values without a default (a status with cases) start from `initial`.
    explicit Published(T initial) : shared_(std::make_shared<Shared>(std::move(initial))) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    T get() const {
        std::lock_guard lock(shared_->mutex);
        return shared_->value;
    }
    T operator()() const { return get(); }

    void set(T value) {
        std::map<std::uint64_t, Observer> observers;
        {
            std::lock_guard lock(shared_->mutex);
            shared_->value = value;
            observers = shared_->observers;
        }
        for (auto& [id, observer] : observers) observer(value);
    }
    Published& operator=(T value) {
        set(std::move(value));
        return *this;
    }
    // Sets the value as `change` leaves a copy of it: for an owner that
    // changes a few fields and keeps the rest.
    template <typename Change>
    void update(Change&& change) {
        T value = get();
        change(value);
        set(std::move(value));
    }

    // The observer is called with every later value (not the current one).
    [[nodiscard]] Subscription subscribe(Observer observer) {
        std::uint64_t id;
        {
            std::lock_guard lock(shared_->mutex);
            id = shared_->nextId++;
            shared_->observers.emplace(id, std::move(observer));
        }
        std::weak_ptr<Shared> weak = shared_;
        return Subscription([weak, id] {
            if (auto shared = weak.lock()) {
                std::lock_guard lock(shared->mutex);
                shared->observers.erase(id);
            }
        });
    }

private:
    struct Shared {
        explicit Shared(T initial) : value(std::move(initial)) {}
        std::mutex mutex;
        T value;
        std::map<std::uint64_t, Observer> observers;
        std::uint64_t nextId = 0;
    };
    std::shared_ptr<Shared> shared_;
};

}  // namespace vel
