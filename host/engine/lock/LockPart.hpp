#pragma once

#include "host/engine/lock/MacNotices.hpp"
#include "host/engine/lock/ScreenLockReports.hpp"
#include "host/engine/session/SessionPart.hpp"

namespace vel {

// The notices the phone shows (a prompt only this keyboard answers, the
// lid, the waking display) start each session blank.
class NoticesPart final : public SessionPart {
public:
    explicit NoticesPart(MacNotices& notices) : notices_(notices) {}

    void start(const std::shared_ptr<PhoneLink>&, const SessionFacts&) override { notices_.clear(); }
    void stop(EndReason) override { notices_.clear(); }

private:
    MacNotices& notices_;
};

// The screen lock as the phone sees it while it streams.
class LockPart final : public SessionPart {
public:
    explicit LockPart(ScreenLockReports& lock) : lock_(lock) {}

    void start(const std::shared_ptr<PhoneLink>&, const SessionFacts&) override { lock_.sessionStarted(); }
    void stop(EndReason) override { lock_.sessionEnded(); }

private:
    ScreenLockReports& lock_;
};

}  // namespace vel
