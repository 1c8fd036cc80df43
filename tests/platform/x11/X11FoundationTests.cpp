/*
 * Runs the X11 layer against Xvfb servers that each test starts for itself and, where loss is the
 * subject, kills. The connection tests check extension versions and the X11Error codes and texts.
 * In the watch tests the connection, its dispatcher and the watch live on a SerialQueue: they are
 * built and torn down inside sync calls, and their callbacks report to the test thread through an
 * Inbox. The tests for monitor choice and class names feed plain values to functions and need no
 * queue.
 */
#include "kit/base/SerialQueue.hpp"
#include "platform/display/X11Monitors.hpp"
#include "platform/x11/AtomCache.hpp"
#include "platform/x11/WindowProperties.hpp"
#include "platform/x11/XcbConnection.hpp"
#include "platform/x11/XcbEventDispatcher.hpp"
#include "platform/x11/XcbEventWatch.hpp"

#include "tests/support/Inbox.hpp"
#include "tests/support/X11TestClient.hpp"
#include "tests/support/XvfbServer.hpp"

#include <gtest/gtest.h>

#include <atomic>

namespace vel {
namespace {

TEST(XcbConnection, ProbesTheExtensionsOnceAndNamesWhatIsMissing) {
    VELMORA_START_XVFB(server, {640, 480, false});
    auto connection = XcbConnection::open(server->display());
    // The list's element type is deduced from the first entry alone, so that one spells out
    // std::tuple and the others can be bare braces.
    for (auto [extension, major, minor] : {std::tuple{X11Extension::shm, 1u, 2u}, {X11Extension::damage, 1u, 1u},
                                           {X11Extension::xfixes, 5u, 0u}, {X11Extension::composite, 0u, 4u},
                                           {X11Extension::render, 0u, 11u}, {X11Extension::randr, 1u, 5u},
                                           {X11Extension::xinput, 2u, 2u}, {X11Extension::xtest, 2u, 2u}}) {
        EXPECT_TRUE(connection->extension(extension).atLeast(major, minor)) << extensionName(extension);
    }
    // Extension events are numbered from a base the server assigns, so zero would mean that the
    // base was not taken over from the probe.
    EXPECT_NE(connection->extension(X11Extension::damage).firstEvent, 0);
    try {
        connection->requireExtension(X11Extension::damage, 9, 0);
        FAIL() << "a version the server lacks was accepted";
    } catch (const X11Error& error) {
        EXPECT_EQ(error.code, X11Error::Code::missingExtension);
        EXPECT_EQ(error.description(), "the X server lacks the DAMAGE extension in version 9.0");
    }
}

TEST(XcbConnection, NamesWhyItCannotOpen) {
    for (auto [display, code, text] :
         {std::tuple{std::string(), X11Error::Code::noDisplay, "no X display is set"},
          {":4093", X11Error::Code::cannotOpen, "the X display \":4093\" cannot be opened"}}) {
        // FAIL returns from the test body, so a display that opens unexpectedly also ends the
        // loop.
        try {
            XcbConnection::open(display);
            FAIL() << display;
        } catch (const X11Error& error) {
            EXPECT_EQ(error.code, code);
            EXPECT_EQ(error.description(), text);
        }
    }
}

TEST(XcbConnection, ALostServerIsATypedErrorOnEveryCall) {
    VELMORA_START_XVFB(server, {640, 480, false});
    auto connection = XcbConnection::open(server->display());
    AtomCache atoms(*connection);
    const auto atom = atoms.get("VELMORA_TEST");
    EXPECT_EQ(atoms.get("VELMORA_TEST"), atom);
    server->kill();

    XcbEventDispatcher dispatcher;
    // True only for an X11Error with both the right code and the right text; a call that returns
    // normally gives false, and an exception of another type passes through.
    const auto lost = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const X11Error& error) {
            return error.code == X11Error::Code::connectionLost && error.description() == "X display connection lost";
        }
        return false;
    };
    EXPECT_TRUE(lost([&] {
        connection->reply(xcb_get_input_focus_reply, xcb_get_input_focus(connection->get()));
    }));
    // No handler is registered, so the error can come only from the dispatcher noticing the dead
    // connection, not from handling an event.
    EXPECT_TRUE(lost([&] { dispatcher.dispatchPending(*connection); }));
    // A name not asked for before the kill, so no earlier answer can serve and the server has to
    // be asked.
    EXPECT_TRUE(lost([&] { atoms.get("ANOTHER_ATOM"); }));
    EXPECT_TRUE(connection->isLost());
}

TEST(XcbEventWatch, WakesTheOwnersQueueWithTheEventsForItsHandlers) {
    VELMORA_START_XVFB(server, {640, 480, false});
    auto queue = std::make_shared<SerialQueue>("velmora.test.x11");
    testing::Inbox inbox;
    std::unique_ptr<XcbConnection> connection;
    XcbEventDispatcher dispatcher;
    std::unique_ptr<XcbEventWatch> watch;
    xcb_atom_t atom = 0;
    // The callbacks below capture these locals by reference, and the connection is touched on the
    // queue alone once the watch can fire.
    queue->sync([&] {
        connection = XcbConnection::open(server->display());
        // Atom numbers belong to the server, not to a client, so the value outlives this temporary
        // cache and also fits the second client's request.
        atom = AtomCache(*connection).get("VELMORA_TEST");
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // The server sends PropertyNotify only to clients that selected it on the window; without
        // this the handler would not run.
        xcb_change_window_attributes(connection->get(), connection->root(), XCB_CW_EVENT_MASK, &mask);
        dispatcher.on(XCB_PROPERTY_NOTIFY, [&](const xcb_generic_event_t& event) {
            const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            // Other properties of the root window may change too, and those must not count.
            if (notify.atom == atom) inbox.push("property");
        });
        watch = std::make_unique<XcbEventWatch>(*queue, *connection, [&] {
            try {
                dispatcher.dispatchPending(*connection);
            } catch (const X11Error&) {
                inbox.push("lost");
                watch.reset();
            }
        });
        // xcb buffers requests, and the attribute change waits for no reply, so it must be pushed
        // out before the other client writes the property.
        connection->flush();
    });

    testing::X11TestClient other(server->display());
    const std::uint32_t value = 1;
    xcb_change_property(other.connection(), XCB_PROP_MODE_REPLACE, other.root(), atom, XCB_ATOM_CARDINAL, 32, 1, &value);
    other.sync();
    EXPECT_TRUE(inbox.waitFor("property"));

    server->kill();
    EXPECT_TRUE(inbox.waitFor("lost"));
    queue->sync([&] {
        // After a reported loss the callback has already dropped the watch and this does nothing.
        // Otherwise the watch has to go before the connection it refers to.
        watch.reset();
        connection.reset();
    });
}

// An owner that only polls, and so never learns of the loss itself: the
// hung-up socket stays readable, and a watch armed on it again would keep
// the queue busy for ever.
TEST(XcbEventWatch, EndsOnceTheServerIsGoneAndSaysSoOnce) {
    VELMORA_START_XVFB(server, {640, 480, false});
    auto queue = std::make_shared<SerialQueue>("velmora.test.x11");
    testing::Inbox inbox;
    std::unique_ptr<XcbConnection> connection;
    std::unique_ptr<XcbEventWatch> watch;
    // Raised on the queue and read on the test thread, hence atomic.
    std::atomic<int> wakes{0};
    queue->sync([&] {
        connection = XcbConnection::open(server->display());
        watch = std::make_unique<XcbEventWatch>(
            *queue, *connection,
            [&] {
                ++wakes;
                // xcb_poll_for_event returns null both when no event is waiting and when the
                // connection has failed, so this loop ends the same way in both cases and the
                // owner cannot tell them apart.
                while (XcbEvent event{xcb_poll_for_event(connection->get())}) {
                }
            },
            [&] { inbox.push("lost"); });
    });
    server->kill();
    ASSERT_TRUE(inbox.waitFor("lost"));
    // The queue is serial, so each empty sync returns only after the work queued ahead of it. A
    // late wake or a second report thus gets its chance to show before the counts are read.
    queue->sync([] {});
    queue->sync([] {});
    // A bound, not an exact count: a watch that kept firing on the dead socket would climb past
    // it.
    EXPECT_LE(wakes.load(), 2);
    EXPECT_EQ(inbox.size(), 1u);
    queue->sync([&] {
        watch.reset();
        connection.reset();
    });
}

TEST(X11Monitors, ListsXvfbsMonitorAndChoosesByIdPrimaryOrFirst) {
    VELMORA_START_XVFB(server, {1024, 768, false});
    auto connection = XcbConnection::open(server->display());
    const auto monitors = activeMonitors(*connection);
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(monitors[0].bounds, (Rect{0, 0, 1024, 768}));
    EXPECT_NE(monitors[0].id, 0u);

    const X11Monitor left{11, "left", {0, 0, 100, 100}, false, {}};
    const X11Monitor right{22, "right", {100, 0, 100, 100}, true, {}};
    const std::vector both{left, right};
    // With no id asked for, the primary monitor wins although it is second in the list.
    EXPECT_EQ(chooseMonitor(both, std::nullopt)->id, 22u);
    EXPECT_EQ(chooseMonitor(both, 11u)->id, 11u);
    // An id that matches nothing falls to the first monitor, 11, and not to the primary, 22.
    EXPECT_EQ(chooseMonitor(both, 99u)->id, 11u);
    EXPECT_EQ(chooseMonitor({left}, std::nullopt)->id, 11u);
    EXPECT_FALSE(chooseMonitor({}, std::nullopt));
}

TEST(WmClassNames, SplitsAtTheFirstNulAndEndsTheClassAtTheNext) {
    using namespace std::string_literals;
    // The s suffix keeps the embedded NULs, where a plain literal would be cut at the first one.
    // No class and an empty class differ: "xterm" has no NUL and gives nullopt, while "xterm\0"
    // has one with nothing after it and gives "".
    struct Case {
        std::string bytes;
        std::string instance;
        std::optional<std::string> className;
    } const cases[] = {
        {"xterm\0XTerm\0"s, "xterm", "XTerm"},
        {"xterm\0XTerm"s, "xterm", "XTerm"},
        {"xterm\0XTerm\0junk"s, "xterm", "XTerm"},
        {"xterm"s, "xterm", std::nullopt},
        {"\0XTerm\0"s, "", "XTerm"},
        {"xterm\0"s, "xterm", ""},
        {""s, "", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto names = wmClassNames(c.bytes);
        EXPECT_EQ(names.instance, c.instance) << c.instance;
        EXPECT_EQ(names.className, c.className) << c.instance;
    }
}

}  // namespace
}  // namespace vel
