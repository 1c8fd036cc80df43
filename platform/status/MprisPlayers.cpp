/*
 * Asks the session bus which media players exist, picks the one to show, and sends media keys to
 * it. Both public methods post a task to the bus thread, where chooseOn does the asking: it lists
 * the bus names, fetches each player's properties in turn, then fetches the chosen one's name and
 * desktop entry. chosen() blocks its caller on a future, while press() reports through its
 * callback. Replies are unpacked by small readers that must consume each value in the order it
 * lies in the message.
 */
#include "platform/status/MprisPlayers.hpp"

#include <algorithm>
#include <future>

namespace vel {

namespace {

constexpr const char* objectPath = "/org/mpris/MediaPlayer2";
constexpr const char* playerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* rootInterface = "org.mpris.MediaPlayer2";

// sd-bus calls return a negative number on failure. Throwing here lets the readers below abandon a
// malformed reply from any depth of nesting.
void check(int result) {
    if (result < 0) throw DbusError(DbusError::badAnswer, "unexpected MPRIS answer");
}

// sd-bus hands out a pointer into the message, so the text is copied to outlive it.
std::string readText(sd_bus_message* m, char type) {
    const char* text = nullptr;
    check(sd_bus_message_read_basic(m, type, &text));
    return text ? text : "";
}

// Inside a variant: a string, or the strings of an "as"; anything else is
// skipped and reads as nothing.
std::vector<std::string> readVariantTexts(sd_bus_message* m) {
    // Peeking gives the type inside the variant without moving the read position, so the right
    // container can be entered or the whole value skipped.
    const char* contents = nullptr;
    check(sd_bus_message_peek_type(m, nullptr, &contents));
    std::vector<std::string> texts;
    const std::string type = contents ? contents : "";
    // A lone string comes back as a list of one, so a player that sends its artist as plain text
    // is read like one that sends a list.
    if (type == "s" || type == "o") {
        check(sd_bus_message_enter_container(m, 'v', type.c_str()));
        texts.push_back(readText(m, type[0]));
        check(sd_bus_message_exit_container(m));
    } else if (type == "as") {
        check(sd_bus_message_enter_container(m, 'v', "as"));
        check(sd_bus_message_enter_container(m, 'a', "s"));
        while (true) {
            const char* text = nullptr;
            const int r = sd_bus_message_read_basic(m, 's', &text);
            check(r);
            // Zero marks the end of the array; a negative result has already thrown.
            if (r == 0) break;
            texts.push_back(text ? text : "");
        }
        // Containers are left in the reverse order of entering: first the array, then the variant
        // around it.
        check(sd_bus_message_exit_container(m));
        check(sd_bus_message_exit_container(m));
    } else {
        check(sd_bus_message_skip(m, "v"));
    }
    return texts;
}

// An "a{sv}": `entry` reads each value (and must consume it) by key.
void readDictionary(sd_bus_message* m, const std::function<void(const std::string&, sd_bus_message*)>& entry) {
    check(sd_bus_message_enter_container(m, 'a', "{sv}"));
    while (true) {
        const int r = sd_bus_message_enter_container(m, 'e', "sv");
        check(r);
        if (r == 0) break;
        const std::string key = readText(m, 's');
        entry(key, m);
        // sd-bus refuses to leave an entry whose value is still unread. This is why callbacks skip
        // the keys they do not use instead of ignoring them.
        check(sd_bus_message_exit_container(m));
    }
    check(sd_bus_message_exit_container(m));
}

std::string first(const std::vector<std::string>& texts) { return texts.empty() ? std::string() : texts.front(); }

void readMetadata(sd_bus_message* m, MprisAnswer& answer) {
    const char* contents = nullptr;
    check(sd_bus_message_peek_type(m, nullptr, &contents));
    // Metadata of another type is skipped, which leaves the title empty, and showsTrack then
    // rejects the player.
    if (!contents || std::string(contents) != "a{sv}") {
        check(sd_bus_message_skip(m, "v"));
        return;
    }
    check(sd_bus_message_enter_container(m, 'v', "a{sv}"));
    readDictionary(m, [&](const std::string& key, sd_bus_message* value) {
        if (key == "xesam:title") {
            answer.title = first(readVariantTexts(value));
        } else if (key == "xesam:artist") {
            answer.artists = readVariantTexts(value);
        } else if (key == "xesam:album") {
            answer.album = first(readVariantTexts(value));
        } else if (key == "mpris:artUrl") {
            answer.artUrl = first(readVariantTexts(value));
        } else {
            check(sd_bus_message_skip(value, "v"));
        }
    });
    check(sd_bus_message_exit_container(m));
}

// One call brings all properties of an interface; the caller passes the interface's name as the
// argument.
DbusBus::Method getAll(const std::string& name) {
    return {name, objectPath, "org.freedesktop.DBus.Properties", "GetAll"};
}

}  // namespace

std::optional<MprisAnswer> MprisPlayers::chosen() {
    auto promise = std::make_shared<std::promise<std::optional<MprisAnswer>>>();
    auto answer = promise->get_future();
    // The task holds the bus weakly and turns any exception into none, so once it runs it still
    // sets the promise that the caller is waiting on.
    bus_->run([weak = std::weak_ptr<DbusBus>(bus_), promise] {
        std::optional<MprisAnswer> found;
        try {
            if (auto bus = weak.lock()) found = chooseOn(*bus);
        } catch (const std::exception&) {
        }
        promise->set_value(std::move(found));
    });
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return std::nullopt;  // the bus closed before it got to the question
    }
}

std::optional<MprisAnswer> MprisPlayers::chooseOn(DbusBus& bus) {
    auto names = bus.callNow<std::vector<std::string>>(
        {"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames"}, {},
        [](DbusMessage& reply) {
            std::vector<std::string> found;
            auto* m = reply.get();
            check(sd_bus_message_enter_container(m, 'a', "s"));
            while (true) {
                const char* text = nullptr;
                const int r = sd_bus_message_read_basic(m, 's', &text);
                check(r);
                if (r == 0) break;
                if (text && std::string_view(text).starts_with(mprisPrefix)) found.emplace_back(text);
            }
            check(sd_bus_message_exit_container(m));
            return found;
        });
    if (!names.value) return std::nullopt;
    // Sorting fixes which player wins when several play or several are paused, whatever order the
    // bus lists them in.
    std::sort(names.value->begin(), names.value->end());

    // Applies the same rule as choosePlayer, but while asking, so it can stop at the first playing
    // one. With a paused, b playing and c after them, b is chosen and c is never asked, which
    // saves waiting for it.
    std::optional<MprisAnswer> paused;
    std::optional<MprisAnswer> playing;
    for (const auto& name : *names.value) {
        auto answer = bus.callNow<MprisAnswer>(getAll(name), {std::string(playerInterface)}, [&](DbusMessage& reply) {
            MprisAnswer read;
            // Recorded here because the properties do not carry it; later calls use it to address
            // the player.
            read.busName = name;
            readDictionary(reply.get(), [&](const std::string& key, sd_bus_message* value) {
                if (key == "PlaybackStatus") {
                    read.playbackStatus = first(readVariantTexts(value));
                } else if (key == "Metadata") {
                    readMetadata(value, read);
                } else {
                    check(sd_bus_message_skip(value, "v"));
                }
            });
            return read;
        });
        // A player that did not answer in time, or answered nonsense, is left out.
        if (!answer.value || !showsTrack(*answer.value)) continue;
        if (isPlaying(*answer.value)) {
            playing = std::move(answer.value);
            break;
        }
        if (!paused) paused = std::move(answer.value);
    }
    auto chosen = playing ? std::move(playing) : std::move(paused);
    if (!chosen) return std::nullopt;
    // Identity and desktop entry belong to the root interface, so they take a second call, made
    // for the chosen player alone. If it fails both stay empty, and nowPlayingOf falls back to the
    // bus name for the app's ID.
    auto names2 = bus.callNow<std::pair<std::string, std::string>>(
        getAll(chosen->busName), {std::string(rootInterface)}, [](DbusMessage& reply) {
            std::pair<std::string, std::string> found;
            readDictionary(reply.get(), [&](const std::string& key, sd_bus_message* value) {
                if (key == "Identity") {
                    found.first = first(readVariantTexts(value));
                } else if (key == "DesktopEntry") {
                    found.second = first(readVariantTexts(value));
                } else {
                    check(sd_bus_message_skip(value, "v"));
                }
            });
            return found;
        });
    if (names2.value) {
        chosen->identity = names2.value->first;
        chosen->desktopEntry = names2.value->second;
    }
    return chosen;
}

void MprisPlayers::press(Key key, std::function<void(bool sent)> done) {
    // The player is chosen anew for each key press, so the key goes to whichever one ranks first
    // now, even if the widgets last showed another.
    bus_->run([weak = std::weak_ptr<DbusBus>(bus_), key, done = std::move(done)] {
        auto bus = weak.lock();
        std::optional<MprisAnswer> target;
        try {
            if (bus) target = chooseOn(*bus);
        } catch (const std::exception&) {
        }
        // No target also covers a bus that is already gone, so `bus` is not null below this point.
        if (!target) {
            done(false);
            return;
        }
        const char* member = key == playPause ? "PlayPause" : key == next ? "Next" : "Previous";
        auto sent = bus->callNow<bool>({target->busName, objectPath, playerInterface, member}, {}, DbusBus::nothing);
        done(sent.ok());
    });
}

}  // namespace vel
