#pragma once

#include "kit/base/Error.hpp"

#include <memory>
#include <system_error>

namespace vel {

// The optional error a connection or a channel hands to its onClose: null
// for a clean close, otherwise any typed error (FramedConnection::Failure,
// NetworkError, a channel's own failure). Owners tell them apart with
// dynamic_cast or errorAs<T>().
using ErrorPtr = std::shared_ptr<const Error>;

template <class T>
const T* errorAs(const ErrorPtr& error) {
    return dynamic_cast<const T*>(error.get());
}

template <class T>
ErrorPtr makeError(T error) {
    return std::make_shared<const T>(std::move(error));
}

// An error of the network stack (refused, reset, timed out, unreachable),
// passed on unchanged from the socket that reported it.
class NetworkError : public Error {
public:
    explicit NetworkError(std::error_code code) : Error(code.message()), code(code) {}
    std::error_code code;
};

}  // namespace vel
