#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vel {

// Writes the self-test's report as `folder`/report.txt in one atomic step.
// The folder is never created: when it is missing, nothing is written
// anywhere. False when nothing was written.
bool writeCoverReport(const std::filesystem::path& folder, const std::vector<std::string>& lines);

}  // namespace vel
