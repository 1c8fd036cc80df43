/*
 * Builds the labels and answer buttons for one pending pairing request. The label functions fill
 * new widgets once from the request, and answerButtons ties two buttons to the model, which gets
 * the answer under the request's ID. Nothing here follows later changes, so a changed request
 * needs new widgets.
 */
#include "host/settings/PairingRequestParts.hpp"

#include "host/model/EngineModel.hpp"
#include "host/model/MenuTexts.hpp"
#include "host/model/SettingsRules.hpp"
#include "host/settings/SettingsWidgets.hpp"

#include <QPushButton>

namespace vel::PairingRequestParts {

namespace W = SettingsWidgets;
namespace R = SettingsRules;

QLabel* wantsToPair(const PendingPairing& request) {
    return W::plainLabel(
        W::tr("\u201C%1\u201D wants to pair").arg(QString::fromStdString(R::plainName(request.deviceName))).toStdString());
}

QLabel* compareCodesHint() {
    auto* check = W::textLabel("Check that your iPhone shows the same code.");
    W::caption(check);
    W::secondary(check);
    return check;
}

// Turns off the wrapping that plainLabel turns on, so the code stays on one line.
QLabel* code(const PendingPairing& request, int pointSize) {
    auto* label = W::plainLabel(MenuTexts::groupedCode(R::plainName(request.code)));
    label->setWordWrap(false);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSize(pointSize);
    mono.setWeight(QFont::DemiBold);
    label->setFont(mono);
    return label;
}

AnswerButtons answerButtons(QObject* context, EngineModel& model, const std::string& requestID) {
    AnswerButtons buttons{new QPushButton(W::tr("Pair")), new QPushButton(W::tr("Don\u2019t Pair"))};
    buttons.pair->setDefault(true);
    // Copies the ID and both button pointers, since the handlers outlive this call. Both buttons
    // are disabled before the model is told, so a second click cannot send another answer.
    const auto answer = [&model, id = requestID, buttons](bool approve) {
        buttons.pair->setEnabled(false);
        buttons.decline->setEnabled(false);
        model.respondToPairing(id, approve);
    };
    QObject::connect(buttons.pair, &QPushButton::clicked, context, [answer] { answer(true); });
    QObject::connect(buttons.decline, &QPushButton::clicked, context, [answer] { answer(false); });
    return buttons;
}

}  // namespace vel::PairingRequestParts
