#pragma once

#include <string>
#include <string_view>

namespace vel {

// The name a file from the phone is saved under, decided from the name the
// phone offered. Pure logic; the folder is never consulted here.
struct DownloadName {
    // Longest name kept, in bytes: the file system allows 255, and the
    // numbered form (" 12.ext") must still fit.
    static constexpr std::size_t maxBytes = 200;
    // What is put in front of a name that is empty or would be hidden.
    static constexpr std::string_view fallback = "File from iPhone";

    std::string base;       // the name without its extension
    std::string extension;  // after the last dot; may be empty

    // The offered name reduced to one safe file name: its last non-empty
    // path component, trimmed, ":" and control characters made "-", never
    // empty or hidden, cut to maxBytes on a character boundary.
    static DownloadName from(std::string_view offered);

    // The name itself (number 1) or its numbered form: "photo 2.jpg".
    std::string numbered(int number) const;
};

}  // namespace vel
