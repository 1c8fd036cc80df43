#pragma once

#include "host/model/EngineModel.hpp"

#include <QScrollArea>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace vel {

class RouterStatusSlot;
class ToggleRow;

// How phones reach the computer from away: through the router, through a
// relay, and the address of the user's own relay server. Its own state is
// the address being edited and whether that group is open, both reloaded
// from the engine each time the pane shows. Main thread only; the model
// outlives it.
class AwayPane final : public QScrollArea {
public:
    explicit AwayPane(EngineModel& model, QWidget* parent = nullptr);

    QLineEdit* relayField() const { return field_; }
    bool ownRelayOpen() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render(const EngineSnapshot& state);
    void loadRelayDraft();
    void saveRelay();
    void setOwnRelayOpen(bool open);

    EngineModel& model_;
    QWidget* stoppedSection_;
    RouterStatusSlot* stoppedView_;
    ToggleRow* anywhere_;
    RouterStatusSlot* portStatus_;
    QWidget* cloudRow_;
    QLabel* cloudText_;
    ToggleRow* relay_;
    QLabel* relayStatus_;
    QToolButton* disclosure_;
    QWidget* ownRelay_;
    QLineEdit* field_;
    QPushButton* save_;
    Published<EngineSnapshot>::Subscription subscription_;
};

}  // namespace vel
