/*
 * Runs a drawing function and judges it by the folder's contents: the .png files and their change
 * times are listed before and after, and a difference is what counts as success. Failures of the
 * folder itself are caught before anything is drawn.
 */
#include "host/diagnostics/SnapshotFolder.hpp"

#include <map>
#include <ostream>

namespace vel {

namespace {

namespace fs = std::filesystem;

// Each picture in the folder and when it last changed.
std::map<fs::path, fs::file_time_type> pictures(const fs::path& folder) {
    std::map<fs::path, fs::file_time_type> found;
    std::error_code error;
    // A folder that cannot be read ends the loop through `error` instead of throwing, and gives
    // what was found so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        if (it->path().extension() == ".png" && it->is_regular_file(ignored))
            found[it->path()] = it->last_write_time(ignored);
    }
    return found;
}

}  // namespace

int drawIntoFolder(const std::string& what, const fs::path& folder, const std::function<int()>& draw,
                   std::ostream& err) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder)) {
        err << "Velmora Host: " << what << " couldn't make the folder " << folder.string() << ": "
            << (error ? error.message() : std::string("a file is in the way")) << std::endl;
        return 1;
    }
    // Taken before draw(), so pictures left by an earlier run are not mistaken for new ones.
    const auto before = pictures(folder);
    if (const int status = draw(); status != 0) return status;
    for (const auto& [path, changed] : pictures(folder)) {
        const auto earlier = before.find(path);
        // One new or rewritten picture is enough. With a.png unchanged and b.png absent from
        // `before`, b.png gives 0.
        if (earlier == before.end() || earlier->second != changed) return 0;
    }
    err << "Velmora Host: " << what << " wrote no picture into " << folder.string() << std::endl;
    return 1;
}

}  // namespace vel
