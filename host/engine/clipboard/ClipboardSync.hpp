#pragma once

#include "host/engine/session/PhoneLink.hpp"
#include "kit/base/Bytes.hpp"
#include "kit/base/Queue.hpp"
#include "kit/mac/ClipboardEcho.hpp"
#include "platform/clipboard/Clipboard.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vel {

// The clipboard shared with the streaming phone: while started, a poll sees
// this computer's new copies and hands them on; the phone's text is written
// here without coming back; the phone's Copy copies the selection and
// answers with it; the widgets read and set it. The clipboard work runs on
// the main queue and only ever reads the clipboard's snapshot or asks its
// own thread to read, so nothing here waits on another application. The
// entry points may be called from any queue and hop there; callbacks run
// on the main queue unless said otherwise. Made and owned by the engine.
class ClipboardSync : public std::enable_shared_from_this<ClipboardSync> {
public:
    static constexpr double pollInterval = 0.7;
    static constexpr double copyTick = 0.05;
    static constexpr int copyTicks = 30;
    static constexpr double echoWindow = 10;
    // Characters of the clipboard an ordinary status carries.
    static constexpr std::size_t previewLimit = 400;

    struct Hooks {
        // A new text copied on this computer while started.
        std::function<void(const std::string& text)> localChange;
        // Engine queue: presses the copy chord for the phone's Copy.
        std::function<void()> pressCopy;
        // Engine queue: the answer to the phone's Copy for `session` (none
        // when nothing new was copied).
        std::function<void(PhoneLink& phone, const std::optional<std::string>& text)> copied;
        std::function<void(const std::string& line)> log;
    };

    static std::shared_ptr<ClipboardSync> make(std::shared_ptr<Queue> engine, std::shared_ptr<Queue> main,
                                               std::shared_ptr<Clipboard> clipboard, Hooks hooks);

    // Starting twice keeps one poll.
    void start();
    void stop();
    // A clipboard message from the phone: its UTF-8 text (bad sequences
    // replaced) goes on the clipboard.
    void writeFromPhone(const Bytes& payload);
    // The widgets' set-clipboard command.
    void setText(std::string text);
    // Engine queue: the phone's Copy; its answer reaches `copied`.
    void copySelection(const std::shared_ptr<PhoneLink>& phone);
    // Main queue: runs `action`, then waits up to 30 ticks of 0.05 s for the
    // clipboard to change and gives the new text, or none, once.
    void copySelection(std::function<void()> action, std::function<void(std::optional<std::string>)> completion);
    // The clipboard for the status: never a concealed entry, nothing empty
    // or over the size limit; the whole text with `whole`, else its first
    // 400 characters after trimming. `done` runs on the main queue.
    void readForStatus(bool whole, std::function<void(std::optional<std::string>)> done);
    // That choice from one read.
    static std::optional<std::string> statusText(const ClipboardSnapshot& snapshot, bool whole);

private:
    ClipboardSync(std::shared_ptr<Queue> engine, std::shared_ptr<Queue> main, std::shared_ptr<Clipboard> clipboard,
                  Hooks hooks);
    // Seconds of the main queue's clock, for the echo window.
    void poll();
    void report(const ClipboardSnapshot& snapshot);
    static bool fitsLimit(const std::string& text);

    std::shared_ptr<Queue> engine_;
    std::shared_ptr<Queue> main_;
    std::shared_ptr<Clipboard> clipboard_;
    Hooks hooks_;
    // Main queue state.
    TimerHandle timer_;
    std::int64_t lastChangeCount_;
    ClipboardEcho echo_{echoWindow};
    bool toldUnavailable_ = false;
    bool reading_ = false;
};

}  // namespace vel
