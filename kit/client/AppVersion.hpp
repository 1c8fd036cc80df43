#pragma once

#include <string_view>

// Version texts such as "1.10.2" compared number by number: a pure rule, no
// state, never fails.
namespace vel::AppVersion {

// True when `version` is a later version than `other`. Pieces between full
// stops count by their leading digits ("2b" is 2, "x" is 0); a missing piece
// is 0, so "1.0" is not newer than "1".
bool isNewer(std::string_view version, std::string_view other);

}  // namespace vel::AppVersion
