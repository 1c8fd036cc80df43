#pragma once

#include "kit/base/UniqueFd.hpp"

#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace vel {

// SIGINT, SIGTERM and SIGHUP turned into a call on the main thread: the
// handler only writes the signal's number into a pipe that Qt's loop
// watches. One at a time per process (the handler's end of the pipe is the
// one process-wide value); the signals' old handlers come back when it goes.
// A pipe that cannot be made leaves the default handlers in place.
class SignalPipe {
public:
    explicit SignalPipe(std::function<void(int signal)> onSignal);
    ~SignalPipe();
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;

    bool installed() const { return notifier_ != nullptr; }

private:
    void drain();

    std::function<void(int)> onSignal_;
    UniqueFd readEnd_;
    UniqueFd writeEnd_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace vel
