#pragma once

#include "tests/support/TempFolder.hpp"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vel::testing {

// The journal a desktop host writes its log to, for one test. The host is
// started through `commandLine`, which runs it in a mount namespace of its
// own where /run is a folder of this object's: the journal's socket there is
// ours, so the host's lines reach the test and never the machine's journal.
// Needs `unshare -m` (root, or CAP_SYS_ADMIN). A reader thread collects the
// MESSAGE field of every entry until the object goes.
class FakeJournal {
public:
    // None when no mount namespace can be made here; `whyNot` says why.
    static std::unique_ptr<FakeJournal> start(std::string* whyNot);
    ~FakeJournal();
    FakeJournal(const FakeJournal&) = delete;
    FakeJournal& operator=(const FakeJournal&) = delete;

    // `program` with `arguments`, as a command line that runs it against this journal.
    std::pair<std::string, std::vector<std::string>> commandLine(const std::string& program,
                                                                 const std::vector<std::string>& arguments) const;
    // The first message containing `text` that was logged so far or arrives
    // within `timeout`.
    std::optional<std::string> waitForMessage(const std::string& text, std::chrono::milliseconds timeout);
    std::vector<std::string> messages();

private:
    FakeJournal() = default;
    void read();

    TempFolder run_;
    int socket_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::string> messages_;
    std::thread reader_;
};

}  // namespace vel::testing
