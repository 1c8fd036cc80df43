/*
 * Passes log lines to the systemd journal and, if so chosen at construction, to standard error.
 * forDesktop makes that choice once, so a journal that appears or goes away later does not change
 * it.
 */
#include "platform/system/JournalLogWriter.hpp"

#include <systemd/sd-journal.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace vel {

namespace {

// Where sd-journal sends; it has no other address.
constexpr const char* journalSocket = "/run/systemd/journal/socket";

}  // namespace

void JournalLogWriter::write(std::string_view category, std::string_view line) {
    // "%s" needs terminated text, which a view does not promise. As an argument, the line may also
    // hold percent signs without their being taken for a format.
    const std::string message(line);
    const std::string categoryText(category);
    sd_journal_send("MESSAGE=%s", message.c_str(), "SYSLOG_IDENTIFIER=VelmoraHost", "CATEGORY=%s",
                    categoryText.c_str(), "PRIORITY=6", nullptr);
    if (alsoStandardError_) std::fprintf(stderr, "[host] %s\n", message.c_str());
}

bool JournalLogWriter::reachable() {
    struct stat info {};
    return ::stat(journalSocket, &info) == 0 && S_ISSOCK(info.st_mode) && ::access(journalSocket, W_OK) == 0;
}

std::shared_ptr<JournalLogWriter> JournalLogWriter::forDesktop() {
    return std::make_shared<JournalLogWriter>(::isatty(STDERR_FILENO) == 1 || !reachable());
}

}  // namespace vel
