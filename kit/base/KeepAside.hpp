#pragma once

#include "kit/base/DateText.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace vel {

// Where damaged stored data goes instead of being written over, so that a
// person can still recover it. Blocking file I/O on the caller's thread.

// How many names one second's damage may take before giving up: a store
// that keeps answering "taken" must not hold its caller for ever.
constexpr int mostAsideAttempts = 100;

// "<stem>.damaged-20240501T093000Z" for the first attempt, with "-2", "-3",
// … after it for later ones within the same second.
std::string damagedName(std::string_view stem, Date when, int attempt);

// Renames `from` to `to` unless `to` exists already (false then, and
// nothing changes); a regular file moved is left readable by its owner
// only, as stored data may hold secrets. Throws FileError for any other
// failure.
bool moveAsideUnlessTaken(const std::filesystem::path& from, const std::filesystem::path& to);

// Moves `file` within its folder to damagedName(stem, now, n) + ".json" for
// the first n whose name is free, as moveAsideUnlessTaken does, and returns
// the new path. The file is never read, so its size does not matter.
// Throws FileError, also when the first mostAsideAttempts names are taken.
std::filesystem::path keepFileAside(const std::filesystem::path& file, std::string_view stem);

}  // namespace vel
