#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace vel {

// One growing byte array with a read position: receives append at the end,
// consumers read from the position, and compaction keeps one allocation in
// steady streaming. Storage beyond the end is left uninitialised, so a
// receive can write into it directly.
class ReceiveBuffer {
public:
    // Prefix consumed before compaction moves the rest to the front.
    static constexpr std::size_t compactThreshold = 1'048'577;
    // Prefix consumed at which emptying also gives the storage back.
    static constexpr std::size_t releaseThreshold = 4'194'304;

    std::size_t count() const { return size_; }
    std::size_t readIndex() const { return readIndex_; }
    std::size_t unread() const { return size_ - readIndex_; }
    std::size_t capacity() const { return capacity_; }
    std::span<const std::uint8_t> unreadBytes() const { return {storage_.get() + readIndex_, unread()}; }

    // Room for `count` more bytes behind the end; the span is valid until
    // the next call that changes the buffer.
    std::span<std::uint8_t> reserveTail(std::size_t count);
    // The first `count` bytes of the reserved tail now hold data.
    void commit(std::size_t count);
    void append(std::span<const std::uint8_t> bytes);
    // Marks `count` unread bytes as read.
    void consume(std::size_t count);
    void compact();

private:
    std::unique_ptr<std::uint8_t[]> storage_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
    std::size_t readIndex_ = 0;
};

}  // namespace vel
