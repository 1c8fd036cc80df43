#pragma once

#include "kit/reach/TxtRecord.hpp"

#include <avahi-common/strlst.h>

#include <optional>
#include <string>
#include <string_view>

namespace vel::avahi {

// DNS-SD instance names hold at most 63 bytes: a longer name is cut on a
// character boundary rather than refused.
constexpr std::size_t maxServiceNameBytes = 63;
std::string fitServiceName(std::string_view name);

// A TXT record as Avahi's string list; the caller frees it with
// avahi_string_list_free.
AvahiStringList* makeStringList(const TxtRecord& txt);
// Avahi's string list as a TXT record; none for an empty list, which is how
// a record without entries arrives.
std::optional<TxtRecord> readStringList(AvahiStringList* list);

// What went wrong, for a person: "no Avahi daemon is running" or Avahi's own text.
std::string errorText(int avahiError);

}  // namespace vel::avahi
