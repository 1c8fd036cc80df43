#pragma once

#include "kit/client/VelClient.hpp"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace vel::tool {

// Prints what a session brings, one line per event, on standard output.
// Text from the host is escaped, so it cannot steer the terminal. Streams
// that come many times a second are counted and summed up instead.
class Printer {
public:
    void watch(VelClient& client);
    void say(const std::string& line);
    // What arrived since the last count, under `span` ("in the last 5 s"),
    // zeros included: a count of nothing says that nothing came.
    void summarise(std::string_view span);
    // Whether any sound (its configuration or a packet) has come.
    bool heardSound();

private:
    std::mutex mutex_;
    std::uint64_t frames_ = 0;
    std::uint64_t keyFrames_ = 0;
    std::uint64_t audioPackets_ = 0;
    std::uint64_t cursorMoves_ = 0;
    bool sawKeyFrame_ = false;
    bool heardSound_ = false;
};

}  // namespace vel::tool
