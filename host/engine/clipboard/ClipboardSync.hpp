#pragma once

#include "host/engine/session/EngineLink.hpp"
#include "host/engine/session/PhoneLink.hpp"
#include "kit/base/Bytes.hpp"
#include "kit/base/Queue.hpp"
#include "kit/mac/ClipboardEcho.hpp"
#include "platform/clipboard/Clipboard.hpp"
#include "platform/input/InputInjecting.hpp"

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
// on the main queue unless said otherwise. A new copy reaches the streaming
// phone through the engine's link. It follows the display server by
// itself: the clipboard reconnects when the server is back, and a phone
// streaming then has the sharing started again (or stopped) as its request
// and the setting say. Made and owned by the engine.
class ClipboardSync : public std::enable_shared_from_this<ClipboardSync> {
public:
    static constexpr double pollInterval = 0.7;
    static constexpr double copyTick = 0.05;
    static constexpr int copyTicks = 30;
    static constexpr double echoWindow = 10;
    // Characters of the clipboard an ordinary status carries.
    static constexpr std::size_t previewLimit = 400;

    // The phone's Copy presses the copy chord through `injector`, or in a
    // dry run the chord the phone asked for, which the printing injector
    // shows.
    static std::shared_ptr<ClipboardSync> make(std::shared_ptr<Queue> engine, std::shared_ptr<Queue> main,
                                               std::shared_ptr<Clipboard> clipboard, InputInjecting& injector,
                                               bool dryRun, EngineLink& link);

    // Starting twice keeps one poll.
    void start();
    void stop();
    // A clipboard message from the phone: its UTF-8 text (bad sequences
    // replaced) goes on the clipboard.
    void writeFromPhone(const Bytes& payload);
    // The widgets' set-clipboard command.
    void setText(std::string text);
    // Engine queue: the phone's Copy; `phone` hears the new text, or an
    // empty clipboard message when nothing new was copied.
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
                  InputInjecting& injector, bool dryRun, EngineLink& link);
    // Engine queue.
    void followDisplayServer();
    void pressCopy();
    void poll();
    void report(const ClipboardSnapshot& snapshot);
    static bool fitsLimit(const std::string& text);

    std::shared_ptr<Queue> engine_;
    std::shared_ptr<Queue> main_;
    std::shared_ptr<Clipboard> clipboard_;
    InputInjecting& injector_;
    const bool dryRun_;
    std::shared_ptr<EngineLink> link_;
    // Main queue state.
    TimerHandle timer_;
    std::int64_t lastChangeCount_;
    ClipboardEcho echo_{echoWindow};
    bool toldUnavailable_ = false;
    bool reading_ = false;
};

}  // namespace vel
