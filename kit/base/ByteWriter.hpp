#pragma once

#include "kit/base/Bytes.hpp"
#include "kit/base/Error.hpp"

#include <bit>
#include <cstdint>

namespace vel {

// Appends big-endian binary fields. The writer never rewinds or patches.
class ByteWriter {
public:
    class Failure : public Error {
    public:
        Failure() : Error("The data is too long for a 16-bit length.") {}
    };

    ByteWriter() = default;
    explicit ByteWriter(std::size_t capacity) { data_.reserve(capacity); }

    ByteWriter& u8(std::uint8_t v) {
        data_.push_back(v);
        return *this;
    }
    ByteWriter& u16(std::uint16_t v) { return be(v, 2); }
    ByteWriter& u32(std::uint32_t v) { return be(v, 4); }
    ByteWriter& u64(std::uint64_t v) { return be(v, 8); }
    // The IEEE 754 bit pattern as it is: NaN and infinities pass through.
    ByteWriter& f32(float v) { return u32(std::bit_cast<std::uint32_t>(v)); }
    ByteWriter& boolean(bool v) { return u8(v ? 1 : 0); }
    ByteWriter& bytes(ByteSpan v) {
        data_.insert(data_.end(), v.begin(), v.end());
        return *this;
    }
    // A u16 length, then the bytes. Longer than 65,535 bytes throws Failure
    // before anything is appended: a wrapped length would corrupt the stream.
    ByteWriter& blob16(ByteSpan v) {
        if (v.size() > 0xFFFF) throw Failure();
        u16(static_cast<std::uint16_t>(v.size()));
        return bytes(v);
    }

    const Bytes& data() const& { return data_; }
    Bytes data() && { return std::move(data_); }
    Bytes take() { return std::move(data_); }

private:
    ByteWriter& be(std::uint64_t v, int width) {
        for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) data_.push_back(static_cast<std::uint8_t>(v >> shift));
        return *this;
    }
    Bytes data_;
};

}  // namespace vel
