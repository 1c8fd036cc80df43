#pragma once

namespace vel {

// Why a phone's streaming session ended; each part ends its share
// accordingly (a display shaped for the phone comes back sooner when the
// user chose to end).
enum class EndReason {
    onPurpose,  // the user ended it: the phone's "ended" goodbye, or Disconnect here
    leftApp,    // the phone said goodbye for any other reason
    lost,       // the connection went without a goodbye
};

}  // namespace vel
