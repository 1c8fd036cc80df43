/*
 * Carries a signal out of its handler, where few calls are allowed, into ordinary code: the
 * handler writes one byte, the event loop sees the pipe readable, and `drain` calls back once per
 * byte. `signalWriteEnd` is the state they share, and -1 means no object holds the handlers.
 */
#include "host/shell/SignalPipe.hpp"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace vel {

namespace {

constexpr int handledSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Where the handler writes; a signal handler can reach nothing else.
std::atomic<int> signalWriteEnd{-1};

extern "C" void writeSignal(int signal) {
    // The interrupted code may be about to read `errno`, which `write` can change.
    const int saved = errno;
    const int fd = signalWriteEnd.load();
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signal);
        [[maybe_unused]] auto ignored = ::write(fd, &number, 1);
    }
    errno = saved;
}

}  // namespace

SignalPipe::SignalPipe(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal)) {
    int fds[2];
    // Non-blocking at both ends: a full pipe must not hang the handler, and `drain` must get an
    // error instead of waiting once the pipe is empty.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    readEnd_.reset(fds[0]);
    writeEnd_.reset(fds[1]);
    int expected = -1;
    // A second object loses this exchange and stops without a notifier, so its destructor leaves
    // the first one's handlers alone.
    if (!signalWriteEnd.compare_exchange_strong(expected, writeEnd_.get())) return;
    notifier_ = std::make_unique<QSocketNotifier>(readEnd_.get(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { drain(); });
    struct sigaction action {};
    action.sa_handler = writeSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : handledSignals) ::sigaction(signal, &action, nullptr);
}

SignalPipe::~SignalPipe() {
    if (!notifier_) return;
    // The handlers go first, then the shared descriptor, and the pipe closes last with the
    // members, as a later signal must not write to a closed or reused number.
    for (int signal : handledSignals) ::signal(signal, SIG_DFL);
    signalWriteEnd.store(-1);
}

void SignalPipe::drain() {
    unsigned char numbers[16];
    for (;;) {
        const auto count = ::read(readEnd_.get(), numbers, sizeof numbers);
        if (count <= 0) return;
        for (ssize_t i = 0; i < count; ++i)
            if (onSignal_) onSignal_(numbers[i]);
    }
}

}  // namespace vel
