// The real-window harness itself: a game window appears under the window manager, real keys
// reach the game and the screenshot shows its room.
#include "x_session.h"

#include <gtest/gtest.h>

#include "resources/object.h"
#include "resources/room.h"
#include "world/instance.h"

namespace tb {
namespace {

TEST(RealWindow, GameWindowShowsItsRoomAndTakesKeys) {
    X_SESSION_OR_SKIP(x);
    Game g = test::MinimalGame();
    CRoom& room = *g.rooms.Get(0);
    room.Width = 320;
    room.Height = 240;
    room.Color = 0x0000FF;  // red, as 0x00BBGGRR
    // A key press event for the letter A (kind 9, number 65).
    test::AddCodeObject(g, "keys", 9, 65, "show_debug_message('got A'); game_end();");
    room.AddInstance(g.objects, g.last_instance_id, 0, 0, 0);
    test::ScratchDir dir;
    test::WriteBytes(dir.path / "g.bin", pack::WriteGameFile(g));

    test::XSession::Child game = x.LaunchGame(dir / "g.bin");
    const unsigned long w = x.WaitWindowSized(game.pid, 320, 240);
    ASSERT_NE(w, 0u) << x.Err(game);
    const test::WindowGeometry geo = x.Geometry(w);
    EXPECT_EQ(geo.width, 320);
    EXPECT_EQ(geo.height, 240);
    CBitmap32 shot;
    const bool red = x.WaitScreen(
        [&](const CBitmap32& screen) {
            const CBitmap32 inside = test::Crop(screen, geo.x, geo.y, geo.width, geo.height);
            return inside.width == 320 && test::CountPixels(inside, [](uint32_t p) {
                                              return (p & 0xFFFFFF) == 0xFF0000;
                                          }) == size_t(320 * 240);
        },
        &shot);
    test::XSession::SavePng(shot, "/tmp/win_shots/harness_room.png");
    EXPECT_TRUE(red) << "the room's colour never filled the window";
    ASSERT_TRUE(x.Focus(w));
    x.Key("a");
    ASSERT_TRUE(x.WaitExit(game)) << x.Err(game);
    EXPECT_EQ(game.exit_code, 0) << x.Err(game);
    EXPECT_EQ(x.Out(game), "got A\n");
}

}  // namespace
}  // namespace tb
