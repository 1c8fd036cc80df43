/*
 * Decides when this computer is covered, locked and uncovered around a phone's session. It carries
 * out nothing itself: each event updates the shared fields and returns the actions to perform. A
 * session puts the cover up, its end starts a wait, and tick turns an expired wait into a lock
 * request and later takes the cover down. The time is passed in, so all calls must use one clock,
 * and tick has to be called repeatedly for the waits to end.
 */
#include "kit/cover/CoverRules.hpp"

#include <algorithm>
#include <cstdio>

namespace vel {

using Action = CoverRules::Action;

void CoverRules::clearCover() {
    covered = false;
    leftAt.reset();
    lockedAt.reset();
    // Minus infinity lets the first local input under the next cover be noted at once. The
    // session, enabled and macLocked fields are left alone, because they hold with or without a
    // cover.
    notedAt = -std::numeric_limits<double>::infinity();
}

CoverRules::Actions CoverRules::setEnabled(bool on) {
    enabled = on;
    if (on) {
        // Switching on during a session covers at once; otherwise the cover waits for
        // sessionStarted.
        if (!session || covered) return {};
        covered = true;
        return {Action::cover(), Action::hidePointer(*session)};
    }
    if (!covered) return {};
    clearCover();
    return {Action::uncover(), Action::hidePointer(false)};
}

CoverRules::Actions CoverRules::sessionStarted(bool drawsOwnPointer) {
    // The optional says whether there is a session, its value who draws the pointer, so one
    // holding false is still a session. It is stored even while disabled, because setEnabled reads
    // it later.
    session = drawsOwnPointer;
    if (!enabled) return {};
    if (covered) {
        // The phone came back before the lock: the absence is forgotten.
        leftAt.reset();
        lockedAt.reset();
        return {Action::phoneBack(), Action::hidePointer(drawsOwnPointer)};
    }
    covered = true;
    return {Action::cover(), Action::hidePointer(drawsOwnPointer)};
}

CoverRules::Actions CoverRules::pointerChanged(bool drawsOwnPointer) {
    if (!session) return {};
    session = drawsOwnPointer;
    if (!covered) return {};
    return {Action::hidePointer(drawsOwnPointer)};
}

CoverRules::Actions CoverRules::sessionEnded(bool onPurpose, bool leftApp, double now) {
    session.reset();
    if (!covered) return {};
    leftAt = now;
    // Leaving the app can shorten the wait but never lengthen it.
    waitFor = leftApp ? std::min(leftAppGrace, grace) : grace;
    // A computer already reported as locked gets its lock request without a wait. Setting lockedAt
    // keeps tick from asking again and starts its settle and timeout checks.
    if (macLocked) {
        lockedAt = now;
        return {Action::hidePointer(true), Action::phoneLeft(std::nullopt),
                Action::lock("the iPhone left while the session said this computer was locked")};
    }
    if (onPurpose) {
        lockedAt = now;
        return {Action::hidePointer(true), Action::phoneLeft(std::nullopt), Action::lock("iPhone ended the session")};
    }
    // Only this path leaves lockedAt empty, so tick counts down waitFor, the same time that
    // phoneLeft announces.
    return {Action::hidePointer(true), Action::phoneLeft(waitFor)};
}

CoverRules::Actions CoverRules::tick(double now) {
    if (!covered || session || !leftAt) return {};
    if (!lockedAt) {
        if (now - *leftAt >= waitFor) {
            lockedAt = now;
            return {Action::lock("iPhone didn't come back")};
        }
        return {};
    }
    // Serves a lock that was already reported when the request was made, since no further report
    // may follow to take the cover down.
    if (macLocked && now - *lockedAt >= settle) {
        clearCover();
        return {Action::uncover(), Action::hidePointer(false)};
    }
    // Without a reported lock the cover still comes down after lockTimeout, with the reason
    // attached, so it cannot stay up for good while tick is called.
    if (now - *lockedAt > lockTimeout) {
        clearCover();
        return {Action::uncover("couldn't lock this computer; uncovering it"), Action::hidePointer(false)};
    }
    return {};
}

CoverRules::Actions CoverRules::localInput(double now) {
    if (!covered) return {};
    // Input during the wait for the phone asks for the lock at once instead of letting the wait
    // run out. During a session, or after a request, input is only noted, at most once per
    // noteEvery.
    if (!session && !lockedAt) {
        lockedAt = now;
        return {Action::lock("someone used this computer while it was covered")};
    }
    if (now - notedAt > noteEvery) {
        notedAt = now;
        return {Action::noteUsed()};
    }
    return {};
}

CoverRules::Actions CoverRules::macLockChanged(bool locked, double now) {
    // Recorded before the early return, because sessionEnded and tick rely on it even if the
    // report came during a session.
    macLocked = locked;
    if (!locked || !covered || session) return {};
    // A report without an earlier request asks for the lock and keeps the cover until tick has
    // seen settle pass. After a request, the report confirms it and the cover comes down at once.
    if (!lockedAt) {
        lockedAt = now;
        return {Action::lock("this computer's display went dark before it locked")};
    }
    clearCover();
    return {Action::uncover(), Action::hidePointer(false)};
}

CoverRules::Actions CoverRules::stalled() {
    if (!covered) return {};
    clearCover();
    return {Action::uncover("Velmora Host stopped responding; locked this computer and uncovered it"),
            Action::hidePointer(false)};
}

CoverRules::Actions CoverRules::quitting(double now) {
    if (!covered) return {};
    // Restarts the lock time even if a request was already pending; the cover itself stays in
    // place here.
    lockedAt = now;
    return {Action::lock("Velmora Host is quitting")};
}

std::string describe(const CoverRules::Action& action) {
    struct Describe {
        std::string operator()(const Action::Uncover& a) const {
            return "uncover(" + (a.because ? "\"" + *a.because + "\"" : std::string("nil")) + ")";
        }
        std::string operator()(const Action::HidePointer& a) const {
            return std::string("hidePointer(") + (a.hide ? "true" : "false") + ")";
        }
        std::string operator()(const Action::PhoneLeft& a) const {
            if (!a.locksIn) return "phoneLeft(nil)";
            char text[32];
            // Prints without trailing zeros, so 30.0 reads phoneLeft(30).
            std::snprintf(text, sizeof text, "%g", *a.locksIn);
            return std::string("phoneLeft(") + text + ")";
        }
        std::string operator()(const Action::Lock& a) const { return "lock(\"" + a.because + "\")"; }
        std::string operator()(const Action::Cover&) const { return "cover"; }
        std::string operator()(const Action::PhoneBack&) const { return "phoneBack"; }
        std::string operator()(const Action::NoteUsed&) const { return "noteUsed"; }
    };
    // std::visit needs a match for each alternative, so a new kind of action will not compile
    // until it has a text here.
    return std::visit(Describe{}, action.kind);
}

}  // namespace vel
