#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace vel::testing {

// One environment variable set (or unset) for as long as this lives, then
// put back as it was.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::string& value) : name_(std::move(name)) {
        if (const char* before = std::getenv(name_.c_str())) before_ = before;
        ::setenv(name_.c_str(), value.c_str(), 1);
    }
    // The variable unset for as long as this lives.
    ScopedEnvironment(std::string name, std::nullopt_t) : name_(std::move(name)) {
        if (const char* before = std::getenv(name_.c_str())) before_ = before;
        ::unsetenv(name_.c_str());
    }
    ~ScopedEnvironment() {
        if (before_) {
            ::setenv(name_.c_str(), before_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    std::optional<std::string> before_;
};

}  // namespace vel::testing
