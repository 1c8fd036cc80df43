#pragma once

#include "host/model/EngineModel.hpp"

#include <QPointer>
#include <QScrollArea>

#include <optional>

#include <QMessageBox>

namespace vel {

// The phones pane: pairing requests waiting for an answer, the paired
// phones with their dates, and removal after a confirmation. Its only state
// is the phone being confirmed for removal. Main thread only; the model
// outlives it.
class IPhonesPane final : public QScrollArea {
public:
    explicit IPhonesPane(EngineModel& model, QWidget* parent = nullptr);

    // The open removal question, if any.
    QMessageBox* removalDialog() const { return dialog_; }

private:
    void render(const EngineSnapshot& state);
    QWidget* requestRow(const PendingPairing& request);
    QWidget* deviceRow(const PairedDevice& device, bool connected);
    void askToRemove(const PairedDevice& device);

    EngineModel& model_;
    std::optional<PairedDevice> removing_;
    QPointer<QMessageBox> dialog_;
    Published<EngineSnapshot>::Subscription subscription_;
};

}  // namespace vel
