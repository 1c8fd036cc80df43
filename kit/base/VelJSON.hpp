/*
 * Converts between C++ values and JSON through one template, json_detail::Value, picked by type:
 * its read checks the JSON and throws JSONError on a mismatch, its write builds JSON. Lists and
 * maps call it again for their elements, and structures join in through toJSON and fromJSON, which
 * can use the object writer and reader below. decode parses text and then reads; encode writes and
 * then dumps. The key handed down serves only the error text.
 */
#pragma once

#include "kit/base/Base64.hpp"
#include "kit/base/Bytes.hpp"
#include "kit/base/DateText.hpp"
#include "kit/base/Error.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace vel {

using Json = nlohmann::json;

// Why a JSON payload could not be read (or, internally, written).
class JSONError : public Error {
public:
    // wrongType is about the JSON type, while badValue means the type fits but the content cannot
    // be used, such as a text that is not Base64.
    enum class Code { invalidText, tooDeep, wrongType, missingKey, outOfRange, badValue };
    JSONError(Code code, const std::string& description) : Error(description), code(code) {}
    Code code;
};

// Enumerations whose JSON form is a raw text declare their cases once:
//   template <> struct JsonEnum<PathKind> {
//       static constexpr std::array cases{std::pair{PathKind::lan, std::string_view("lan")}, ...};
//   };
template <typename E>
struct JsonEnum;

// Holds once JsonEnum<E> is specialized, since the primary template has no definition. The
// specialization must be visible before E is first converted.
template <typename E>
concept RawTextEnum = requires { JsonEnum<E>::cases; };

// A case left out of the table gives an empty text, and that is also what gets written to JSON, so
// list every case. If a case is listed twice, the first text wins.
template <RawTextEnum E>
constexpr std::string_view rawValue(E value) {
    for (const auto& [c, text] : JsonEnum<E>::cases)
        if (c == value) return text;
    return {};
}

// The case whose raw text equals `text` exactly (letter case matters).
template <RawTextEnum E>
constexpr std::optional<E> fromRawValue(std::string_view text) {
    for (const auto& [c, raw] : JsonEnum<E>::cases)
        if (raw == text) return c;
    return std::nullopt;
}

// Keeps the order of the table, not that of the enumerators' values.
template <RawTextEnum E>
constexpr auto allCases() {
    std::array<E, JsonEnum<E>::cases.size()> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = JsonEnum<E>::cases[i].first;
    return out;
}

// Structures with a JSON form provide `Json toJSON() const` and
// `static T fromJSON(const Json&)`.
template <typename T>
concept JsonCodable = requires(const T& value, const Json& json) {
    { value.toJSON() } -> std::convertible_to<Json>;
    { T::fromJSON(json) } -> std::same_as<T>;
};

namespace json_detail {

// noreturn lets a read function end in a failure without returning a value.
[[noreturn]] void fail(JSONError::Code code, std::string_view key, std::string_view what);
[[noreturn]] void wrongType(std::string_view key, std::string_view expected);

// Has no general definition, so converting an unsupported type fails at compile time.
template <typename T>
struct Value;

template <>
struct Value<bool> {
    // Nothing is coerced: 0, 1 and "true" are refused.
    static bool read(const Json& j, std::string_view key) {
        if (!j.is_boolean()) wrongType(key, "a boolean");
        return j.get<bool>();
    }
    static Json write(bool v) { return v; }
};

template <>
struct Value<std::string> {
    static std::string read(const Json& j, std::string_view key) {
        if (!j.is_string()) wrongType(key, "a text");
        return j.get_ref<const std::string&>();
    }
    static Json write(const std::string& v) { return v; }
};

template <std::integral T>
    requires(!std::same_as<T, bool>)
struct Value<T> {
    static T read(const Json& j, std::string_view key) {
        // Comes before the integer test because is_number_integer is also true for unsigned
        // numbers, and a value above 2^63 - 1 would not survive get<std::int64_t>.
        if (j.is_number_unsigned()) {
            const auto v = j.get<std::uint64_t>();
            // For an 8-bit signed T, 200 is greater than 127 and is refused rather than wrapped to
            // a negative number.
            if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                fail(JSONError::Code::outOfRange, key, "is out of range");
            return static_cast<T>(v);
        }
        if (j.is_number_integer()) {
            const auto v = j.get<std::int64_t>();
            // in_range compares by mathematical value, so -1 is refused for an unsigned T instead
            // of turning into a huge number.
            if (!std::in_range<T>(v)) fail(JSONError::Code::outOfRange, key, "is out of range");
            return static_cast<T>(v);
        }
        if (j.is_number_float()) {
            // An integral value written as a float (1.0, 1e3) is still that
            // integer; 1.5 is not.
            const double d = j.get<double>();
            if (!std::isfinite(d) || std::trunc(d) != d) wrongType(key, "an integer");
            // 2^63 and 2^64 are exact doubles; compare against them, never cast first.
            constexpr double upper = std::is_signed_v<T> ? 9223372036854775808.0 : 18446744073709551616.0;
            // Casting a double outside the target's range is undefined, so this test must come
            // before the casts. 1e19 passes for an unsigned T, being below 2^64, but not for a
            // signed one. The narrower limits of T are tested after the cast: 300.0 gets through
            // here and then fails in_range for an 8-bit T.
            if (d < -9223372036854775808.0 || d >= upper) fail(JSONError::Code::outOfRange, key, "is out of range");
            if constexpr (std::is_signed_v<T>) {
                const auto v = static_cast<std::int64_t>(d);
                if (!std::in_range<T>(v)) fail(JSONError::Code::outOfRange, key, "is out of range");
                return static_cast<T>(v);
            } else {
                if (d < 0) fail(JSONError::Code::outOfRange, key, "is out of range");
                const auto v = static_cast<std::uint64_t>(d);
                if (!std::in_range<T>(v)) fail(JSONError::Code::outOfRange, key, "is out of range");
                return static_cast<T>(v);
            }
        }
        wrongType(key, "an integer");
    }
    static Json write(T v) { return v; }
};

template <std::floating_point T>
struct Value<T> {
    static T read(const Json& j, std::string_view key) {
        // Integers count too, so 3 reads as 3.0.
        if (!j.is_number()) wrongType(key, "a number");
        const double d = j.get<double>();
        if (!std::isfinite(d)) fail(JSONError::Code::badValue, key, "is not a finite number");
        return static_cast<T>(d);
    }
    static Json write(T v) {
        // The library would dump NaN or infinity as null and lose the value silently, so writing
        // stops with an error, which encode turns into empty bytes.
        if (!std::isfinite(v)) fail(JSONError::Code::badValue, "", "a non-finite number cannot be written");
        return static_cast<double>(v);
    }
};

template <>
struct Value<Bytes> {
    static Bytes read(const Json& j, std::string_view key) {
        if (!j.is_string()) wrongType(key, "Base64 text");
        auto decoded = base64Decode(j.get_ref<const std::string&>());
        if (!decoded) fail(JSONError::Code::badValue, key, "is not valid Base64");
        // Moves the bytes out of the optional, which would otherwise be copied.
        return std::move(*decoded);
    }
    static Json write(const Bytes& v) { return base64Encode(v); }
};

template <>
struct Value<Date> {
    static Date read(const Json& j, std::string_view key) {
        if (!j.is_string()) wrongType(key, "a date");
        auto date = parseDate(j.get_ref<const std::string&>());
        if (!date) fail(JSONError::Code::badValue, key, "is not a date of the form YYYY-MM-DDTHH:MM:SSZ");
        return *date;
    }
    static Json write(Date v) { return formatDate(v); }
};

template <RawTextEnum E>
struct Value<E> {
    static E read(const Json& j, std::string_view key) {
        if (!j.is_string()) wrongType(key, "a text");
        auto value = fromRawValue<E>(j.get_ref<const std::string&>());
        // A text outside the table is an error, not a default, so a newly added case is refused by
        // readers whose table lacks it.
        if (!value) fail(JSONError::Code::badValue, key, "holds an unknown value");
        return *value;
    }
    static Json write(E v) { return std::string(rawValue(v)); }
};

template <JsonCodable T>
struct Value<T> {
    // The key is dropped here, so fromJSON cannot name the field that held the structure in its
    // errors.
    static T read(const Json& j, std::string_view /*key*/) { return T::fromJSON(j); }
    static Json write(const T& v) { return v.toJSON(); }
};

template <typename T>
struct Value<std::vector<T>> {
    static std::vector<T> read(const Json& j, std::string_view key) {
        if (!j.is_array()) wrongType(key, "a list");
        std::vector<T> out;
        out.reserve(j.size());
        // Elements are reported under the list's key, without their index. One bad element fails
        // the whole list, and null is not skipped: [1, null] throws for integers.
        for (const auto& element : j) out.push_back(Value<T>::read(element, key));
        return out;
    }
    static Json write(const std::vector<T>& v) {
        Json out = Json::array();
        for (const auto& element : v) out.push_back(Value<T>::write(element));
        return out;
    }
};

template <typename T>
struct Value<std::map<std::string, T>> {
    static std::map<std::string, T> read(const Json& j, std::string_view key) {
        if (!j.is_object()) wrongType(key, "an object");
        std::map<std::string, T> out;
        // Errors name the element's own key k rather than the map's. A null element goes to read
        // like the others and is not treated as absent.
        for (const auto& [k, element] : j.items()) out.emplace(k, Value<T>::read(element, k));
        return out;
    }
    static Json write(const std::map<std::string, T>& v) {
        // Starting from an explicit object makes an empty map come out as {} and not null.
        Json out = Json::object();
        for (const auto& [k, element] : v) out[k] = Value<T>::write(element);
        return out;
    }
};

}  // namespace json_detail

// Reads the fields of one JSON object. A required key that is missing, or any
// value of the wrong JSON type, throws JSONError; an optional key that is
// missing or null gives none; undeclared keys are ignored.
class JsonObjectReader {
public:
    explicit JsonObjectReader(const Json& json) : json_(json) {
        if (!json.is_object()) json_detail::wrongType("", "an object");
    }

    // Null does not count as missing: with {"a": null}, required<int>("a") fails as wrongType, not
    // missingKey.
    template <typename T>
    T required(std::string_view key) const {
        const auto it = json_.find(key);
        if (it == json_.end()) json_detail::fail(JSONError::Code::missingKey, key, "is missing");
        return json_detail::Value<T>::read(*it, key);
    }

    // Only a missing key or null gives none; a value that is present but wrong still throws, so
    // bad input is not mistaken for absence.
    template <typename T>
    std::optional<T> optional(std::string_view key) const {
        const auto it = json_.find(key);
        if (it == json_.end() || it->is_null()) return std::nullopt;
        return json_detail::Value<T>::read(*it, key);
    }

    // Also true for a key holding null, for which optional gives none.
    bool has(std::string_view key) const { return json_.contains(key); }

private:
    // A reference, not a copy: the JSON must outlive the reader, so do not build one from a
    // temporary and keep it.
    const Json& json_;
};

// Builds one JSON object; absent optionals are left out, never null.
class JsonObjectWriter {
public:
    // Setting a key again replaces its value. Returns the writer so that calls can be chained.
    template <typename T>
    JsonObjectWriter& set(std::string_view key, const T& value) {
        json_[std::string(key)] = json_detail::Value<T>::write(value);
        return *this;
    }
    // Preferred for optionals as the more specialized overload. An empty one changes nothing, so a
    // value set earlier under the same key stays.
    template <typename T>
    JsonObjectWriter& set(std::string_view key, const std::optional<T>& value) {
        if (value) set(key, *value);
        return *this;
    }
    // Moves the object out, so call it once, after the last set.
    Json take() { return std::move(json_); }

private:
    Json json_ = Json::object();
};

namespace VelJSON {

// Counts open arrays and objects together: 32 levels pass, the 33rd is refused. It limits parsing,
// not dump.
constexpr int maxDepth = 32;

// Parses UTF-8 JSON text; nesting deeper than maxDepth is refused before the
// parser sees it.
Json parse(ByteSpan bytes);
// Compact text; invalid UTF-8 inside strings is written as U+FFFD.
std::string dump(const Json& json);

// The JSON text of a value; empty when it cannot be written (a non-finite
// number). Never throws.
template <typename T>
Bytes encode(const T& value) {
    try {
        // JSON text has at least one character, so empty bytes can only mean failure.
        return bytesOf(dump(json_detail::Value<T>::write(value)));
    } catch (...) {
        return {};
    }
}

// Throws JSONError for both bad text and a value that does not fit T. The empty key makes messages
// about the top level begin with "The value".
template <typename T>
T decode(ByteSpan bytes) {
    return json_detail::Value<T>::read(parse(bytes), "");
}

template <typename T>
std::optional<T> tryDecode(ByteSpan bytes) {
    try {
        return decode<T>(bytes);
    } catch (const JSONError&) {
        return std::nullopt;
    }
}

}  // namespace VelJSON

}  // namespace vel
