#pragma once

#include "host/model/EngineModel.hpp"

#include <QMessageBox>
#include <QPointer>

#include <deque>
#include <set>
#include <string>



namespace vel {

// One alert per new pairing request, one at a time: "Pair" approves,
// "Don't Pair" (or Escape) declines. A code alerted once is never alerted
// again. An alert whose request has left the engine's list (answered in the
// popover, expired, the phone gone) closes without an answer, and requests
// that arrive while one is open wait their turn. Main thread only; the
// model outlives it.
class PairingAlerts {
public:
    explicit PairingAlerts(EngineModel& model);
    ~PairingAlerts();

    // The alert on screen, if any (for tests and the self-test).
    QMessageBox* current() const { return alert_; }

private:
    void update(const EngineSnapshot& state);
    void showNext();
    void answered(const std::string& id, bool approve);

    EngineModel& model_;
    std::set<std::string> shownCodes_;
    std::deque<PendingPairing> waiting_;
    std::string currentID_;
    QPointer<QMessageBox> alert_;
    Published<EngineSnapshot>::Subscription subscription_;
};

}  // namespace vel
