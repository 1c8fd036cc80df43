/*
 * Joins the report lines into one text and puts it in place with an atomic replace, turning a
 * missing folder or a failed write into false instead of an exception.
 */
#include "host/diagnostics/cover/CoverReportFile.hpp"

#include "host/diagnostics/cover/CoverTestLines.hpp"
#include "kit/base/AtomicFile.hpp"

namespace vel {

bool writeCoverReport(const std::filesystem::path& folder, const std::vector<std::string>& lines) {
    std::error_code error;
    // The error code overload keeps an unreadable path from throwing; it counts as no folder.
    if (!std::filesystem::is_directory(folder, error)) return false;
    const auto text = coverTestLines::report(lines);
    try {
        replaceFileAtomically(folder / "report.txt",
                              ByteSpan(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0644);
        return true;
    } catch (const FileError&) {
        return false;
    }
}

}  // namespace vel
