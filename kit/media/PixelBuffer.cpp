/*
 * Lays out picture planes in one aligned block of memory and recycles such blocks through a pool.
 * layout() fixes offsets, row strides and total size; allocate() provides the block, which a
 * PixelBuffer then owns. A pooled buffer's deleter can put the block back on the mutex-guarded
 * shelf, from which a later buffer() call takes it.
 */
#include "kit/media/PixelBuffer.hpp"

#include <cstdlib>
#include <new>

namespace vel {

namespace {

constexpr std::size_t alignment = 64;

// Rounds up to a multiple of 64 by adding 63 and clearing the low six bits: 400 becomes 448, 448
// stays. The mask needs a power of two.
int alignedRow(int bytes) { return (bytes + static_cast<int>(alignment) - 1) & ~(static_cast<int>(alignment) - 1); }

}  // namespace

void PixelBuffer::FreeStorage::operator()(std::uint8_t* p) const { std::free(p); }

PixelBuffer::Layout PixelBuffer::layout(PixelFormat format, int width, int height) {
    Layout result;
    if (format == PixelFormat::bgra) {
        result.planes[0] = {0, alignedRow(width * 4), height};
        result.size = static_cast<std::size_t>(result.planes[0].bytesPerRow) * static_cast<std::size_t>(height);
        return result;
    }
    // Odd sizes round up so that the last row and column keep their colour: a 5 by 3 picture has
    // two chroma rows of 6 bytes, padded to 64, after 192 bytes of luma.
    const int chromaRows = (height + 1) / 2;
    // The chroma plane holds a Cb, Cr pair for every two columns.
    const int chromaRow = alignedRow(((width + 1) / 2) * 2);
    result.planes[0] = {0, alignedRow(width), height};
    const auto lumaSize = static_cast<std::size_t>(result.planes[0].bytesPerRow) * static_cast<std::size_t>(height);
    result.planes[1] = {lumaSize, chromaRow, chromaRows};
    result.size = lumaSize + static_cast<std::size_t>(chromaRow) * static_cast<std::size_t>(chromaRows);
    return result;
}

PixelBuffer::Storage PixelBuffer::allocate(std::size_t size) {
    // std::aligned_alloc expects a size that is a multiple of the alignment, which layout()
    // ensures by padding each row.
    auto* memory = static_cast<std::uint8_t*>(std::aligned_alloc(alignment, size));
    if (!memory) throw std::bad_alloc();
    return Storage(memory);
}

PixelBuffer::PixelBuffer(PixelFormat format, int width, int height, Storage storage)
    : format_(format), width_(width), height_(height), planes_(layout(format, width, height).planes),
      storage_(std::move(storage)) {}

std::shared_ptr<PixelBuffer> PixelBuffer::make(PixelFormat format, int width, int height) {
    if (!isValidSize(width, height)) return nullptr;
    return std::make_shared<PixelBuffer>(format, width, height, allocate(layout(format, width, height).size));
}

PixelBufferPool::PixelBufferPool(PixelFormat format, int width, int height)
    : format_(format), width_(width), height_(height), size_(PixelBuffer::layout(format, width, height).size),
      shelf_(std::make_shared<Shelf>()) {}

std::unique_ptr<PixelBufferPool> PixelBufferPool::make(PixelFormat format, int width, int height) {
    if (!PixelBuffer::isValidSize(width, height)) return nullptr;
    return std::unique_ptr<PixelBufferPool>(new PixelBufferPool(format, width, height));
}

std::shared_ptr<PixelBuffer> PixelBufferPool::buffer() {
    PixelBuffer::Storage storage;
    {
        std::lock_guard lock(shelf_->mutex);
        if (!shelf_->free.empty()) {
            storage = std::move(shelf_->free.back());
            shelf_->free.pop_back();
        }
    }
    if (!storage) storage = PixelBuffer::allocate(size_);
    std::weak_ptr<Shelf> weakShelf = shelf_;
    return std::shared_ptr<PixelBuffer>(
        new PixelBuffer(format_, width_, height_, std::move(storage)), [weakShelf](PixelBuffer* buffer) {
            // Taking the storage out first keeps delete from freeing memory that is about to be
            // shelved. With four spares already there, it is freed when this function ends, after
            // the lock is released.
            auto storage = buffer->releaseStorage();
            delete buffer;
            if (auto shelf = weakShelf.lock()) {
                std::lock_guard lock(shelf->mutex);
                if (shelf->free.size() < sparesKept) shelf->free.push_back(std::move(storage));
            }
        });
}

}  // namespace vel
