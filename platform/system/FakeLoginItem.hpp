#pragma once

#include "kit/base/AtomicFile.hpp"
#include "platform/system/LoginItem.hpp"

namespace vel {

// A login item in memory. `refuse` makes the next changes fail the way a
// desktop that cannot be written to would; `stuckOff` keeps it off whatever
// is asked, like a login item waiting for the user's approval.
class FakeLoginItem final : public LoginItem {
public:
    bool on = false;
    bool refuse = false;
    bool stuckOff = false;
    int changes = 0;

    bool enabled() const override { return on; }
    void setEnabled(bool value) override {
        ++changes;
        if (refuse) throw FileError(FileError::Code::write, "the autostart folder cannot be written");
        on = value && !stuckOff;
    }
};

}  // namespace vel
