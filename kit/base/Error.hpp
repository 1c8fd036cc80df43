#pragma once

#include <stdexcept>
#include <string>

namespace vel {

// Root of every typed error the system throws. Subclasses carry a code the
// caller can switch on; description() is the text a person reads.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& description) : std::runtime_error(description) {}
    std::string description() const { return what(); }
};

}  // namespace vel
