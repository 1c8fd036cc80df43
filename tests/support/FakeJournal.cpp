/*
 * Takes the place of the systemd journal with a Unix datagram socket in a temporary folder, which
 * commandLine mounts over /run for the program it starts. A reader thread passes each datagram
 * through messageOf and appends the result to messages_, where waitForMessage and messages look
 * under the same mutex. The destructor wakes that thread through the stop pipe and joins it before
 * closing the descriptors it polls.
 */
#include "tests/support/FakeJournal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace vel::testing {

namespace {

// The MESSAGE field of one entry in the journal's native datagram form:
// "KEY=value\n" fields, or "KEY\n", a little-endian 64-bit length, the
// value and "\n" for values that hold line breaks.
std::optional<std::string> messageOf(const std::string& entry) {
    std::size_t at = 0;
    while (at < entry.size()) {
        // Whichever comes first tells the field's form. In "PRIORITY=6\nMESSAGE=hi\n" the '=' is
        // at 8, the value is "6", and the next field starts at 11.
        const auto end = entry.find_first_of("=\n", at);
        if (end == std::string::npos) return std::nullopt;
        const std::string key = entry.substr(at, end - at);
        std::string value;
        if (entry[end] == '=') {
            const auto lineEnd = entry.find('\n', end);
            value = entry.substr(end + 1, lineEnd == std::string::npos ? std::string::npos : lineEnd - end - 1);
            at = lineEnd == std::string::npos ? entry.size() : lineEnd + 1;
        } else {
            // After the key's newline at `end`, the length fills end + 1 to end + 8 and the value
            // starts at end + 9.
            if (end + 9 > entry.size()) return std::nullopt;
            std::uint64_t length = 0;
            // Goes from the highest byte down: 2c 01 followed by six zeros gives 0x012c, which is
            // 300. The cast keeps bytes from 0x80 up from turning negative.
            for (int i = 7; i >= 0; --i) length = length << 8 | static_cast<unsigned char>(entry[end + 1 + i]);
            if (end + 9 + length > entry.size()) return std::nullopt;
            value = entry.substr(end + 9, length);
            // The last 1 steps over the newline behind the value.
            at = end + 9 + length + 1;
        }
        if (key == "MESSAGE") return value;
    }
    return std::nullopt;
}

}  // namespace

std::unique_ptr<FakeJournal> FakeJournal::start(std::string* whyNot) {
    const auto fail = [&](const std::string& why) {
        if (whyNot) *whyNot = why;
        return nullptr;
    };
    if (::access("/usr/bin/unshare", X_OK) != 0) return fail("unshare is not installed");
    // A trial run, so that missing rights show up here with a reason and not later as a host that
    // fails to start.
    if (std::system("/usr/bin/unshare -m /bin/true >/dev/null 2>&1") != 0)
        return fail("this machine refuses new mount namespaces (unshare -m needs root)");

    // The constructor is private, which rules out make_unique. Each failure below destroys this
    // half-made object; descriptors still at -1 and a thread not yet started tell the destructor
    // what to skip.
    std::unique_ptr<FakeJournal> journal(new FakeJournal);
    const auto folder = journal->run_.path / "systemd" / "journal";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "socket").string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The closing zero needs room too, so a path exactly as long as sun_path is refused.
    if (path.size() >= sizeof address.sun_path) return fail("the journal's folder has too long a name");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    journal->socket_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (journal->socket_ < 0 || ::bind(journal->socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return fail(std::string("can't make the journal's socket: ") + std::strerror(errno));
    if (::pipe2(journal->stopPipe_, O_CLOEXEC) != 0) return fail("no pipe");
    // Started last, once the socket and the pipe it polls exist. The plain pointer stays valid
    // because the destructor joins the thread.
    journal->reader_ = std::thread([j = journal.get()] { j->read(); });
    return journal;
}

FakeJournal::~FakeJournal() {
    if (reader_.joinable()) {
        // The reader polls without a timeout, so it takes a byte in the pipe to wake it.
        const char stop = 0;
        [[maybe_unused]] const auto written = ::write(stopPipe_[1], &stop, 1);
        reader_.join();
    }
    for (int fd : {socket_, stopPipe_[0], stopPipe_[1]})
        if (fd >= 0) ::close(fd);
}

std::pair<std::string, std::vector<std::string>> FakeJournal::commandLine(
    const std::string& program, const std::vector<std::string>& arguments) const {
    // The shell binds our folder over /run inside the new namespace, then
    // becomes the program: its process id stays the one the test signals.
    std::vector<std::string> all{"-m", "/bin/sh", "-c", "mount --bind \"$0\" /run && exec \"$@\"",
                                 run_.path.string(), program};
    // After sh -c and its script, the first word becomes $0, here the folder to mount, and the
    // rest become "$@", the program and its arguments. The quotes keep words with spaces whole.
    all.insert(all.end(), arguments.begin(), arguments.end());
    return {"/usr/bin/unshare", all};
}

void FakeJournal::read() {
    // A datagram socket hands over one whole entry per recv, so no joining of pieces is needed;
    // the buffer holds 131072 bytes.
    std::string buffer(1 << 17, '\0');
    for (;;) {
        pollfd fds[2] = {{socket_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before the socket, so entries still queued when the object goes are left unread.
        if (fds[1].revents) return;
        const auto got = ::recv(socket_, buffer.data(), buffer.size(), 0);
        if (got <= 0) continue;
        if (auto message = messageOf(buffer.substr(0, static_cast<std::size_t>(got)))) {
            {
                std::lock_guard lock(mutex_);
                messages_.push_back(std::move(*message));
            }
            arrived_.notify_all();
        }
    }
}

std::optional<std::string> FakeJournal::waitForMessage(const std::string& text, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    std::optional<std::string> found;
    // The condition is tested before any waiting, so a timeout of 0 still finds a message that has
    // already arrived.
    arrived_.wait_for(lock, timeout, [&] {
        for (const auto& message : messages_) {
            if (message.find(text) != std::string::npos) {
                found = message;
                return true;
            }
        }
        return false;
    });
    return found;
}

std::vector<std::string> FakeJournal::messages() {
    std::lock_guard lock(mutex_);
    return messages_;
}

}  // namespace vel::testing
