#include "host/engine/AdmissionRules.hpp"

namespace vel {

AdmissionRules::Verdict AdmissionRules::admit(const std::vector<UnfinishedConnection>& unfinished) {
    if (unfinished.size() < unfinishedLimit) return {true, std::nullopt};
    const UnfinishedConnection* oldest = nullptr;
    for (const auto kind : {HelloSeen::none, HelloSeen::pairing}) {
        for (const auto& connection : unfinished) {
            if (connection.hello != kind) continue;
            if (!oldest || connection.order < oldest->order) oldest = &connection;
        }
        if (oldest) return {true, oldest->id};
    }
    // Every place is held by a paired phone on its way in.
    return {false, std::nullopt};
}

}  // namespace vel
