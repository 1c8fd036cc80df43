/*
 * Lets a lock file decide which launch is first and uses the socket only to talk. `claim` tries
 * the lock without waiting: the winner listens, while a loser sends one line and returns null. The
 * kernel drops the lock when its holder ends, even by a crash, so only a leftover socket file
 * needs clearing.
 */
#include "host/shell/SingleInstance.hpp"

#include "kit/base/AtomicFile.hpp"
#include "kit/base/Error.hpp"

#include <QLocalSocket>
#include <QStandardPaths>

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>

namespace vel {

namespace {

constexpr int reopenWaitMs = 1000;
const char reopenLine[] = "reopen\n";

QString socketPath(const std::filesystem::path& folder) {
    return QString::fromStdString((folder / "instance.socket").string());
}

}  // namespace

std::filesystem::path SingleInstance::standardFolder() {
    std::filesystem::path runtime;
    // An unset, empty or relative value is passed over for Qt's own runtime folder.
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg == '/') {
        runtime = xdg;
    } else {
        runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toStdString();
    }
    return runtime / "velmora-host";
}

std::unique_ptr<SingleInstance> SingleInstance::claim(const std::filesystem::path& folder,
                                                      std::function<void()> onReopen) {
    try {
        createPrivateFolder(folder);
    } catch (const Error&) {
        // Opening the lock below says so by failing.
    }
    UniqueFd lock(::open((folder / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    // Without the file there is no telling who is first, so this launch goes on as an instance
    // that has neither lock nor socket.
    if (!lock) return std::unique_ptr<SingleInstance>(new SingleInstance(UniqueFd(), std::move(onReopen)));
    // `LOCK_NB` fails at once instead of waiting for the holder to quit. Null is returned even if
    // the holder can't be reached, after up to a second for connecting and another for writing.
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        QLocalSocket socket;
        socket.connectToServer(socketPath(folder));
        if (socket.waitForConnected(reopenWaitMs)) {
            socket.write(reopenLine);
            socket.waitForBytesWritten(reopenWaitMs);
            socket.disconnectFromServer();
        }
        return nullptr;
    }
    auto instance = std::unique_ptr<SingleInstance>(new SingleInstance(std::move(lock), std::move(onReopen)));
    // The lock says no other instance runs, so a socket file left here is
    // a dead one's.
    QLocalServer::removeServer(socketPath(folder));
    instance->server_.setSocketOptions(QLocalServer::UserAccessOption);
    instance->server_.listen(socketPath(folder));
    return instance;
}

SingleInstance::SingleInstance(UniqueFd lock, std::function<void()> onReopen)
    : lock_(std::move(lock)), onReopen_(std::move(onReopen)) {
    QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] {
        while (auto* connection = server_.nextPendingConnection()) {
            QObject::connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
            QObject::connect(connection, &QLocalSocket::readyRead, connection, [this, connection] {
                // Data can arrive in pieces, so only whole lines are read. `readLine` keeps the
                // newline, which is why `reopenLine` ends in one; a line that differs is dropped.
                while (connection->canReadLine()) {
                    if (connection->readLine(64) == reopenLine && onReopen_) onReopen_();
                }
                // Nobody has more than one line to say.
                if (connection->bytesAvailable() > 64) connection->abort();
            });
        }
    });
}

// The socket closes first, and `lock_`, being the first member, is released last. Whoever takes
// the lock next therefore can't meet this server still listening.
SingleInstance::~SingleInstance() { server_.close(); }

}  // namespace vel
