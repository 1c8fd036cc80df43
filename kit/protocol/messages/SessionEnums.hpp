/*
 * Defines the small enums that describe a session and gives each one its raw text for JSON. The
 * enums and the functions over them come first; the JsonEnum specializations follow outside the
 * namespace, each a compile-time table of enumerator and text. PairedHost goes through the
 * AwayStatus table both ways, storing a status as its text and reading the text back. Renaming an
 * enumerator therefore leaves stored data readable, while changing a text does not.
 */
#pragma once

#include "kit/base/VelJSON.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace vel {

// How a phone reached the host.
enum class PathKind : std::uint8_t { lan, internet, relay };

enum class StreamQuality : std::uint8_t { automatic, high, balanced, low };
// Text to show, possibly translated, so it can't stand in for the raw text: `low` shows as "Data
// saver" but is "low" in JSON.
std::string label(StreamQuality quality);

enum class FrameRate : std::uint8_t { automatic, fps120, fps60, fps30 };
std::string label(FrameRate rate);
// One rate has three forms: `fps60` is "fps60" in JSON, "60 fps" as a label and 60 here.
// `automatic` has no number and gives none.
std::optional<int> value(FrameRate rate);

enum class SessionPurpose : std::uint8_t { stream, lock, command };

// The host's verdict on whether it can be reached from away from home.
enum class AwayStatus : std::uint8_t { off, checking, ready, routerOff, secondRouter, sharedAddress, firewall };
bool isStopped(AwayStatus status);

}  // namespace vel

// `auto` is a keyword here, so the case is `automatic`; its raw text stays "auto".
template <>
struct vel::JsonEnum<vel::PathKind> {
    // The array takes its length from the pairs listed, so an enumerator left out still compiles
    // but has no text.
    static constexpr std::array cases{std::pair{PathKind::lan, std::string_view("lan")},
                                      std::pair{PathKind::internet, std::string_view("internet")},
                                      std::pair{PathKind::relay, std::string_view("relay")}};
};
template <>
struct vel::JsonEnum<vel::StreamQuality> {
    static constexpr std::array cases{std::pair{StreamQuality::automatic, std::string_view("auto")},
                                      std::pair{StreamQuality::high, std::string_view("high")},
                                      std::pair{StreamQuality::balanced, std::string_view("balanced")},
                                      std::pair{StreamQuality::low, std::string_view("low")}};
};
template <>
struct vel::JsonEnum<vel::FrameRate> {
    static constexpr std::array cases{std::pair{FrameRate::automatic, std::string_view("auto")},
                                      std::pair{FrameRate::fps120, std::string_view("fps120")},
                                      std::pair{FrameRate::fps60, std::string_view("fps60")},
                                      std::pair{FrameRate::fps30, std::string_view("fps30")}};
};
template <>
struct vel::JsonEnum<vel::SessionPurpose> {
    static constexpr std::array cases{std::pair{SessionPurpose::stream, std::string_view("stream")},
                                      std::pair{SessionPurpose::lock, std::string_view("lock")},
                                      std::pair{SessionPurpose::command, std::string_view("command")}};
};
template <>
struct vel::JsonEnum<vel::AwayStatus> {
    // PairedHost keeps one of these texts in `away`; a text that isn't in this table reads back as
    // no status.
    static constexpr std::array cases{std::pair{AwayStatus::off, std::string_view("off")},
                                      std::pair{AwayStatus::checking, std::string_view("checking")},
                                      std::pair{AwayStatus::ready, std::string_view("ready")},
                                      std::pair{AwayStatus::routerOff, std::string_view("routerOff")},
                                      std::pair{AwayStatus::secondRouter, std::string_view("secondRouter")},
                                      std::pair{AwayStatus::sharedAddress, std::string_view("sharedAddress")},
                                      std::pair{AwayStatus::firewall, std::string_view("firewall")}};
};
