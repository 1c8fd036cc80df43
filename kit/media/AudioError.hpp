#pragma once

#include "kit/base/Error.hpp"

namespace vel {

// Failures of the sound path shared by the encoder and the decoder.
class AudioError : public Error {
public:
    enum class Code {
        unsupportedFormat,     // no PCM format for that rate and channel count
        converterUnavailable,  // the decoder cannot be made for the compressed format
    };

    explicit AudioError(Code code) : Error(text(code)), code(code) {}
    Code code;
    friend bool operator==(const AudioError& a, const AudioError& b) { return a.code == b.code; }

private:
    static const char* text(Code code) {
        return code == Code::unsupportedFormat ? "The sound format is not supported."
                                               : "No decoder is available for the sound format.";
    }
};

}  // namespace vel
