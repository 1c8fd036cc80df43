// Reading another application's clipboard: its targets, then its text.

#include "platform/clipboard/X11Selection.hpp"

#include "kit/base/Unicode.hpp"
#include "platform/x11/XcbReply.hpp"

#include <algorithm>
#include <vector>

namespace vel {

X11Selection::Read X11Selection::read() {
    if (owned_) return {false, text_};
    Read result;
    const auto targetsAtom = atoms_.get("TARGETS");
    const auto listed = convert(targetsAtom, 64 * 1024);
    if (!listed || (listed->first != XCB_ATOM_ATOM && listed->first != targetsAtom)) return result;
    std::vector<xcb_atom_t> targets(listed->second.size() / 4);
    std::copy_n(listed->second.data(), targets.size() * 4, reinterpret_cast<char*>(targets.data()));
    const auto offers = [&](xcb_atom_t atom) { return std::find(targets.begin(), targets.end(), atom) != targets.end(); };

    // A password manager's entry: its text is never asked for.
    if (offers(atoms_.get("x-kde-passwordManagerHint"))) {
        result.concealed = true;
        return result;
    }
    for (const auto name : {"UTF8_STRING", "text/plain;charset=utf-8", "STRING"}) {
        const auto target = atoms_.get(name);
        if (!offers(target)) continue;
        // One attempt only: an owner that does not answer costs its time once.
        const auto data = convert(target, textLimit_);
        if (!data) return result;
        if (target == XCB_ATOM_STRING) {
            std::string text;
            for (const unsigned char c : data->second) appendUTF8(text, c);
            result.text = std::move(text);
        } else {
            result.text = decodeUTF8Lossy(data->second);
        }
        return result;
    }
    return result;
}

std::optional<std::pair<xcb_atom_t, std::string>> X11Selection::convert(xcb_atom_t target, std::size_t limit) {
    auto& c = *connection_;
    static constexpr const char* inboxes[] = {"_VELMORA_SELECTION_0", "_VELMORA_SELECTION_1", "_VELMORA_SELECTION_2",
                                              "_VELMORA_SELECTION_3"};
    inbox_ = atoms_.get(inboxes[++inboxTurn_ % 4]);
    xcb_delete_property(c.get(), window_, inbox_);
    pending_ = Pending{target};
    xcb_convert_selection(c.get(), window_, clipboard_, target, inbox_, XCB_CURRENT_TIME);
    const bool answered = pumpUntil([this] { return pending_.notified; }, Clock::now() + patience);
    const auto property = pending_.property;
    pending_.target = 0;
    if (!answered || property == XCB_NONE) return std::nullopt;

    const auto words = static_cast<std::uint32_t>(limit / 4 + 1);
    auto reply = c.reply(xcb_get_property_reply, xcb_get_property(c.get(), 1, window_, inbox_, XCB_GET_PROPERTY_TYPE_ANY, 0, words));
    if (!reply) return std::nullopt;
    const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
    if (reply->type == atoms_.get("INCR")) {
        // The marker's value is only a lower bound of the size.
        if (length >= 4 && *reinterpret_cast<const std::uint32_t*>(bytes) > limit) return std::nullopt;
        auto data = readIncremental(limit);
        if (!data) return std::nullopt;
        return std::make_pair(target, std::move(*data));
    }
    if (reply->bytes_after > 0 || length > limit) return std::nullopt;
    return std::make_pair(static_cast<xcb_atom_t>(reply->type), std::string(bytes, length));
}

std::optional<std::string> X11Selection::readIncremental(std::size_t limit) {
    auto& c = *connection_;
    // The marker was deleted with its read, which asked for the first piece.
    pending_.newValues = 0;
    std::string data;
    for (;;) {
        if (!pumpUntil([this] { return pending_.newValues > 0; }, Clock::now() + patience)) return std::nullopt;
        pending_.newValues = 0;
        const auto words = static_cast<std::uint32_t>((limit - data.size()) / 4 + 1);
        auto reply = c.reply(xcb_get_property_reply,
                             xcb_get_property(c.get(), 1, window_, inbox_, XCB_GET_PROPERTY_TYPE_ANY, 0, words));
        if (!reply) return std::nullopt;
        const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
        if (length == 0) return data;
        // Past the limit the rest is not asked for: the piece stays, so the
        // owner stops sending.
        if (reply->bytes_after > 0 || data.size() + length > limit) return std::nullopt;
        data.append(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
    }
}

}  // namespace vel
