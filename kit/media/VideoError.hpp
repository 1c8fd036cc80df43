#pragma once

#include "kit/base/Error.hpp"

#include <cstdint>
#include <string>

namespace vel {

// Failures of the video path (encoder, depacketizer, decoder). Each carries
// the status of the library call that failed; it reads as the case name with
// that status, "decoder(-1094995529)".
class VideoError : public Error {
public:
    enum class Code { encoderUnavailable, formatDescription, blockBuffer, sampleBuffer, decoder };

    VideoError(Code code, std::int32_t status) : Error(text(code, status)), code(code), status(status) {}

    Code code;
    std::int32_t status;

    static std::string name(Code code) {
        switch (code) {
            case Code::encoderUnavailable: return "encoderUnavailable";
            case Code::formatDescription: return "formatDescription";
            case Code::blockBuffer: return "blockBuffer";
            case Code::sampleBuffer: return "sampleBuffer";
            case Code::decoder: return "decoder";
        }
        return "unknown";
    }

private:
    static std::string text(Code code, std::int32_t status) {
        return name(code) + "(" + std::to_string(status) + ")";
    }
};

}  // namespace vel
