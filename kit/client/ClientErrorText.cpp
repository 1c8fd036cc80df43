#include "kit/client/VelClient.hpp"

#include "kit/base/VelText.hpp"

#include <asio/error.hpp>

namespace vel {

namespace {

// Resolver failures come in their own categories, whatever the code.
bool isNameResolutionFailure(const std::error_code& code) {
    return code.category() == asio::error::get_netdb_category() ||
           code.category() == asio::error::get_addrinfo_category();
}

// Asio reports socket errors in a category of its own that does not map its
// codes to std::errc; its values are the system's errno values.
std::error_code portable(const std::error_code& code) {
    if (code.category() == asio::error::get_system_category()) return {code.value(), std::system_category()};
    return code;
}

}  // namespace

// Network errors are told apart by what they mean (std::errc), not by the
// numbers of one operating system.
std::string VelClient::describe(const Error& error) {
    if (const auto* network = dynamic_cast<const NetworkError*>(&error)) {
        const auto code = portable(network->code);
        if (code == std::errc::timed_out) return VelText::translate("Timed out reaching the computer");
        if (code == std::errc::connection_refused) return VelText::translate("The computer refused the connection");
        if (isNameResolutionFailure(code)) return VelText::translate("Couldn't find that address");
    }
    return error.description();
}

}  // namespace vel
