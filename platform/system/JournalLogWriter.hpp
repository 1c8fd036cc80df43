#pragma once

#include "kit/base/Log.hpp"

namespace vel {

// Sends log lines to the systemd journal under the identifier "VelmoraHost",
// each with a CATEGORY field and informational priority. Stateless: safe
// from any thread, any number of them. A missing journal loses the lines
// silently, as the journal's own client does.
class JournalLogWriter final : public LogWriter {
public:
    void write(std::string_view category, std::string_view line) override;
};

}  // namespace vel
