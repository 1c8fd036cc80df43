#pragma once

#include "kit/protocol/pairing/PairedHost.hpp"
#include "kit/reach/CloudDirectory.hpp"

namespace vel {

// Folds the host's address book entry into the phone's record of it: the
// public address always, the relay when the entry names one, and what that
// says about away access. The entry's name and date are not used.
void update(PairedHost& host, const CloudDirectory::Entry& from);

}  // namespace vel
