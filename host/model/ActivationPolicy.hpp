#pragma once

namespace vel {

enum class Activation { regular, accessory };

// Whether the application shows in the dock. Main thread only.
class ActivationPolicy {
public:
    virtual ~ActivationPolicy() = default;
    virtual Activation current() const = 0;
    virtual void set(Activation activation) = 0;
};

// Linux desktops give no application its own dock icon apart from its
// windows, so the policy is only remembered; the windows alone decide what
// shows.
class RecordedActivationPolicy final : public ActivationPolicy {
public:
    Activation current() const override { return current_; }
    void set(Activation activation) override {
        current_ = activation;
        ++changes_;
    }
    int changes() const { return changes_; }

private:
    Activation current_ = Activation::regular;
    int changes_ = 0;
};

}  // namespace vel
