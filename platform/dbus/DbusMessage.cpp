/*
 * Turns the values of an sd-bus message into C++ types, throwing DbusError when the next value is
 * not what was asked for. The message keeps a read position that each reader moves forward, so
 * calls must follow the order of the contents. Containers are entered, read and left in matching
 * pairs. A throw can leave the position inside a container, so reading should not go on after one.
 */
#include "platform/dbus/DbusMessage.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace vel {

// sd-bus returns a positive number for a value read, zero at the end of a container and a negative
// errno on failure. Zero counts as a failure here, so loops must test for it before calling this.
void DbusMessage::check(int result, const char* what) {
    if (result <= 0) {
        throw DbusError(DbusError::badAnswer,
                        std::string("expected ") + what + (result < 0 ? ": " + std::string(std::strerror(-result)) : ""));
    }
}

std::string DbusMessage::readString() {
    const char* text = nullptr;
    check(sd_bus_message_read_basic(message_, 's', &text), "a string");
    // The text belongs to the message; returning a std::string copies it.
    return text;
}

std::vector<std::string> DbusMessage::readStringArray() {
    check(sd_bus_message_enter_container(message_, 'a', "s"), "a list of strings");
    std::vector<std::string> texts;
    for (;;) {
        const char* text = nullptr;
        const int r = sd_bus_message_read_basic(message_, 's', &text);
        if (r == 0) break;  // the end of the list
        check(r, "a string of a list");
        texts.emplace_back(text);
    }
    // Only a negative result goes to check(), which would also reject zero.
    if (const int r = sd_bus_message_exit_container(message_); r < 0) check(r, "the end of a list");
    return texts;
}

std::string DbusMessage::readObjectPath() {
    const char* text = nullptr;
    check(sd_bus_message_read_basic(message_, 'o', &text), "an object path");
    return text;
}

bool DbusMessage::readBool() {
    // sd-bus stores a boolean as an int, so a bool's address would be too small a target.
    int value = 0;
    check(sd_bus_message_read_basic(message_, 'b', &value), "a boolean");
    return value != 0;
}

std::uint32_t DbusMessage::readUint32() {
    std::uint32_t value = 0;
    check(sd_bus_message_read_basic(message_, 'u', &value), "an unsigned number");
    return value;
}

std::uint64_t DbusMessage::readUint64() {
    std::uint64_t value = 0;
    check(sd_bus_message_read_basic(message_, 't', &value), "an unsigned 64-bit number");
    return value;
}

UniqueFd DbusMessage::readFd() {
    int fd = -1;
    check(sd_bus_message_read_basic(message_, 'h', &fd), "a file descriptor");
    // The message keeps its own; ours must outlive it and stay out of children.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) throw DbusError(DbusError::badAnswer, std::string("cannot keep the descriptor: ") + std::strerror(errno));
    return UniqueFd(copy);
}

bool DbusMessage::readVariantBool() {
    check(sd_bus_message_enter_container(message_, 'v', "b"), "a boolean variant");
    const bool value = readBool();
    check(sd_bus_message_exit_container(message_), "the end of a variant");
    return value;
}

std::string DbusMessage::readVariantString() {
    check(sd_bus_message_enter_container(message_, 'v', "s"), "a string variant");
    auto value = readString();
    check(sd_bus_message_exit_container(message_), "the end of a variant");
    return value;
}

std::uint64_t DbusMessage::readVariantUint64() {
    check(sd_bus_message_enter_container(message_, 'v', "t"), "an unsigned 64-bit variant");
    const auto value = readUint64();
    check(sd_bus_message_exit_container(message_), "the end of a variant");
    return value;
}

std::string DbusMessage::readVariantStructPath() {
    const char* contents = nullptr;
    // Peeking leaves the read position where it is, so the variant can still be entered below.
    check(sd_bus_message_peek_type(message_, nullptr, &contents), "a variant");
    if (!contents || std::strlen(contents) != 4 || contents[0] != '(' || contents[2] != 'o') {
        throw DbusError(DbusError::badAnswer, "expected a variant of (so) or (uo)");
    }
    check(sd_bus_message_enter_container(message_, 'v', contents), "a variant");
    // A structure is entered by its members without the parentheses: "(uo)" gives "uo" here, and
    // then "u" is skipped to reach the path.
    check(sd_bus_message_enter_container(message_, 'r', std::string(contents + 1, 2).c_str()), "a structure");
    check(sd_bus_message_skip(message_, std::string(1, contents[1]).c_str()), "a structure member");
    auto path = readObjectPath();
    check(sd_bus_message_exit_container(message_), "the end of a structure");
    check(sd_bus_message_exit_container(message_), "the end of a variant");
    return path;
}

// Another interface gives nullopt with the rest unread. So does a property that is absent or not a
// boolean, after the whole list has been walked.
std::optional<bool> DbusMessage::changedBool(std::string_view interface, std::string_view name) {
    if (readString() != interface) return std::nullopt;
    check(sd_bus_message_enter_container(message_, 'a', "{sv}"), "a property list");
    std::optional<bool> found;
    for (;;) {
        const int entered = sd_bus_message_enter_container(message_, 'e', "sv");
        if (entered == 0) break;
        check(entered, "a property");
        const auto key = readString();
        const char* contents = nullptr;
        check(sd_bus_message_peek_type(message_, nullptr, &contents), "a property value");
        if (key == name && contents && std::strcmp(contents, "b") == 0) {
            found = readVariantBool();
        } else {
            // The value must be consumed even when unwanted, because sd-bus refuses to leave a
            // container that still has unread contents. For the same reason the loop runs on after
            // a hit.
            check(sd_bus_message_skip(message_, "v"), "a property value");
        }
        check(sd_bus_message_exit_container(message_), "the end of a property");
    }
    check(sd_bus_message_exit_container(message_), "the end of a property list");
    return found;
}

}  // namespace vel
