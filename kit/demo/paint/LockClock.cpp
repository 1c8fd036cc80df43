/*
 * Cuts a clock text at spaces and takes the first word with a colon as the time, so "Mon 3 Jun
 * 10:15 PM" gives "Mon 3 Jun" and "10:15".
 */
#include "kit/demo/paint/LockClock.hpp"

#include <vector>

namespace vel {

LockClock splitLockClock(const std::string& clock) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= clock.size()) {
        const auto end = std::min(clock.find(' ', start), clock.size());
        // Runs of spaces give empty words, dropped here.
        if (end > start) words.push_back(clock.substr(start, end - start));
        start = end + 1;
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i].find(':') == std::string::npos) continue;
        LockClock out{"", words[i]};
        for (std::size_t j = 0; j < i; ++j) out.date += (j ? " " : "") + words[j];
        return out;
    }
    return {clock, "9:41"};
}

}  // namespace vel
