#pragma once

#include "kit/mac/MacApp.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vel {

// What the phone's launcher shows of the computer's applications: a short
// row of favourites, the results of a typed search, and the whole list in
// name order. Pure and stateless; any thread.
namespace Launcher {

// Offered as favourites, in this order, when the user has saved none.
inline constexpr std::array<std::string_view, 10> suggested{
    "com.apple.finder", "com.apple.Safari",  "com.google.Chrome", "com.apple.mail",  "com.apple.MobileSMS",
    "com.apple.Notes",  "com.apple.iCal",    "com.apple.Photos",  "com.apple.Music", "com.apple.systempreferences"};
// The most suggested favourites shown.
inline constexpr std::size_t suggestedCount = 8;

// The saved favourites that are installed, in saved order (an empty saved
// list gives none); without a saved list, the installed suggestions (else
// the first four apps), at most suggestedCount.
std::vector<MacApp> favorites(const std::optional<std::vector<std::string>>& saved, const std::vector<MacApp>& apps);

// The apps whose name starts with the query (first), has a word that does
// (" " and "-" separate words), or contains it anywhere (last); each group
// in name order. Capitals and accents need not be typed. A query of only
// blanks gives `apps` as they are. `locale` names the collation locale
// ("en_US"); empty: the process's default.
std::vector<MacApp> search(std::string_view query, const std::vector<MacApp>& apps, std::string_view locale = {});

// Name order, numbers by value ("App 9" before "App 10"), ties kept in
// their given order.
std::vector<MacApp> sorted(std::vector<MacApp> apps, std::string_view locale = {});

// Lower-case, accents dropped, the same in every locale.
std::string folded(std::string_view text);

}  // namespace Launcher

}  // namespace vel
