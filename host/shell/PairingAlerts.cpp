/*
 * Shows pending pairing requests as message boxes, one after another. A change of the model's
 * state runs update, which drops requests no longer listed, queues new ones and calls showNext; a
 * click or a close runs answered, which replies to the model and moves on. alert_ and currentID_
 * describe the open box and are set and cleared together.
 */
#include "host/shell/PairingAlerts.hpp"

#include "host/model/MenuTexts.hpp"
#include "host/widgets/MenuStyle.hpp"

#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace vel {

PairingAlerts::PairingAlerts(EngineModel& model) : model_(model) {
    // Reading the current state after subscribing picks up requests that were pending before this
    // object existed; shownCodes_ keeps one seen twice from being queued twice.
    subscription_ = model_.onChange([this](const EngineSnapshot& state) { update(state); });
    update(model_.state());
}

PairingAlerts::~PairingAlerts() {
    subscription_.cancel();
    if (alert_) {
        // The box's slots capture this, so they are cut before it is deleted.
        alert_->disconnect();
        delete alert_.data();
    }
}

void PairingAlerts::update(const EngineSnapshot& state) {
    const auto listed = [&](const std::string& id) {
        return std::any_of(state.pendingPairings.begin(), state.pendingPairings.end(),
                           [&](const PendingPairing& r) { return r.id == id; });
    };
    // Requests that went while they waited, or while their alert was open,
    // need no answer any more.
    std::erase_if(waiting_, [&](const PendingPairing& r) { return !listed(r.id); });
    if (alert_ && !listed(currentID_)) {
        auto* closing = alert_.data();
        // Closing a message box emits rejected, which would reach answered as a decline;
        // disconnecting first lets it close without a reply.
        closing->disconnect();
        closing->close();  // and gone: it deletes itself on close
        alert_.clear();
        currentID_.clear();
    }
    for (const auto& request : state.pendingPairings) {
        if (shownCodes_.count(request.code)) continue;
        shownCodes_.insert(request.code);
        waiting_.push_back(request);
    }
    showNext();
}

void PairingAlerts::showNext() {
    if (alert_ || waiting_.empty()) return;
    const PendingPairing request = waiting_.front();
    waiting_.pop_front();

    auto* box = new QMessageBox;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle("Velmora Host");
    box->setTextFormat(Qt::PlainText);
    box->setText(MenuStyle::qt(MenuTexts::pairingAlertTitle(request)));
    box->setInformativeText(MenuStyle::qt(MenuTexts::pairingAlertDetail(request)));
    auto* pair = box->addButton("Pair", QMessageBox::AcceptRole);
    auto* decline = box->addButton("Don\u2019t Pair", QMessageBox::RejectRole);
    box->setDefaultButton(pair);
    box->setEscapeButton(decline);
    box->setWindowModality(Qt::ApplicationModal);
    const std::string id = request.id;
    QObject::connect(box, &QMessageBox::buttonClicked, box, [this, id, pair](QAbstractButton* clicked) {
        answered(id, clicked == pair);
    });
    // Closed by the window manager: a decline, like Escape.
    QObject::connect(box, &QMessageBox::rejected, box, [this, id] { answered(id, false); });
    alert_ = box;
    currentID_ = id;
    box->show();
    box->raise();
    box->activateWindow();
}

void PairingAlerts::answered(const std::string& id, bool approve) {
    // A click on Don't Pair raises buttonClicked and then rejected; this test and the disconnect
    // below let only the first one reply.
    if (currentID_ != id) return;  // answered once already
    if (alert_) alert_->disconnect();
    // Cleared before the model is called: if the reply changes its state at once, update finds no
    // open alert and may show the next one, and the showNext below then returns.
    alert_.clear();
    currentID_.clear();
    model_.respondToPairing(id, approve);
    showNext();
}

}  // namespace vel
