// The runner's dialogs in a real window, driven with real keys and clicks: every dialog takes
// the keyboard however the previous one was closed, no dialog is cut off by a small game
// window, and the pop-up menu answers the keys a pop-up menu does.
#include <gtest/gtest.h>

#include "resources/object.h"
#include "resources/room.h"
#include "world/instance.h"
#include "x_session.h"

namespace tb {
namespace {

constexpr uint32_t kRoomRgb = 0x20C040;  // the room's colour, 0xRRGGBB
constexpr const char* kShots = "/tmp/tamberlo_dialog_shots";

// A game whose one object runs `code` a few steps after the room starts (the window is shown
// by then), in a room of the given size.
std::string WriteDialogGame(const test::ScratchDir& dir, int width, int height,
                            const std::string& code, bool modal_info = false) {
    Game g = test::MinimalGame();
    g.info.InfoFreeze = modal_info;
    g.info.Text = "{\\rtf1\\ansi Game information: how to play. Press the arrow keys.\\par}";
    CRoom& room = *g.rooms.Get(0);
    room.Width = width;
    room.Height = height;
    room.Color = int32_t((kRoomRgb & 0xFF) << 16 | (kRoomRgb & 0xFF00) | kRoomRgb >> 16);
    test::AddCodeObject(g, "asker", 0, 0, "alarm[0] = 3;");
    g.objects.Get(0)->GetOrCreateEvent(2, 0)->AddCodeAction(code);
    room.AddInstance(g.objects, g.last_instance_id, 0, 0, 0);
    const std::string file = dir / "g.bin";
    test::WriteBytes(file, pack::WriteGameFile(g));
    return file;
}

std::string ShotPath(const std::string& name) {
    std::filesystem::create_directories(kShots);
    return std::string(kShots) + "/" + name;
}

bool IsRoom(uint32_t p) {
    return (p & 0xFFFFFF) == kRoomRgb;
}

struct RunningGame {
    test::XSession& x;
    test::XSession::Child child;
    unsigned long window = 0;
    test::WindowGeometry geometry;

    // Waits until standard output holds `line` (a whole line) `count` times.
    bool WaitLine(const std::string& line, int count = 1) {
        return test::WaitFor([&] {
            const std::string out = "\n" + x.Out(child);
            int seen = 0;
            for (size_t at = out.find("\n" + line + "\n"); at != std::string::npos;
                 at = out.find("\n" + line + "\n", at + 1))
                ++seen;
            return seen >= count;
        });
    }
    // Waits until a dialog shows: a window of its own, or pixels other than the room's in the
    // game window. Returns the window the dialog takes keys in.
    unsigned long WaitDialog(CBitmap32* screen = nullptr) {
        unsigned long found = 0;
        x.WaitScreen(
            [&](const CBitmap32& s) {
                const std::vector<unsigned long> w = x.Windows(child.pid);
                for (unsigned long id : w)
                    if (id != window) found = id;
                if (found) return true;
                const CBitmap32 inside =
                    test::Crop(s, geometry.x, geometry.y, geometry.width, geometry.height);
                // The room must show too: a game window that a closed dialog window uncovered
                // is black until the game draws it again, which is not a dialog.
                if (test::CountPixels(inside, [](uint32_t p) { return !IsRoom(p); }) > 50 &&
                    test::CountPixels(inside, IsRoom) > 50)
                    found = window;
                return found != 0;
            },
            screen);
        return found;
    }
};

RunningGame Start(test::XSession& x, const std::string& file, int width, int height) {
    RunningGame g{x, x.LaunchGame(file), 0, {}};
    g.window = x.WaitWindowSized(g.child.pid, width, height);
    if (g.window) g.geometry = x.Geometry(g.window);
    return g;
}

TEST(RealWindowDialogs, InputBoxTakesTypingAfterADialogClosedByKey) {
    X_SESSION_OR_SKIP(x);
    for (const char* closing : {"Return", "Escape"}) {
        SCOPED_TRACE(closing);
        test::ScratchDir dir;
        const std::string file =
            WriteDialogGame(dir, 640, 480,
                            "show_message('First'); show_debug_message('ask');"
                            "s = get_string('Name', 'def'); show_debug_message('s=' + s);"
                            "n = get_integer('Count', 5); show_debug_message('n=' + string(n));"
                            "game_end();");
        RunningGame g = Start(x, file, 640, 480);
        ASSERT_NE(g.window, 0u) << x.Err(g.child);
        unsigned long d = g.WaitDialog();
        ASSERT_NE(d, 0u);
        ASSERT_TRUE(x.Focus(d));
        // The closing key stays down while the next box opens and takes the typing.
        x.KeyDown(closing);
        ASSERT_TRUE(g.WaitLine("ask")) << x.Out(g.child);
        d = g.WaitDialog();
        ASSERT_TRUE(x.Focus(d));
        x.Type("Zed");
        x.KeyUp(closing);
        x.Key("Return");
        ASSERT_TRUE(g.WaitLine("s=Zed")) << x.Out(g.child);
        d = g.WaitDialog();
        ASSERT_TRUE(x.Focus(d));
        x.Type("42");
        x.Key("Return");
        ASSERT_TRUE(x.WaitExit(g.child)) << x.Out(g.child);
        EXPECT_EQ(x.Out(g.child), "ask\ns=Zed\nn=42\n");
        EXPECT_EQ(g.child.exit_code, 0) << x.Err(g.child);
    }
}

// The pop-up menu as a person uses it: arrow keys and Enter, shortcut letters, Esc, and the
// mouse's highlight and click.
TEST(RealWindowDialogs, MenuAnswersKeysAndTheMouse) {
    X_SESSION_OR_SKIP(x);
    test::ScratchDir dir;
    const std::string file = WriteDialogGame(
        dir, 640, 480,
        "for (i = 0; i < 5; i += 1) { show_debug_message('open');"
        "  show_debug_message('m=' + string(show_menu('&Apple|-|&Banana|Cherry', -5))); }"
        "game_end();");
    RunningGame g = Start(x, file, 640, 480);
    ASSERT_NE(g.window, 0u) << x.Err(g.child);
    ASSERT_TRUE(x.Focus(g.window));
    x.MoveTo(g.window, 40, 40);  // the menu opens here, with no item under the pointer
    const std::vector<std::vector<std::string>> keys = {
        {"Down", "Down", "Return"}, {"c"}, {"Escape"}, {"Up", "Return"}};
    for (size_t i = 0; i < keys.size(); ++i) {
        ASSERT_TRUE(g.WaitLine("open", int(i) + 1)) << x.Out(g.child);
        const unsigned long d = g.WaitDialog();
        ASSERT_TRUE(x.Focus(d));
        for (const std::string& k : keys[i]) x.Key(k);
        ASSERT_TRUE(g.WaitLine("open", int(i) + 2) || !x.Running(g.child)) << x.Out(g.child);
    }
    // The item under the pointer lights up, and a click chooses it.
    const unsigned long d = g.WaitDialog();
    x.MoveTo(d, d == g.window ? 60 : 20, d == g.window ? 54 : 14);
    CBitmap32 shot;
    const bool lit = x.WaitScreen(
        [](const CBitmap32& s) {
            return test::CountPixels(s, [](uint32_t p) { return (p & 0xFFFFFF) == 0x3399FF; }) >
                   200;
        },
        &shot);
    test::XSession::SavePng(shot, ShotPath("menu_hover.png"));
    EXPECT_TRUE(lit) << "no highlight under the pointer";
    x.Click(d, d == g.window ? 60 : 20, d == g.window ? 54 : 14);
    ASSERT_TRUE(x.WaitExit(g.child)) << x.Out(g.child);
    EXPECT_EQ(x.Out(g.child), "open\nm=1\nopen\nm=2\nopen\nm=-5\nopen\nm=2\nopen\nm=0\n");
}

// Every dialog of a small and of a usual game window is whole on the screen: drawn inside the
// game window with room to spare, or in a window of its own that is on top and on the screen
// (framed ones centred on it).
TEST(RealWindowDialogs, EveryDialogIsWholeOnTheScreen) {
    X_SESSION_OR_SKIP(x);
    struct Dialog {
        const char* name;
        const char* code;
        bool framed;
    };
    const Dialog dialogs[] = {
        {"message", "show_message('Hello there, this is a message for you.')", true},
        {"question", "show_question('Ready to go on?')", true},
        {"string", "get_string('Your name, please:', 'player')", true},
        {"integer", "get_integer('How many?', 3)", true},
        {"menu", "show_menu('&One|Two|-|Three', -1)", false},
        {"color", "get_color(c_red)", true},
        {"open", "get_open_filename('Text files|*.txt|All files|*.*', '')", true},
        {"save", "get_save_filename('Text files|*.txt', 'a.txt')", true},
        {"directory", "get_directory('')", true},
        {"folder", "get_directory_alt('Pick a folder', '')", true},
        {"highscore", "highscore_show(100)", true},
        {"info", "show_info()", true},
    };
    std::string code;
    for (const Dialog& d : dialogs)
        code += std::string("show_debug_message('open ") + d.name + "'); " + d.code + ";\n";
    code += "game_end();";
    for (const auto& [width, height] : {std::pair{320, 240}, std::pair{640, 480}}) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        SCOPED_TRACE(size);
        test::ScratchDir dir;
        RunningGame g = Start(x, WriteDialogGame(dir, width, height, code, true), width, height);
        ASSERT_NE(g.window, 0u) << x.Err(g.child);
        ASSERT_TRUE(x.Focus(g.window));
        x.MoveTo(g.window, 20, 20);  // where the menu opens
        for (const Dialog& d : dialogs) {
            SCOPED_TRACE(d.name);
            ASSERT_TRUE(g.WaitLine(std::string("open ") + d.name)) << x.Out(g.child);
            CBitmap32 screen;
            const unsigned long w = g.WaitDialog(&screen);
            ASSERT_NE(w, 0u);
            // A fresh look once the dialog has settled (layouts take a few frames); a blinking
            // text cursor may still change.
            test::WaitFor([&] {
                const CBitmap32 again = x.Screenshot();
                size_t changed = 0;
                for (size_t i = 0; i < again.pixels.size() && i < screen.pixels.size(); ++i)
                    changed += again.pixels[i] != screen.pixels[i];
                screen = again;
                return changed < 100;
            });
            test::XSession::SavePng(screen, ShotPath(size + "_" + d.name + ".png"));
            if (w == g.window) {
                // Inside the game window: everything that is not the room keeps off its edges.
                const test::PixelBox box = test::DifferingBox(
                    test::Crop(screen, g.geometry.x, g.geometry.y, width, height),
                    0xFF000000u | kRoomRgb, 8);
                EXPECT_FALSE(box.Empty());
                EXPECT_TRUE(box.left > 0 && box.top > 0 && box.right < width && box.bottom < height)
                    << "cut off at the game window's edge: " << box.left << "," << box.top << " - "
                    << box.right << "," << box.bottom;
            } else {
                // A window of its own: on the screen, on top of the game, centred when framed.
                const test::WindowGeometry dg = x.Geometry(w);
                EXPECT_TRUE(dg.x >= 0 && dg.y >= 0 && dg.x + dg.width <= x.ScreenWidth() &&
                            dg.y + dg.height <= x.ScreenHeight())
                    << dg.x << "," << dg.y << " " << dg.width << "x" << dg.height;
                const CBitmap32 area = test::Crop(screen, dg.x, dg.y, dg.width, dg.height);
                EXPECT_EQ(test::CountPixels(area, IsRoom), 0u) << "the game covers the dialog";
                if (d.framed) {
                    EXPECT_NEAR(dg.x + dg.width / 2, x.ScreenWidth() / 2, 2);
                    EXPECT_NEAR(dg.y + dg.height / 2, x.ScreenHeight() / 2, 30);
                }
                if (std::string(d.name) == "open") {
                    // "Files of type:" (at 10, 342 of the client area) ends well before its
                    // field: no dark text pixel in the last few pixels before the field.
                    int rightmost = -1;
                    for (int y = 344; y < 356; ++y)
                        for (int i = 10; i < 104; ++i) {
                            const uint32_t p = area.At(i, y);
                            if ((p >> 16 & 0xFF) < 90 && (p >> 8 & 0xFF) < 90 && (p & 0xFF) < 90)
                                rightmost = std::max(rightmost, i);
                        }
                    EXPECT_GT(rightmost, 40) << "no label found";
                    EXPECT_LT(rightmost, 95) << "the label runs into its field";
                }
            }
            ASSERT_TRUE(x.Focus(w));
            x.Key("Escape");
        }
        ASSERT_TRUE(x.WaitExit(g.child)) << x.Out(g.child);
        EXPECT_EQ(g.child.exit_code, 0) << x.Err(g.child);
    }
}

}  // namespace
}  // namespace tb
