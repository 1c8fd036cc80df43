#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vel {

// What one look for leftovers in a folder found: how many files it removed,
// which matching names it left alone and why, or why it could not look.
struct LeftoverSweep {
    std::size_t removed = 0;
    // "name (why)", the name escaped for a log line.
    std::vector<std::string> leftAlone;
    // The folder could not be read (a missing folder holds nothing).
    std::optional<std::string> folderError;

    // One log line saying what was removed from `folder` and what was left
    // alone, calling the files `what` ("Unfinished downloads a stopped host
    // left"); none when there was nothing to say.
    std::optional<std::string> logLine(const std::filesystem::path& folder, std::string_view what) const;
};

// Removes what a stopped process left directly in `folder`: the entries
// whose names `matches` accepts that are regular files of this user, which
// nobody holds an advisory lock (flock) on. A writer that holds such a lock
// from before others can see its file, for as long as the file is open, is
// never touched. Links are never followed; nothing is opened that could
// block (a FIFO) or that is not a regular file. A name that matches but
// cannot be checked or removed, or is not this user's regular file, is left
// alone and listed. One readdir and a few calls per matching name, on the
// caller's thread: call it where a slow disk holds nobody up. Never throws
// for what it finds on disk.
LeftoverSweep removeLeftovers(const std::filesystem::path& folder,
                              const std::function<bool(std::string_view name)>& matches);

}  // namespace vel
