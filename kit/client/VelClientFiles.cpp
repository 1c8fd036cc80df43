#include "kit/client/VelClient.hpp"

#include "kit/protocol/messages/FileChunk.hpp"
#include "kit/base/QueueAffinity.hpp"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace vel {

// One file on its way: read a chunk at a time, never held whole.
struct VelClient::FileSend {
    int fd = -1;
    std::uint32_t id = 0;
    std::int64_t size = 0;
    std::int64_t sent = 0;
    std::int64_t generation = 0;
    std::weak_ptr<SecureChannel> channel;
    std::function<void(double)> progress;

    ~FileSend() { closeFile(); }
    void closeFile() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

void VelClient::sendFile(std::filesystem::path path, std::string name, std::function<void(double)> progress,
                         std::function<void(std::optional<std::uint32_t>)> started) {
    queue_->async([weak = weak_from_this(), path = std::move(path), name = std::move(name),
                   progress = std::move(progress), started = std::move(started)]() mutable {
        if (auto self = weak.lock()) self->startFile(std::move(path), std::move(name), std::move(progress), std::move(started));
    });
}

void VelClient::startFile(std::filesystem::path path, std::string name, std::function<void(double)> progress,
                          std::function<void(std::optional<std::uint32_t>)> started) {
    VEL_ON_QUEUE(*queue_);
    auto notStarted = [&] {
        if (started) started(std::nullopt);
    };
    if (!channel_ || !channel_->isEstablished()) return notStarted();
    auto file = std::make_shared<FileSend>();
    file->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file->fd < 0) return notStarted();
    struct stat info {};
    if (::fstat(file->fd, &info) != 0 || !S_ISREG(info.st_mode)) return notStarted();
    // Identifiers never repeat within one client; past the last one there
    // are no more transfers.
    if (nextFileID_ > std::numeric_limits<std::uint32_t>::max()) return notStarted();

    file->id = static_cast<std::uint32_t>(nextFileID_++);
    file->size = static_cast<std::int64_t>(info.st_size);
    file->generation = generation_;
    file->channel = channel_;
    file->progress = std::move(progress);

    channel_->sendOnQueue(MessageType::fileOffer, VelJSON::encode(FileOffer{file->id, std::move(name), file->size}));
    if (started) started(file->id);
    pumpFile(file);
}

void VelClient::pumpFile(const std::shared_ptr<FileSend>& file) {
    VEL_ON_QUEUE(*queue_);
    for (;;) {
        // A new attempt, another channel or a closed one ends the transfer
        // without a word; the host drops what it has.
        auto channel = file->channel.lock();
        if (generation_ != file->generation || !channel || channel != channel_ || !channel->isEstablished()) {
            file->closeFile();
            return;
        }
        if (channel->bytesInFlight() >= fileBacklogLimit) break;

        // Read straight behind the id, so each chunk is copied once more,
        // by the cipher, on its way out.
        Bytes payload(4 + static_cast<std::size_t>(FileChunk::size));
        ssize_t count = 0;
        do {
            count = ::read(file->fd, payload.data() + 4, static_cast<std::size_t>(FileChunk::size));
        } while (count < 0 && errno == EINTR);

        if (count <= 0) {
            channel->sendOnQueue(MessageType::fileEnd, FileEnd::encode(file->id));
            file->closeFile();
            // A read error ends the file early: the host finds it short and
            // says so in its answer.
            if (count == 0 && file->progress) file->progress(1.0);
            return;
        }
        payload.resize(4 + static_cast<std::size_t>(count));
        payload[0] = static_cast<std::uint8_t>(file->id >> 24);
        payload[1] = static_cast<std::uint8_t>(file->id >> 16);
        payload[2] = static_cast<std::uint8_t>(file->id >> 8);
        payload[3] = static_cast<std::uint8_t>(file->id);
        channel->sendOnQueue(MessageType::fileChunk, payload);
        file->sent += count;
        if (file->progress) {
            file->progress(file->size == 0 ? 1.0 : static_cast<double>(file->sent) / static_cast<double>(file->size));
        }
    }
    queue_->after(seconds(filePollInterval), [weak = weak_from_this(), file] {
        if (auto self = weak.lock()) self->pumpFile(file);
    });
}

}  // namespace vel
