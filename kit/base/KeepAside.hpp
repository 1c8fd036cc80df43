#pragma once

#include "kit/base/DateText.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vel {

// Where damaged stored data goes instead of being written over, so that a
// person can still recover it. Blocking file I/O on the caller's thread.

// Offers `moveTo` the names "<stem>.damaged-20240501T093000Z", then the
// same with "-2", "-3", … within that second, until it answers that it moved
// the data there (true) rather than found the name taken (false), and gives
// that name. Throws FileError naming `what` once 100 names were taken, since
// a store that keeps answering "taken" must not hold its caller for ever;
// what `moveTo` throws goes through.
std::string moveToDamagedName(std::string_view stem, std::string_view what,
                              const std::function<bool(const std::string&)>& moveTo);

// Renames `from` to `to` unless `to` exists already (false then, and
// nothing changes); a regular file moved is left readable by its owner
// only, as stored data may hold secrets. Throws FileError for any other
// failure.
bool moveAsideUnlessTaken(const std::filesystem::path& from, const std::filesystem::path& to);

// Moves `file` within its folder to the first free moveToDamagedName name
// with ".json" after it, as moveAsideUnlessTaken does, and returns the new
// path. The file is never read, so its size does not matter. Throws
// FileError.
std::filesystem::path keepFileAside(const std::filesystem::path& file, std::string_view stem);

}  // namespace vel
