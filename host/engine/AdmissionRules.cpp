#include "host/engine/AdmissionRules.hpp"

namespace vel {

bool AdmissionRules::isSheltered(const UnfinishedConnection& connection, double now) {
    if (connection.helloAt) return now - *connection.helloAt < recordShelter;
    return now - connection.admittedAt < helloShelter;
}

AdmissionRules::Verdict AdmissionRules::admit(const std::vector<UnfinishedConnection>& unfinished, double now) {
    if (unfinished.size() < unfinishedLimit) return {true, std::nullopt};
    const UnfinishedConnection* first = nullptr;
    for (const auto& connection : unfinished) {
        if (isSheltered(connection, now)) continue;
        if (!first || connection.hello < first->hello ||
            (connection.hello == first->hello && connection.order < first->order)) {
            first = &connection;
        }
    }
    if (first) return {true, first->id};
    // Everyone here is within moments of its next step: the newcomer waits
    // beside them, so long as the bound holds.
    return {unfinished.size() < mostUnfinished, std::nullopt};
}

}  // namespace vel
