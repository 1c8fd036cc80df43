#pragma once

#include "kit/base/Bytes.hpp"
#include "kit/base/Error.hpp"

#include <bit>
#include <cstdint>

namespace vel {

// Reads big-endian binary fields from its own copy of the input. A read that
// asks for more than remains throws Failure (truncated) and leaves the
// offset where it was.
class ByteReader {
public:
    class Failure : public Error {
    public:
        enum class Code { truncated };
        Failure() : Error("The data ended early."), code(Code::truncated) {}
        Code code;
        friend bool operator==(const Failure& a, const Failure& b) { return a.code == b.code; }
    };

    explicit ByteReader(ByteSpan bytes) : bytes_(bytes.begin(), bytes.end()) {}

    std::int64_t offset() const { return static_cast<std::int64_t>(offset_); }
    std::int64_t remaining() const { return static_cast<std::int64_t>(bytes_.size() - offset_); }

    std::uint8_t u8() {
        need(1);
        return bytes_[offset_++];
    }
    std::uint16_t u16() { return static_cast<std::uint16_t>(be(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(be(4)); }
    std::uint64_t u64() { return be(8); }
    float f32() { return std::bit_cast<float>(u32()); }
    bool boolean() { return u8() != 0; }
    Bytes take(std::int64_t count) {
        if (count < 0) throw Failure();
        need(static_cast<std::uint64_t>(count));
        Bytes out(bytes_.begin() + static_cast<std::ptrdiff_t>(offset_),
                  bytes_.begin() + static_cast<std::ptrdiff_t>(offset_ + count));
        offset_ += static_cast<std::size_t>(count);
        return out;
    }
    // The length stays consumed when the bytes behind it are short.
    Bytes blob16() { return take(u16()); }
    Bytes rest() { return take(remaining()); }

private:
    void need(std::uint64_t count) const {
        if (count > bytes_.size() - offset_) throw Failure();
    }
    std::uint64_t be(int width) {
        need(static_cast<std::uint64_t>(width));
        std::uint64_t v = 0;
        for (int i = 0; i < width; ++i) v = (v << 8) | bytes_[offset_++];
        return v;
    }

    Bytes bytes_;
    std::size_t offset_ = 0;
};

}  // namespace vel
