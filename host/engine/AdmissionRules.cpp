/*
 * Picks the unfinished connection that gives way to a newcomer from the list and time passed in,
 * keeping nothing between calls.
 */
#include "host/engine/AdmissionRules.hpp"

namespace vel {

bool AdmissionRules::isSheltered(const UnfinishedConnection& connection, double now) {
    if (connection.helloAt) return now - *connection.helloAt < recordShelter;
    return now - connection.admittedAt < helloShelter;
}

std::optional<std::string> AdmissionRules::makeRoom(const std::vector<UnfinishedConnection>& unfinished, double now) {
    if (unfinished.size() < unfinishedLimit) return std::nullopt;
    const UnfinishedConnection* first = nullptr;
    for (const auto& connection : unfinished) {
        if (isSheltered(connection, now)) continue;
        // The order of HelloSeen is the ranking, and age only breaks ties: a silent connection of
        // order 9 goes before a partial hello of order 3.
        if (!first || connection.hello < first->hello ||
            (connection.hello == first->hello && connection.order < first->order)) {
            first = &connection;
        }
    }
    if (first) return first->id;
    if (unfinished.size() < mostUnfinished) return std::nullopt;
    for (const auto& connection : unfinished) {
        if (!first || connection.order < first->order) first = &connection;
    }
    return first->id;
}

}  // namespace vel
