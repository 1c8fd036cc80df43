#include "kit/protocol/transport/ReceiveBuffer.hpp"

#include <algorithm>
#include <cstring>

namespace vel {

std::span<std::uint8_t> ReceiveBuffer::reserveTail(std::size_t count) {
    if (capacity_ - size_ < count && capacity_ - unread() >= count) {
        // The storage is large enough once the consumed prefix is gone: the
        // unread rest (less than a frame) moves instead of a new allocation.
        std::memmove(storage_.get(), storage_.get() + readIndex_, unread());
        size_ = unread();
        readIndex_ = 0;
    } else if (capacity_ - size_ < count) {
        // Growing copies anyway, so the consumed prefix is left behind here.
        const std::size_t keep = unread();
        const std::size_t wanted = std::max(keep + count, capacity_ + capacity_ / 2);
        std::unique_ptr<std::uint8_t[]> grown(new std::uint8_t[wanted]);
        if (keep > 0) std::memcpy(grown.get(), storage_.get() + readIndex_, keep);
        storage_ = std::move(grown);
        capacity_ = wanted;
        size_ = keep;
        readIndex_ = 0;
    }
    return {storage_.get() + size_, capacity_ - size_};
}

void ReceiveBuffer::commit(std::size_t count) { size_ += std::min(count, capacity_ - size_); }

void ReceiveBuffer::append(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    auto tail = reserveTail(bytes.size());
    std::memcpy(tail.data(), bytes.data(), bytes.size());
    commit(bytes.size());
}

void ReceiveBuffer::consume(std::size_t count) { readIndex_ += std::min(count, unread()); }

void ReceiveBuffer::compact() {
    if (readIndex_ == size_) {
        if (readIndex_ >= releaseThreshold) {
            // After a burst this large, keeping the storage would pin it.
            storage_.reset();
            capacity_ = 0;
        }
        size_ = 0;
        readIndex_ = 0;
        return;
    }
    if (readIndex_ >= compactThreshold) {
        std::memmove(storage_.get(), storage_.get() + readIndex_, unread());
        size_ -= readIndex_;
        readIndex_ = 0;
    }
}

}  // namespace vel
