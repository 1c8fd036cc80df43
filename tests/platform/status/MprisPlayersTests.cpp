/*
 * Tests the choice of a media player over MPRIS and what a widget is shown of it. The first cases
 * feed hand-made answers to choosePlayer and nowPlayingOf. The later ones run mock players on a
 * private session bus, built from a generated dbusmock template, and let MprisPlayers find, read
 * and control them. A player that never answers and a missing bus are covered too.
 */
#include "platform/dbus/DbusBus.hpp"
#include "platform/status/MprisChoice.hpp"
#include "platform/status/MprisPlayers.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/PrivateBuses.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

using namespace vel;
using namespace vel::testing;

namespace {

MprisAnswer answer(std::string name, std::string status, std::string title = "Song") {
    MprisAnswer a;
    // The argument is only the suffix: "a" becomes org.mpris.MediaPlayer2.a. Fields not set here
    // keep their defaults, so the player has no album, artist or desktop entry.
    a.busName = "org.mpris.MediaPlayer2." + name;
    a.playbackStatus = std::move(status);
    a.title = std::move(title);
    return a;
}

TEST(MprisChoice, FirstPlayingElseFirstPaused) {
    struct Case {
        const char* name;
        std::vector<MprisAnswer> answers;
        // Index into answers, none when no player qualifies.
        std::optional<std::size_t> chosen;
    };
    // Status decides before position, and position only within the same status. In the fourth case
    // index 1 is playing but has no title, so the paused player at 2 wins.
    const std::vector<Case> cases = {
        {"paused then playing: the playing one", {answer("a", "Paused"), answer("b", "Playing")}, 1},
        {"playing first: later ones do not matter", {answer("a", "Playing"), answer("b", "Playing")}, 0},
        {"both paused: the first", {answer("a", "Paused"), answer("b", "Paused")}, 0},
        {"stopped and untitled players never count",
         {answer("a", "Stopped"), answer("b", "Playing", ""), answer("c", "Paused")}, 2},
        {"nothing to show", {answer("a", "Stopped")}, std::nullopt},
        {"no players", {}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(choosePlayer(c.answers), c.chosen) << c.name;
}

TEST(MprisChoice, WidgetViewOfAPlayer) {
    auto a = answer("vlc.instance42", "Paused");
    // The empty name is dropped before joining; otherwise the result would be "Ann, , Bo".
    a.artists = {"Ann", "", "Bo"};
    auto playing = nowPlayingOf(a);
    EXPECT_EQ(playing.appID, "vlc.instance42") << "without a desktop entry, the name's suffix";
    EXPECT_EQ(playing.artist, "Ann, Bo");
    EXPECT_EQ(playing.album, std::nullopt) << "an empty album is absent";
    EXPECT_FALSE(playing.playing);
    // A desktop entry outranks the bus name's suffix, which here carries an instance part.
    a.desktopEntry = "vlc";
    a.identity = "VLC media player";
    a.artists.clear();
    playing = nowPlayingOf(a);
    EXPECT_EQ(playing.appID, "vlc");
    EXPECT_EQ(playing.appName, "VLC media player");
    EXPECT_EQ(playing.artist, std::nullopt);
}

// A python3-dbusmock template for one MPRIS player on the session bus.
std::string playerTemplate(const std::filesystem::path& folder, const std::string& suffix) {
    const auto path = folder / ("player_" + suffix + ".py");
    // The raw string is split to insert the suffix into BUS_NAME. The player's details come from
    // the -p parameters at start, with defaults for those left out. The stream closes with the
    // statement, so python finds a complete file.
    std::ofstream(path) << R"(import dbus
BUS_NAME = 'org.mpris.MediaPlayer2.)" << suffix << R"('
MAIN_OBJ = '/org/mpris/MediaPlayer2'
MAIN_IFACE = 'org.mpris.MediaPlayer2'
SYSTEM_BUS = False

def load(mock, parameters):
    mock.AddProperties('org.mpris.MediaPlayer2', dbus.Dictionary({
        'Identity': parameters.get('identity', ''),
        'DesktopEntry': parameters.get('entry', '')}, signature='sv'))
    metadata = dbus.Dictionary({'xesam:title': parameters.get('title', ''),
        'xesam:artist': dbus.Array(parameters.get('artists', []), signature='s'),
        'xesam:album': parameters.get('album', ''),
        'mpris:length': dbus.Int64(1000)}, signature='sv')
    mock.AddProperties('org.mpris.MediaPlayer2.Player', dbus.Dictionary({
        'PlaybackStatus': parameters.get('status', 'Stopped'), 'Metadata': metadata}, signature='sv'))
    for name in ['PlayPause', 'Next', 'Previous']:
        mock.AddMethod('org.mpris.MediaPlayer2.Player', name, '', '', '')
)";
    return path.string();
}

struct Players : ::testing::Test {
    TempFolder folder;

    bool start(PrivateBuses& buses, const std::string& suffix, const std::string& parameters) {
        // The name given here has to match BUS_NAME in the template, so both are built from
        // suffix.
        return buses.startMock(false, "org.mpris.MediaPlayer2." + suffix,
                               {"--template", playerTemplate(folder.path, suffix), "-p", parameters});
    }
};

TEST_F(Players, ReadsThePlayingPlayerFromTheBus) {
    VELMORA_START_BUSES(buses);
    ASSERT_TRUE(start(*buses, "a", R"({"status": "Paused", "title": "Quiet"})"));
    ASSERT_TRUE(start(*buses, "b", R"({"status": "Playing", "title": "Loud", "artists": ["Ann", "Bo"],
                                        "album": "", "identity": "Bee Player", "entry": "org.bee.Player"})"));
    MprisPlayers players(DbusBus::open(DbusBus::Kind::session));
    const auto chosen = players.chosen();
    ASSERT_TRUE(chosen);
    const auto playing = nowPlayingOf(*chosen);
    EXPECT_EQ(playing.title, "Loud");
    EXPECT_EQ(playing.artist, "Ann, Bo");
    EXPECT_EQ(playing.album, std::nullopt);
    EXPECT_EQ(playing.appID, "org.bee.Player");
    EXPECT_EQ(playing.appName, "Bee Player");
    EXPECT_TRUE(playing.playing);

    std::promise<bool> sent;
    // press names no player; the call log of b below shows that the key went to the playing one.
    players.press(MprisPlayers::next, [&](bool ok) { sent.set_value(ok); });
    EXPECT_TRUE(sent.get_future().get());
    const auto calls = buses->send(false, {"--dest=org.mpris.MediaPlayer2.b", "/org/mpris/MediaPlayer2",
                                           "org.freedesktop.DBus.Mock.GetCalls"});
    ASSERT_TRUE(calls);
    EXPECT_NE(calls->find("\"Next\""), std::string::npos) << *calls;
}

TEST_F(Players, AHungPlayerCostsOneTimeOut) {
    VELMORA_START_BUSES(buses);
    // Owns a player's name and never answers.
    ChildProcess hung("/usr/bin/python3",
                      {"-c", "import dbus, sys, time\nbus = dbus.SessionBus()\n"
                             "bus.request_name('org.mpris.MediaPlayer2.hung')\nprint('ready', flush=True)\n"
                             "time.sleep(60)\n"},
                      {{"DBUS_SESSION_BUS_ADDRESS", buses->sessionAddress()}});
    // Until the name is owned, chosen() could miss the hung player and pass without a time-out.
    ASSERT_TRUE(hung.waitForLine("ready", std::chrono::seconds(10)));
    ASSERT_TRUE(start(*buses, "z", R"({"status": "Paused", "title": "Still here"})"));
    MprisPlayers players(DbusBus::open(DbusBus::Kind::session));
    const auto began = std::chrono::steady_clock::now();
    const auto chosen = players.chosen();
    const auto took = std::chrono::steady_clock::now() - began;
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->title, "Still here");
    EXPECT_LT(took, std::chrono::seconds(3)) << "one time-out, not the player's ten seconds";
}

TEST(MprisWithoutBus, NoPlayersAndNoKey) {
    const auto saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Copied before setenv, which may invalidate the pointer from getenv.
    const std::string keep = saved ? saved : "";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmora-bus", 1);
    {
        // In a block of its own so that players is gone before the address is put back.
        MprisPlayers players(DbusBus::open(DbusBus::Kind::session));
        EXPECT_EQ(players.chosen(), std::nullopt);
        std::promise<bool> sent;
        // The callback has to come even without a bus; get() below would otherwise never return.
        players.press(MprisPlayers::playPause, [&](bool ok) { sent.set_value(ok); });
        EXPECT_FALSE(sent.get_future().get());
    }
    if (saved) ::setenv("DBUS_SESSION_BUS_ADDRESS", keep.c_str(), 1);
    else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
