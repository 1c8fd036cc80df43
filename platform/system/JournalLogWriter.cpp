#include "platform/system/JournalLogWriter.hpp"

#include <systemd/sd-journal.h>

#include <string>

namespace vel {

void JournalLogWriter::write(std::string_view category, std::string_view line) {
    const std::string message(line);
    const std::string categoryText(category);
    sd_journal_send("MESSAGE=%s", message.c_str(), "SYSLOG_IDENTIFIER=VelmoraHost", "CATEGORY=%s",
                    categoryText.c_str(), "PRIORITY=6", nullptr);
}

}  // namespace vel
