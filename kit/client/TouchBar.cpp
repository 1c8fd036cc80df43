/*
 * Holds a fixed table of buttons keyed by bundle identifier and assembles the strip for one
 * application from it. A lookup lowercases the identifier and takes the first row that matches, or
 * a general set when none does; items() then appends play/pause if it is missing, and the volume
 * buttons. Everything sits in one static catalogue built by the first call and only read
 * afterwards. The single-purpose accessors return references into it, while appItems() and items()
 * return copies the caller may change.
 */
#include "kit/client/TouchBar.hpp"

#include "kit/keyboard/KeyChord.hpp"
#include "kit/keyboard/MacKeyCode.hpp"

#include <algorithm>
#include <string_view>

namespace vel::TouchBar {
namespace {

namespace Code = MacKeyCode;
using Items = std::vector<TouchBarItem>;

// An empty caption: the symbol alone.
const std::optional<std::string> symbolOnly = std::string();

std::vector<InputEvent> chord(std::initializer_list<std::uint16_t> modifiers, std::uint16_t key) {
    return keyChord(modifiers, key);
}
std::vector<InputEvent> command(std::uint16_t key) { return chord({Code::command}, key); }
std::vector<InputEvent> shiftCommand(std::uint16_t key) { return chord({Code::shift, Code::command}, key); }
std::vector<InputEvent> press(std::uint16_t key) { return chord({}, key); }
// Down and up travel together, so one tap leaves no media key held. items() looks for the down
// half to tell whether a strip already has play/pause.
std::vector<InputEvent> mediaPress(MediaKey key) { return {InputEvent::Media{key, true}, InputEvent::Media{key, false}}; }

// One row: the applications that share a set of items. The lookup lowercases only the identifier
// it is given, so an entry with a capital letter here would never match.
struct Entry {
    std::vector<std::string_view> bundleIDs;  // lower case
    Items items;
};

// The fourth value picks the caption: symbolOnly shows none, a text such as "Address" replaces a
// long title, and leaving it out repeats the title, as for "Reload".
Items browserPreset() {
    return {
        {"chevron.left", "Back", command(Code::leftBracket), symbolOnly},
        {"chevron.right", "Forward", command(Code::rightBracket), symbolOnly},
        {"arrow.clockwise", "Reload", command(Code::r)},
        {"magnifyingglass", "Search or enter address", command(Code::l), "Address"},
        {"plus", "New tab", command(Code::t), "New Tab"},
    };
}

// Brings its own play/pause, so items() adds no second one and the whole strip is 3 + 2 = 5
// buttons.
Items mediaPreset() {
    return {
        {"backward.fill", "Previous", mediaPress(MediaKey::previous), symbolOnly},
        {"playpause.fill", "Play or pause", mediaPress(MediaKey::playPause), symbolOnly},
        {"forward.fill", "Next", mediaPress(MediaKey::next), symbolOnly},
    };
}

// Already five items, the most appItems() passes on; a sixth would be cut off without notice.
Items editingPreset() {
    return {
        {"bold", "Bold", command(Code::b), symbolOnly},
        {"italic", "Italic", command(Code::i), symbolOnly},
        {"underline", "Underline", command(Code::u), symbolOnly},
        {"arrow.uturn.backward", "Undo", command(Code::z)},
        {"arrow.uturn.forward", "Redo", shiftCommand(Code::z)},
    };
}

// Used when there is no identifier and when no row matches. appItems() returns it without the cut
// to maxAppItems, so it must itself stay within five items for the strip to keep to eight.
Items defaultPreset() {
    return {
        {"arrow.uturn.backward", "Undo", command(Code::z)},
        {"arrow.uturn.forward", "Redo", shiftCommand(Code::z)},
        {"doc.on.doc", "Copy", command(Code::c)},
        {"doc.on.clipboard", "Paste", command(Code::v)},
        {"face.smiling", "Emoji", chord({Code::control, Code::command}, Code::space)},
    };
}

// Rows are searched from top to bottom and the first match wins. As an identifier also matches by
// its dotted prefix, a row for a longer identifier must stand above a row that holds its prefix.
std::vector<Entry> buildTable() {
    return {
        {{"com.apple.safari", "com.google.chrome", "company.thebrowser.browser", "org.mozilla.firefox",
          "com.microsoft.edgemac", "com.brave.browser", "com.operasoftware.opera", "com.vivaldi.vivaldi"},
         browserPreset()},
        {{"com.apple.music", "com.spotify.client", "com.apple.podcasts", "com.apple.tv", "com.apple.quicktimeplayerx",
          "org.videolan.vlc", "com.colliderli.iina"},
         mediaPreset()},
        {{"com.apple.iwork.keynote"},
         {
             {"play.rectangle.fill", "Play slideshow", chord({Code::option, Code::command}, Code::p), "Play"},
             {"arrow.left", "Previous slide", press(Code::leftArrow), symbolOnly},
             {"arrow.right", "Next slide", press(Code::rightArrow), symbolOnly},
             {"plus.rectangle", "New slide", shiftCommand(Code::n), "New Slide"},
         }},
        {{"com.microsoft.powerpoint"},
         {
             {"play.rectangle.fill", "Play slideshow", shiftCommand(Code::returnKey), "Play"},
             {"arrow.left", "Previous slide", press(Code::leftArrow), symbolOnly},
             {"arrow.right", "Next slide", press(Code::rightArrow), symbolOnly},
         }},
        {{"com.apple.finder"},
         {
             {"chevron.left", "Back", command(Code::leftBracket), symbolOnly},
             {"folder.badge.plus", "New folder", shiftCommand(Code::n), "New Folder"},
             {"eye", "Quick Look", press(Code::space)},
             {"info.circle", "Get info", command(Code::i), "Info"},
             {"trash", "Move to Trash", command(Code::deleteKey), "Trash"},
         }},
        {{"com.apple.mail", "com.microsoft.outlook"},
         {
             {"square.and.pencil", "New message", command(Code::n), "New"},
             {"arrowshape.turn.up.left", "Reply", command(Code::r)},
             {"arrowshape.turn.up.left.2", "Reply all", shiftCommand(Code::r), "Reply All"},
             {"arrowshape.turn.up.right", "Forward", shiftCommand(Code::f)},
             {"archivebox", "Archive", chord({Code::control, Code::command}, Code::a)},
         }},
        {{"com.apple.notes", "com.apple.textedit", "com.apple.iwork.pages", "com.microsoft.word", "notion.id",
          "md.obsidian", "velmora.demo"},
         editingPreset()},
        {{"com.apple.dt.xcode"},
         {
             {"play.fill", "Run", command(Code::r)},
             {"stop.fill", "Stop", command(Code::period)},
             {"hammer.fill", "Build", command(Code::b)},
             {"doc.text.magnifyingglass", "Open quickly", shiftCommand(Code::o), "Open"},
             {"text.bubble", "Comment line", command(Code::slash), "Comment"},
         }},
        {{"com.microsoft.vscode", "com.todesktop.230313mzl4w4u92", "dev.zed.zed"},
         {
             {"command", "Command palette", shiftCommand(Code::p), "Commands"},
             {"doc.text.magnifyingglass", "Go to file", command(Code::p), "Go to File"},
             {"magnifyingglass", "Find", command(Code::f)},
             {"terminal", "Terminal", chord({Code::control}, Code::grave)},
             {"text.bubble", "Comment line", command(Code::slash), "Comment"},
         }},
        {{"com.apple.terminal", "com.googlecode.iterm2", "dev.warp.warp-stable", "com.mitchellh.ghostty"},
         {
             {"plus", "New tab", command(Code::t), "New Tab"},
             {"eraser", "Clear", command(Code::k)},
             {"xmark.octagon", "Stop (Control-C)", chord({Code::control}, Code::c), "Stop"},
             {"arrow.up", "Previous command", press(Code::upArrow), "Previous"},
             {"arrow.right.to.line", "Complete (Tab)", press(Code::tab), "Complete"},
         }},
        {{"us.zoom.xos"},
         {
             {"mic.slash", "Mute or unmute", shiftCommand(Code::a), "Mute"},
             {"video.slash", "Start or stop video", shiftCommand(Code::v), "Video"},
             {"rectangle.on.rectangle", "Share screen", shiftCommand(Code::s), "Share"},
         }},
        {{"com.apple.mobilesms", "net.whatsapp.whatsapp", "com.tinyspeck.slackmacgap", "com.hnc.discord"},
         {
             {"face.smiling", "Emoji", chord({Code::control, Code::command}, Code::space)},
             {"square.and.pencil", "New message", command(Code::n), "New"},
             {"magnifyingglass", "Search", command(Code::f)},
         }},
    };
}

// Every item, made at once on first use so that all texts are translated
// by the same hook.
struct Catalogue {
    Items fallback = defaultPreset();
    std::vector<Entry> table = buildTable();
    // Has no label, so its caption is the full title, unlike the symbol-only button of the media
    // preset.
    TouchBarItem playPause{"playpause.fill", "Play or pause", mediaPress(MediaKey::playPause)};
    Items controlStrip{
        {"speaker.wave.1.fill", "Volume down", mediaPress(MediaKey::volumeDown)},
        {"speaker.wave.3.fill", "Volume up", mediaPress(MediaKey::volumeUp)},
    };
    TouchBarItem dictate{"mic.fill", "Dictate", {}};
    TouchBarItem stopDictating{"waveform", "Stop dictating", {}};
    TouchBarItem hideKeys{"keyboard.chevron.compact.down", "Hide keyboard", {}};
};

// The language runs this initialisation once even when several threads arrive together, and the
// object is const, so readers need no lock. The translated texts stay as they were at that moment:
// changing the hook later has no effect on them.
const Catalogue& catalogue() {
    static const Catalogue built;
    return built;
}

// Bundle identifiers are ASCII; other bytes are left as they are.
std::string lowercasedASCII(std::string text) {
    // A plain range test does not depend on the locale, as std::tolower would. "com.apple.Safari"
    // becomes "com.apple.safari".
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Matches the entry itself or the entry followed by a dot: "com.google.chrome.canary" matches
// "com.google.chrome", but "com.google.chromium" does not. The size test comes first because it
// keeps the index of the dot inside the identifier.
bool matches(std::string_view id, std::string_view entry) {
    return id == entry || (id.size() > entry.size() && id.starts_with(entry) && id[entry.size()] == '.');
}

}  // namespace

// The reference points into the catalogue, which lives until the process exits, so callers may
// keep it.
const std::vector<TouchBarItem>& controlStrip() { return catalogue().controlStrip; }
const TouchBarItem& dictate() { return catalogue().dictate; }
const TouchBarItem& stopDictating() { return catalogue().stopDictating; }
const TouchBarItem& hideKeys() { return catalogue().hideKeys; }

std::vector<TouchBarItem> appItems(const std::optional<std::string>& bundleID) {
    const auto& all = catalogue();
    if (!bundleID) return all.fallback;
    const auto id = lowercasedASCII(*bundleID);
    for (const auto& entry : all.table) {
        for (auto candidate : entry.bundleIDs) {
            if (!matches(id, candidate)) continue;
            // Limits a long row to its first five items, so the order within a row is also its
            // priority. The smaller of the two sizes keeps the end iterator inside a shorter row.
            const auto count = std::min(entry.items.size(), maxAppItems);
            return {entry.items.begin(), entry.items.begin() + static_cast<std::ptrdiff_t>(count)};
        }
    }
    return all.fallback;
}

std::vector<TouchBarItem> items(const std::optional<std::string>& bundleID) {
    // A copy, so the appends below leave the shared catalogue untouched.
    auto strip = appItems(bundleID);
    // Judges by the event sent and not by title or symbol, since titles are translated. For events
    // of another kind the pointer is null and the test is false.
    const auto isPlayPauseDown = [](const InputEvent& event) {
        const auto* media = event.as<InputEvent::Media>();
        return media && media->key == MediaKey::playPause && media->down;
    };
    const bool hasPlayPause = std::any_of(strip.begin(), strip.end(), [&](const TouchBarItem& item) {
        return std::any_of(item.events.begin(), item.events.end(), isPlayPauseDown);
    });
    // Safari gets 5 + 1 + 2 = 8 buttons, the maximum; a music player gets 3 + 2 = 5. Play/pause
    // goes in before the control strip so that the volume buttons stay last.
    if (!hasPlayPause) strip.push_back(catalogue().playPause);
    const auto& control = catalogue().controlStrip;
    strip.insert(strip.end(), control.begin(), control.end());
    return strip;
}

}  // namespace vel::TouchBar
