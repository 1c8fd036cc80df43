#pragma once

#include "kit/base/Error.hpp"

#include <optional>
#include <string>
#include <utility>

namespace vel {

// A failed D-Bus call or an unreadable answer: the error's name (for
// instance "org.freedesktop.DBus.Error.ServiceUnknown") and its message.
class DbusError : public Error {
public:
    DbusError(std::string name, const std::string& message)
        : Error(message.empty() ? name : name + ": " + message), name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    // The service is not on the bus (or the bus is not there at all).
    bool isMissingService() const {
        return name_ == "org.freedesktop.DBus.Error.ServiceUnknown" ||
               name_ == "org.freedesktop.DBus.Error.NameHasNoOwner" || name_ == notAvailable;
    }
    static constexpr const char* notAvailable = "velmora.Dbus.NotAvailable";
    static constexpr const char* badAnswer = "velmora.Dbus.BadAnswer";

private:
    std::string name_;
};

// The value of a call, or why there is none.
template <class T>
struct DbusResult {
    std::optional<T> value;
    std::optional<DbusError> error;

    static DbusResult success(T v) { return {std::move(v), std::nullopt}; }
    static DbusResult failure(DbusError e) { return {std::nullopt, std::move(e)}; }
    bool ok() const { return value.has_value(); }
};

}  // namespace vel
