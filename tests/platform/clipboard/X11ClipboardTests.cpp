/*
 * Runs X11Clipboard against real X servers, with xclip as the other application and TestOwner as
 * an owner that hints at a password or never answers. The fixture's tests share one server but
 * each makes its own clipboard, while the restart test starts a server it can kill. Changes of
 * ownership arrive through the server some time after they are made, so the tests poll with
 * eventually() before relying on them.
 */
#include "platform/clipboard/X11Clipboard.hpp"
#include "platform/x11/XConnectionLock.hpp"

#include "tests/support/RequireService.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/XvfbDisplay.hpp"
#include "tests/support/XvfbServer.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <thread>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

bool haveXclip() { return std::system("command -v xclip >/dev/null 2>&1") == 0; }

// Waits on a condition, never a fixed sleep.
template <typename Done>
bool eventually(Done done, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // The condition is tried before the clock is looked at, so one that already holds succeeds
    // whatever the limit.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Turns the callback into a blocking call. The callback refers to the local promise, which get()
// keeps in scope until the answer is there. It has to come exactly once: without it this waits
// forever, and a second set_value would throw.
ClipboardSnapshot readNow(Clipboard& clipboard) {
    std::promise<ClipboardSnapshot> answer;
    clipboard.read([&](ClipboardSnapshot snapshot) { answer.set_value(std::move(snapshot)); });
    return answer.get_future().get();
}

std::string sample(std::size_t size) {
    std::string text;
    text.reserve(size);
    // Letters repeat every 26 characters and a newline replaces every 61st, so the pattern as a
    // whole repeats only after 1586. Pieces joined in the wrong order are then unlikely to compare
    // equal.
    for (std::size_t i = 0; text.size() < size; ++i) text += (i % 61 == 60) ? '\n' : static_cast<char>('a' + i % 26);
    return text;
}

// Another application that owns the clipboard with one target list, and
// counts what it is asked for; a silent one never answers at all.
class TestOwner {
public:
    // All setup on the connection happens before the thread starts; from then on only the thread
    // uses it, until the destructor has joined it. targets_ is not changed after that point
    // either, so the lock is needed for asked_ alone.
    TestOwner(const std::string& display, std::vector<std::string> targets, bool silent)
        : connection_(vel::connectToX(display.c_str(), nullptr)), silent_(silent) {
        const auto* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        clipboard_ = atom("CLIPBOARD");
        for (const auto& name : targets) targets_[atom(name)] = name;
        targets_[atom("TARGETS")] = "TARGETS";
        xcb_set_selection_owner(connection_, window_, clipboard_, XCB_CURRENT_TIME);
        xcb_aux_sync();
        thread_ = std::thread([this] { run(); });
    }
    // The order matters: the thread polls the connection until it sees stop_, so it must be joined
    // before the connection is closed.
    ~TestOwner() {
        stop_ = true;
        thread_.join();
        vel::disconnectFromX(connection_);
    }
    int asked(const std::string& target) const {
        std::lock_guard lock(mutex_);
        const auto found = asked_.find(target);
        // A target nobody asked for counts as 0.
        return found == asked_.end() ? 0 : found->second;
    }

private:
    xcb_atom_t atom(const std::string& name) {
        auto* reply = xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, name.size(), name.c_str()), nullptr);
        const auto value = reply->atom;
        std::free(reply);
        return value;
    }
    // The focus itself is of no interest, only the round trip: the server handles a connection's
    // requests in order, so this reply means that the earlier ones, such as taking the selection,
    // have been processed.
    void xcb_aux_sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }
    void run() {
        while (!stop_) {
            pollfd readable{xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&readable, 1, 20);
            // Empties the queue each time, since one wakeup can bring several events and poll does
            // not see those xcb has already read.
            while (auto* event = xcb_poll_for_event(connection_)) {
                // The mask removes the top bit, which marks events sent by another client.
                if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST) answer(*reinterpret_cast<xcb_selection_request_event_t*>(event));
                std::free(event);
            }
        }
    }
    void answer(const xcb_selection_request_event_t& request) {
        {
            std::lock_guard lock(mutex_);
            const auto found = targets_.find(request.target);
            // Counted before the silent check, so an owner that never answers still records what
            // it was asked. Targets it does not offer are counted together under "?".
            ++asked_[found == targets_.end() ? "?" : found->second];
        }
        if (silent_) return;
        // A notify without a property tells the requestor that the conversion was refused, which
        // is the answer for targets not on the list.
        xcb_atom_t property = XCB_NONE;
        if (targets_.count(request.target)) {
            property = request.property;
            if (targets_.at(request.target) == "TARGETS") {
                std::vector<xcb_atom_t> list;
                for (const auto& [a, name] : targets_) list.push_back(a);
                xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                    list.size(), list.data());
            } else {
                const std::string secret = "hunter2";
                xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, request.target, 8,
                                    secret.size(), secret.data());
            }
        }
        // Sent only after the property is written, because the requestor reads it as soon as this
        // event arrives.
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = property;
        xcb_send_event(connection_, 0, request.requestor, 0, reinterpret_cast<const char*>(&notify));
        // Without the flush the answer could stay in xcb's buffer while the thread waits in poll.
        xcb_flush(connection_);
    }

    xcb_connection_t* connection_;
    bool silent_;
    xcb_window_t window_ = 0;
    xcb_atom_t clipboard_ = 0;
    std::map<xcb_atom_t, std::string> targets_;
    mutable std::mutex mutex_;
    std::map<std::string, int> asked_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class X11ClipboardTest : public ::testing::Test {
protected:
    // If no server starts, the pointer stays null and SetUp deals with it for each test.
    static void SetUpTestSuite() { display = XvfbDisplay::start().release(); }
    static void TearDownTestSuite() {
        delete display;
        display = nullptr;
    }
    void SetUp() override {
        VEL_REQUIRE_SERVICE(display != nullptr, "Xvfb did not start");
        VEL_REQUIRE_SERVICE(haveXclip(), "xclip is not installed");
        host = X11Clipboard::make(display->name());
        ASSERT_TRUE(host->available());
    }
    void TearDown() override {
        // TearDown also runs when SetUp stopped early, and then there is no clipboard to empty.
        if (!host) return;
        // xclip serves in the background until another owner takes over.
        host->setText("");
        readNow(*host);
        host.reset();
    }

    // xclip takes the clipboard with `text` (and keeps it in the background).
    void xclipCopies(const std::string& text) {
        std::ofstream(temp.path / "in", std::ios::binary) << text;
        // Taken before xclip starts, so its change cannot slip in ahead of the comparison.
        const auto before = host->changeCount();
        ASSERT_EQ(std::system(("xclip -display " + display->name() + " -selection clipboard -i " +
                               (temp.path / "in").string() + " >/dev/null 2>&1")
                                  .c_str()),
                  0);
        ASSERT_TRUE(eventually([&] { return host->changeCount() > before; }));
    }
    // What xclip reads from the clipboard.
    std::string xclipPastes() {
        const auto out = temp.path / "out";
        // A paste that fails or is cut off after 10 s gives text that does not match, and callers
        // try again through eventually().
        std::system(("timeout 10 xclip -display " + display->name() + " -selection clipboard -o > " + out.string() +
                     " 2>/dev/null")
                        .c_str());
        std::ifstream in(out, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static XvfbDisplay* display;
    TempFolder temp;
    std::shared_ptr<X11Clipboard> host;
};

XvfbDisplay* X11ClipboardTest::display = nullptr;

}  // namespace

TEST_F(X11ClipboardTest, sharesTextWithAnotherApplicationBothWays) {
    xclipCopies("copied in xclip \xc3\xa9");
    EXPECT_EQ(readNow(*host).text, "copied in xclip \xc3\xa9");

    // Taken after xclip's change has been counted, so any later rise could only come from setText.
    const auto count = host->changeCount();
    host->setText("from the phone \xe2\x9c\x93");
    ASSERT_TRUE(eventually([&] { return xclipPastes() == "from the phone \xe2\x9c\x93"; }));
    // Owning it is not a change made by another application.
    EXPECT_EQ(host->changeCount(), count);
    EXPECT_EQ(readNow(*host).text, "from the phone \xe2\x9c\x93");
}

TEST_F(X11ClipboardTest, movesLargeTextsInPiecesAndRefusesHugeOnes) {
    const auto large = sample(900'000);
    xclipCopies(large);
    EXPECT_EQ(readNow(*host).text, large);

    // Ours goes out in pieces, to xclip and to a second clipboard of ours.
    host->setText(large);
    ASSERT_TRUE(eventually([&] { return xclipPastes() == large; }));
    auto other = X11Clipboard::make(display->name());
    EXPECT_EQ(readNow(*other).text, large);

    // Three million bytes are more than the clipboard accepts. The snapshot then has no text but
    // is not marked concealed, which keeps a text refused for its size apart from a hidden one.
    xclipCopies(sample(3'000'000));
    const auto huge = readNow(*host);
    EXPECT_FALSE(huge.text.has_value());
    EXPECT_FALSE(huge.concealed);
}

TEST_F(X11ClipboardTest, neverAsksAPasswordManagerForItsText) {
    // The owner offers ordinary text next to the hint, so a reader that ignored the hint would get
    // it. The counts below show that the target list alone led to the decision.
    TestOwner owner(display->name(), {"UTF8_STRING", "x-kde-passwordManagerHint"}, false);
    ASSERT_TRUE(eventually([&] { return host->changeCount() > 0; }));
    const auto snapshot = readNow(*host);
    EXPECT_TRUE(snapshot.concealed);
    EXPECT_FALSE(snapshot.text.has_value());
    EXPECT_EQ(owner.asked("TARGETS"), 1);
    EXPECT_EQ(owner.asked("UTF8_STRING"), 0);
}

TEST_F(X11ClipboardTest, givesUpOnAnOwnerThatNeverAnswers) {
    TestOwner owner(display->name(), {"UTF8_STRING"}, true);
    ASSERT_TRUE(eventually([&] { return host->changeCount() > 0; }));
    const auto start = std::chrono::steady_clock::now();
    const auto snapshot = readNow(*host);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(snapshot.text.has_value());
    // One unanswered request costs at least 2 s, so staying under 4 s leaves no room for a second
    // such wait.
    EXPECT_GE(waited, 2s);
    EXPECT_LT(waited, 4s);
    // Only the target list was asked for: one wait, not one per target.
    EXPECT_EQ(owner.asked("TARGETS"), 1);
    EXPECT_EQ(owner.asked("UTF8_STRING"), 0);
}

// The clipboard of a host whose X server went away and came back: none in
// between, and the new server's after reconnect().
TEST(X11ClipboardSession, isOpenedAgainOnAServerThatCameBack) {
    VEL_REQUIRE_SERVICE(haveXclip(), "xclip is not installed");
    // A server of this test's own, because killing the shared one would break the fixture's tests.
    VELMORA_START_XVFB(server, XvfbServer::Options{.display = XvfbServer::unusedDisplay()});
    auto host = X11Clipboard::make(server->display());
    ASSERT_TRUE(host->available());
    server->kill();
    // The loss is noticed some time after the kill, hence the polling.
    EXPECT_TRUE(eventually([&] { return !host->available(); }));
    std::string whyNot;
    ASSERT_TRUE(server->restart(&whyNot)) << whyNot;
    host->reconnect();
    ASSERT_TRUE(eventually([&] { return host->available(); }));
    TempFolder temp;
    std::ofstream(temp.path / "in", std::ios::binary) << "after the restart";
    ASSERT_EQ(std::system(("xclip -display " + server->display() + " -selection clipboard -i " +
                           (temp.path / "in").string() + " >/dev/null 2>&1")
                              .c_str()),
              0);
    // No change count is compared here, so the read itself is repeated until the new text appears.
    EXPECT_TRUE(eventually([&] { return readNow(*host).text == "after the restart"; }));
    // Takes the clipboard over, as TearDown does, so that the xclip left in the background ends.
    host->setText("");
    readNow(*host);
}
