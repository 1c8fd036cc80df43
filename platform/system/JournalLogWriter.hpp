#pragma once

#include "kit/base/Log.hpp"

#include <memory>

namespace vel {

// Sends log lines to the systemd journal under the identifier "VelmoraHost",
// each with a CATEGORY field and informational priority, and, when asked,
// to standard error as well, "[host] "-prefixed like a headless host's
// lines. Stateless after construction: safe from any thread, any number of
// them. A missing journal loses its copy silently, as the journal's own
// client does.
class JournalLogWriter final : public LogWriter {
public:
    explicit JournalLogWriter(bool alsoStandardError = false) : alsoStandardError_(alsoStandardError) {}
    void write(std::string_view category, std::string_view line) override;

    // Whether a journal listens on this machine (its socket is there).
    static bool reachable();
    // The writer of a host with a desktop: the journal, and standard error
    // too when someone watches it (a terminal) or no journal would keep the
    // lines.
    static std::shared_ptr<JournalLogWriter> forDesktop();

private:
    bool alsoStandardError_;
};

}  // namespace vel
