#pragma once

#include "host/model/EngineModel.hpp"
#include "host/model/SettingsRules.hpp"
#include "host/widgets/MenuActions.hpp"

#include <QPointer>
#include <QScrollArea>

#include <functional>

class QVBoxLayout;

namespace vel {

// The settings window's first pane: is the computer ready, which phone is
// on and how, what to do next, pairing requests, the summary tiles and the
// recent activity. It keeps no state: each change of the model draws the
// column anew. Main thread only; the model outlives it.
class OverviewPane final : public QScrollArea {
public:
    OverviewPane(EngineModel& model, MenuActions actions, std::function<void(HostSection)> go,
                 QWidget* parent = nullptr);

private:
    void render(const EngineSnapshot& state);
    QWidget* hero(const EngineSnapshot& state);
    QWidget* updateCard(const std::string& version);
    QWidget* pairingCard(const PendingPairing& request);
    QWidget* tiles(const EngineSnapshot& state);
    QWidget* activity(const EngineSnapshot& state);

    EngineModel& model_;
    MenuActions actions_;
    std::function<void(HostSection)> go_;
    QPointer<QWidget> column_;
    Published<EngineSnapshot>::Subscription subscription_;
};

}  // namespace vel
