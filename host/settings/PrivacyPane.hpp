#pragma once

#include "host/model/EngineModel.hpp"

#include <QScrollArea>

class QLabel;

namespace vel {

class ToggleRow;

// What the computer shows and shares while a phone is in control: the
// cover, the lock screen, sound and clipboard, with the cover's two live
// notices. No state of its own. Main thread only; the model outlives it.
class PrivacyPane final : public QScrollArea {
public:
    explicit PrivacyPane(EngineModel& model, QWidget* parent = nullptr);

private:
    void render(const EngineSnapshot& state);

    ToggleRow* cover_;
    ToggleRow* lockScreen_;
    ToggleRow* sound_;
    ToggleRow* clipboard_;
    QWidget* coveredNotice_;
    QLabel* coveredText_;
    QWidget* inputNotice_;
    QLabel* inputText_;
    Published<EngineSnapshot>::Subscription subscription_;
};

}  // namespace vel
