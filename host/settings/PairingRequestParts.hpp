#pragma once

#include "host/model/EngineSnapshot.hpp"

class QLabel;
class QObject;
class QPushButton;

namespace vel {

class EngineModel;

// What a pending pairing shows wherever the window shows one (the Overview's
// card, the iPhones pane's row). Main thread only; the widgets belong to
// whoever lays them out.
namespace PairingRequestParts {

// "“Name” wants to pair", the name as plain text.
QLabel* wantsToPair(const PendingPairing& request);
// The hint to compare codes, as a secondary caption.
QLabel* compareCodesHint();
// The six digits in groups, in a fixed-width face of `pointSize`.
QLabel* code(const PendingPairing& request, int pointSize);

// Pair (the default) and Don't Pair: the first click answers the request
// once and disables both; the request stays shown until the engine drops it.
struct AnswerButtons {
    QPushButton* pair;
    QPushButton* decline;
};
AnswerButtons answerButtons(QObject* context, EngineModel& model, const std::string& requestID);

}  // namespace PairingRequestParts

}  // namespace vel
