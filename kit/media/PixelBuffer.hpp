#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vel {

// The two layouts pictures travel in: 32-bit BGRA (B, G, R, A bytes in
// memory, premultiplied, one plane) and bi-planar 4:2:0 YCbCr in video range
// with the BT.601 matrix (a Y plane, then one plane of interleaved Cb, Cr).
enum class PixelFormat : std::uint8_t { bgra, nv12 };

// One picture in memory. Rows start 64-byte aligned. A buffer is written by
// whoever made it and is read-only once handed on (consumers get
// shared_ptr<const PixelBuffer>), so several readers can share it.
class PixelBuffer {
public:
    static constexpr int maximumSide = 16384;

    // A buffer of its own, not from a pool; none for a size outside
    // 1 … maximumSide.
    static std::shared_ptr<PixelBuffer> make(PixelFormat format, int width, int height);

    PixelFormat format() const { return format_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int planeCount() const { return format_ == PixelFormat::bgra ? 1 : 2; }
    std::uint8_t* data(int plane) { return storage_.get() + planes_[static_cast<std::size_t>(plane)].offset; }
    const std::uint8_t* data(int plane) const {
        return storage_.get() + planes_[static_cast<std::size_t>(plane)].offset;
    }
    int bytesPerRow(int plane) const { return planes_[static_cast<std::size_t>(plane)].bytesPerRow; }
    int rows(int plane) const { return planes_[static_cast<std::size_t>(plane)].rows; }

    struct FreeStorage {
        void operator()(std::uint8_t* p) const;
    };
    using Storage = std::unique_ptr<std::uint8_t, FreeStorage>;

    struct Plane {
        std::size_t offset = 0;
        int bytesPerRow = 0;
        int rows = 0;
    };
    struct Layout {
        std::array<Plane, 2> planes{};
        std::size_t size = 0;
    };
    static bool isValidSize(int width, int height) {
        return width >= 1 && height >= 1 && width <= maximumSide && height <= maximumSide;
    }
    static Layout layout(PixelFormat format, int width, int height);
    static Storage allocate(std::size_t size);

    PixelBuffer(PixelFormat format, int width, int height, Storage storage);
    Storage releaseStorage() { return std::move(storage_); }

private:
    PixelFormat format_;
    int width_;
    int height_;
    std::array<Plane, 2> planes_;
    Storage storage_;
};

// Hands out buffers of one format and size and takes their memory back when
// the last reference to a buffer goes, so steady streaming allocates nothing.
// Buffers may outlive the pool; their memory is then simply freed.
class PixelBufferPool {
public:
    // None for a size outside 1 … PixelBuffer::maximumSide.
    static std::unique_ptr<PixelBufferPool> make(PixelFormat format, int width, int height);

    // A buffer with unspecified contents.
    std::shared_ptr<PixelBuffer> buffer();

    PixelFormat format() const { return format_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    PixelBufferPool(PixelFormat format, int width, int height);

    struct Shelf {
        std::mutex mutex;
        std::vector<PixelBuffer::Storage> free;
    };
    // A few spare buffers are enough for a producer a frame or two ahead of
    // its consumer; more would only hold memory.
    static constexpr std::size_t sparesKept = 4;

    PixelFormat format_;
    int width_;
    int height_;
    std::size_t size_;
    std::shared_ptr<Shelf> shelf_;
};

}  // namespace vel
