/*
 * Gathers the program's path, its arguments and its environment as the null-ended arrays that
 * execve takes. The constructor does all the copying and searching, and exec merely passes the
 * finished pointers on.
 */
#include "tests/support/ExecPlan.hpp"

#include <cstdlib>
#include <sstream>
#include <unistd.h>

extern char** environ;

namespace vel::testing {

namespace {

std::string inPath(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/local/bin:/usr/bin:/bin");
    // An empty entry in PATH means the current folder, so "/bin::/usr/bin" tries "./" second.
    for (std::string folder; std::getline(folders, folder, ':');) {
        const auto candidate = (folder.empty() ? std::string(".") : folder) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return program;  // execve fails, and the child ends with 127
}

}  // namespace

ExecPlan::ExecPlan(const std::vector<std::string>& command, const std::map<std::string, std::string>& environment)
    : program_(command.empty() ? std::string() : inPath(command.front())), arguments_(command) {
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        // "HOME=/root" is compared by its name, HOME; an inherited variable that the caller
        // overrides is left out, so the child never sees both values.
        if (!environment.contains(variable.substr(0, variable.find('=')))) environment_.push_back(variable);
    }
    for (const auto& [key, value] : environment) environment_.push_back(key + "=" + value);
    // The pointers are taken once every string is in place.
    for (auto& argument : arguments_) argv_.push_back(argument.data());
    // execve finds the end of the array by this null. An empty command leaves it as the sole
    // entry, and exec then ends with 127.
    argv_.push_back(nullptr);
    for (auto& variable : environment_) envp_.push_back(variable.data());
    envp_.push_back(nullptr);
}

void ExecPlan::exec() const noexcept {
    ::execve(program_.c_str(), argv_.data(), envp_.data());
    ::_exit(127);
}

}  // namespace vel::testing
