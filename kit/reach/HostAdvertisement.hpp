#pragma once

#include "kit/reach/TxtRecord.hpp"

#include <string>

namespace vel {

// A DNS-SD service to register: its instance name, its type
// ("_velmora._tcp"), its domain (empty: the default) and its TXT record.
struct BonjourService {
    std::string name;
    std::string type;
    std::string domain;
    TxtRecord txt;

    bool operator==(const BonjourService&) const = default;
};

namespace HostAdvertisement {

// The service the host's listener advertises on the local network: this
// computer's name, and a TXT record with the host's LAN tag under "tag" and
// the protocol version "1" under "v". Phones find a paired host by its tag.
BonjourService service(std::string name, std::string lanTag);

}  // namespace HostAdvertisement

}  // namespace vel
