// The game window in a real X session as a person meets it: F4 between the window and full
// screen, a text splash with the default settings, and a stop signal that arrives while the
// game waits in a dialog, for a key or in a sleep.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "resources/room.h"
#include "x_session.h"

namespace tb {
namespace {

constexpr const char* kShots = "/tmp/tamberlo_x_shots";

// A 320 x 240 red room in a window whose colour (shown around the room) is green.
Game RoomGame(const std::string& create_code = "") {
    Game g = test::MinimalGame();
    CRoom& room = *g.rooms.Get(0);
    room.Width = 320;
    room.Height = 240;
    room.Color = 0x0000FF;              // red (0x00BBGGRR)
    g.settings.WindowColor = 0x00FF00;  // green
    if (!create_code.empty()) {
        test::AddCodeObject(g, "starter", 0, 0, create_code);
        room.AddInstance(g.objects, g.last_instance_id, 0, 0, 0);
    }
    return g;
}

bool Same(const test::WindowGeometry& a, const test::WindowGeometry& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

std::string Describe(const test::WindowGeometry& g) {
    return std::to_string(g.width) + "x" + std::to_string(g.height) + " at " + std::to_string(g.x) +
           "," + std::to_string(g.y);
}

// F4 makes the window cover the whole screen with nothing on top (only the room and the
// window colour are seen anywhere); F4 again puts it back exactly where and as large as it
// was, every time.
TEST(RealWindow, F4CoversTheScreenAndComesBackToTheSamePlace) {
    X_SESSION_OR_SKIP(x);
    std::filesystem::create_directories(kShots);
    test::ScratchDir dir;
    test::WriteBytes(dir.path / "g.bin", pack::WriteGameFile(RoomGame()));
    test::XSession::Child game = x.LaunchGame(dir / "g.bin");
    const unsigned long w = x.WaitWindowSized(game.pid, 320, 240);
    ASSERT_NE(w, 0u) << x.Err(game);
    const test::WindowGeometry windowed = x.Geometry(w);
    const test::WindowGeometry screen{0, 0, x.ScreenWidth(), x.ScreenHeight()};
    auto only_game = [](uint32_t p) {
        p &= 0xFFFFFF;
        return p != 0xFF0000 && p != 0x00FF00;
    };
    for (int round = 1; round <= 3; ++round) {
        const std::string r = "round " + std::to_string(round) + ": ";
        ASSERT_TRUE(x.Focus(w)) << r;
        x.Key("F4");
        ASSERT_TRUE(test::WaitFor([&] { return Same(x.Geometry(w), screen); }))
            << r << "full screen is " << Describe(x.Geometry(w));
        CBitmap32 shot;
        const bool covered = x.WaitScreen(
            [&](const CBitmap32& s) {
                return test::CountPixels(s, only_game) == 0 &&
                       test::CountPixels(s, [](uint32_t p) {
                           return (p & 0xFFFFFF) == 0xFF0000;
                       }) == size_t(320 * 240);
            },
            &shot);
        test::XSession::SavePng(shot,
                                std::string(kShots) + "/f4_full_" + std::to_string(round) + ".png");
        EXPECT_TRUE(covered) << r << test::CountPixels(shot, only_game)
                             << " pixels of the screen are neither the room nor the window";

        ASSERT_TRUE(x.Focus(w)) << r;
        x.Key("F4");
        ASSERT_TRUE(test::WaitFor([&] { return Same(x.Geometry(w), windowed); }))
            << r << "back in a window " << Describe(x.Geometry(w)) << ", was "
            << Describe(windowed);
        const bool room_back = x.WaitScreen(
            [&](const CBitmap32& s) {
                const CBitmap32 inside = test::Crop(s, windowed.x, windowed.y, 320, 240);
                return test::CountPixels(inside, [](uint32_t p) {
                           return (p & 0xFFFFFF) == 0xFF0000;
                       }) == size_t(320 * 240);
            },
            &shot);
        test::XSession::SavePng(
            shot, std::string(kShots) + "/f4_window_" + std::to_string(round) + ".png");
        EXPECT_TRUE(room_back) << r;
    }
    x.Stop(game);
}

// A text splash with every splash setting at its default is readable: dark text on white
// over the game window, not black on black. Esc closes it and the game goes on.
TEST(RealWindow, TextSplashIsReadableByDefault) {
    X_SESSION_OR_SKIP(x);
    std::filesystem::create_directories(kShots);
    test::ScratchDir dir;
    test::WriteText(dir.path / "story.rtf",
                    "{\\rtf1 {\\fs40 Once upon a time}\\par {\\fs40 there was a splash.}}");
    test::WriteBytes(
        dir.path / "g.bin",
        pack::WriteGameFile(RoomGame("splash_show_text('" + (dir / "story.rtf") +
                                     "', 0); show_debug_message('closed'); game_end();")));
    test::XSession::Child game = x.LaunchGame(dir / "g.bin");
    const unsigned long w = x.WaitWindowSized(game.pid, 320, 240);
    ASSERT_NE(w, 0u) << x.Err(game);
    const test::WindowGeometry geo = x.Geometry(w);
    auto white = [](uint32_t p) { return (p & 0xF0F0F0) == 0xF0F0F0; };
    auto dark = [](uint32_t p) {
        return (p >> 16 & 0xFF) < 0x60 && (p >> 8 & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
    };
    CBitmap32 shot;
    const bool readable = x.WaitScreen(
        [&](const CBitmap32& s) {
            const CBitmap32 inside = test::Crop(s, geo.x, geo.y, geo.width, geo.height);
            const size_t all = size_t(geo.width) * size_t(geo.height);
            const size_t d = test::CountPixels(inside, dark);
            return test::CountPixels(inside, white) > all * 8 / 10 && d > 50 && d < all / 10;
        },
        &shot);
    test::XSession::SavePng(shot, std::string(kShots) + "/text_splash.png");
    EXPECT_TRUE(readable) << "the splash is not dark text on white";
    ASSERT_TRUE(x.Focus(w));
    x.Key("Escape");
    ASSERT_TRUE(x.WaitExit(game)) << x.Err(game);
    EXPECT_EQ(game.exit_code, 0) << x.Err(game);
    EXPECT_EQ(x.Out(game), "closed\n");
}

// A stop signal while the game waits ends the wait as Esc would: the code that waited runs to
// its end, no further step runs, and the runner ends by the signal.
TEST(RealWindow, AStopSignalEndsEveryWait) {
    X_SESSION_OR_SKIP(x);
    const char* waits[] = {"show_message('Waiting for a signal')", "keyboard_wait()",
                           "mouse_wait()", "sleep(600000)"};
    for (const char* wait : waits) {
        test::ScratchDir dir;
        Game g = RoomGame(std::string("show_debug_message('waiting'); ") + wait +
                          "; show_debug_message('done');");
        test::AddCodeObject(g, "stepper", 3, 0, "show_debug_message('a step');");
        g.rooms.Get(0)->AddInstance(g.objects, g.last_instance_id, 1, 0, 0);
        test::WriteBytes(dir.path / "g.bin", pack::WriteGameFile(g));
        test::XSession::Child game = x.LaunchGame(dir / "g.bin");
        ASSERT_TRUE(test::WaitFor([&] { return x.Out(game) == "waiting\n"; })) << wait;
        ASSERT_NE(x.WaitWindow(game.pid), 0u) << wait << x.Err(game);
        kill(game.pid, SIGTERM);
        ASSERT_TRUE(x.WaitExit(game)) << wait << ": the signal did not end the wait";
        EXPECT_EQ(game.exit_code, 128 + SIGTERM) << wait << x.Err(game);
        EXPECT_EQ(x.Out(game), "waiting\ndone\n") << wait;
    }
}

}  // namespace
}  // namespace tb
