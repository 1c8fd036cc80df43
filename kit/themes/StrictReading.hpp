#pragma once

// Reading the stored forms of this folder with a kind and a key path for
// every failure. VelJSON's own reader has neither (it takes null for a wrong
// type and names only the last key), and its other users rely on that, so
// this one lives here, over the same parsed values.

#include "kit/base/VelJSON.hpp"
#include "kit/themes/RGBA.hpp"
#include "kit/themes/ThemeReadError.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vel::strict {

inline std::string joined(std::string_view prefix, std::string_view key) {
    if (prefix.empty()) return std::string(key);
    std::string out(prefix);
    out += '.';
    out += key;
    return out;
}

[[noreturn]] inline void fail(ThemeReadError::Kind kind, std::string path) {
    throw ThemeReadError(kind, std::move(path));
}

inline void requireObject(const Json& json, const std::string& path) {
    if (!json.is_object()) fail(ThemeReadError::Kind::wrongType, path);
}

RGBA readColour(const Json& json, const std::string& path);

// One value of a present, non-null key.
template <typename T>
struct Reader;

template <>
struct Reader<std::string> {
    static std::string read(const Json& json, const std::string& path) {
        if (!json.is_string()) fail(ThemeReadError::Kind::wrongType, path);
        return json.get_ref<const std::string&>();
    }
};

template <>
struct Reader<bool> {
    static bool read(const Json& json, const std::string& path) {
        if (!json.is_boolean()) fail(ThemeReadError::Kind::wrongType, path);
        return json.get<bool>();
    }
};

// Integral JSON numbers count as numbers.
template <>
struct Reader<double> {
    static double read(const Json& json, const std::string& path) {
        if (!json.is_number()) fail(ThemeReadError::Kind::wrongType, path);
        return json.get<double>();
    }
};

template <>
struct Reader<RGBA> {
    static RGBA read(const Json& json, const std::string& path) { return readColour(json, path); }
};

// A case name, compared exactly.
template <RawTextEnum E>
struct Reader<E> {
    static E read(const Json& json, const std::string& path) {
        if (!json.is_string()) fail(ThemeReadError::Kind::wrongType, path);
        auto value = fromRawValue<E>(json.get_ref<const std::string&>());
        if (!value) fail(ThemeReadError::Kind::unknownCase, path);
        return *value;
    }
};

// A key that must be there and not null.
template <typename T>
T required(const Json& object, std::string_view key, std::string_view prefix) {
    const auto path = joined(prefix, key);
    const auto it = object.find(key);
    if (it == object.end()) fail(ThemeReadError::Kind::missingKey, path);
    if (it->is_null()) fail(ThemeReadError::Kind::nullValue, path);
    return Reader<T>::read(*it, path);
}

// A key whose absence or null gives none; a present value must still read.
template <typename T>
std::optional<T> optional(const Json& object, std::string_view key, std::string_view prefix) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    return Reader<T>::read(*it, joined(prefix, key));
}

}  // namespace vel::strict
