// The loading window as it looks (offscreen driver): the plain bar where the game gives no bar
// images, the game's images where it does, the caption in debug mode; and that a failed start
// takes the window away before its message.
#include "platform/load_window.h"

#include <gtest/gtest.h>

#include "gfx_harness.h"
#include "harness.h"
#include "recording_platform.h"
#include "resources/game.h"
#include "runner/runner.h"

namespace tb {
namespace {

// The headless device brings up the offscreen video driver the window is made on.
struct LoadWindowPixels : test::GraphicsTest {
    Game game;
    LoadWindow window;
    CBitmap32 At(int percent, const char* caption = "Loading sprites") {
        window.Progress(percent, caption);
        return window.Picture();
    }
};

bool Dark(uint32_t p) {
    return (p >> 16 & 0xFF) < 0x40 && (p >> 8 & 0xFF) < 0x40 && (p & 0xFF) < 0x40;
}

// Without bar images: a dark bar 24 pixels in from each side, 32 above the bottom, 16 high,
// its lighter filled part growing with the percentage.
TEST_F(LoadWindowPixels, PlainBarWhereTheGameGivesNoImages) {
    window.Show(game);
    ASSERT_TRUE(window.Shown());
    CBitmap32 p = At(50);
    ASSERT_EQ(p.width, 332);
    ASSERT_EQ(p.height, 92);
    const uint32_t face = p.At(4, 4);
    const uint32_t full = p.At(30, 68), empty = p.At(300, 68);
    EXPECT_NE(full, empty);
    EXPECT_NE(empty, face);
    auto luma = [](uint32_t c) { return (c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF); };
    EXPECT_LT(luma(empty), luma(face));  // dark background bar
    EXPECT_GT(luma(full), luma(empty));  // lighter filled part
    // 50 % of 284 pixels: 142 filled.
    for (int y : {60, 75}) {
        EXPECT_EQ(p.At(24, y), full) << y;
        EXPECT_EQ(p.At(24 + 141, y), full) << y;
        EXPECT_EQ(p.At(24 + 142, y), empty) << y;
        EXPECT_EQ(p.At(307, y), empty) << y;
    }
    for (auto [x, y] :
         std::initializer_list<std::pair<int, int>>{{23, 68}, {308, 68}, {100, 59}, {100, 76}})
        EXPECT_EQ(p.At(x, y), face) << x << "," << y;
    EXPECT_EQ(At(100).At(307, 68), full);
    EXPECT_EQ(At(0).At(24, 68), empty);
    // Not in debug mode: no caption anywhere.
    for (uint32_t px : At(0).pixels) ASSERT_FALSE(Dark(px));
}

// The game's picture sets the window's size; its bar images are stretched over the bar's
// place, or the filled part shown unscaled when the settings say so.
TEST_F(LoadWindowPixels, TheGamesImagesInTheirPlaces) {
    GameSettings& s = game.settings;
    s.LoadingImage = CBitmap32(200, 100, 0xFF2040A0);
    s.ProgressBackImage = CBitmap32(10, 4, 0xFFC02020);
    s.ProgressFrontImage = CBitmap32(10, 4, 0xFF20C020);
    window.Show(game);
    CBitmap32 p = At(50);
    ASSERT_EQ(p.width, 200);
    ASSERT_EQ(p.height, 100);
    EXPECT_EQ(p.At(5, 5), 0xFF2040A0u);
    // The bar: 152 wide from 24, at 68 to 84; half of it filled.
    EXPECT_EQ(p.At(24, 68), 0xFF20C020u);
    EXPECT_EQ(p.At(24 + 75, 83), 0xFF20C020u);
    EXPECT_EQ(p.At(24 + 76, 68), 0xFFC02020u);
    EXPECT_EQ(p.At(175, 83), 0xFFC02020u);
    EXPECT_EQ(p.At(176, 70), 0xFF2040A0u);
    EXPECT_EQ(p.At(50, 84), 0xFF2040A0u);

    s.ScaleProgressBar = false;
    window.Show(game);
    p = At(50);
    EXPECT_EQ(p.At(33, 68), 0xFF20C020u);
    EXPECT_EQ(p.At(34, 68), 0xFFC02020u);  // the picture's own 10 x 4 pixels only
    EXPECT_EQ(p.At(30, 72), 0xFFC02020u);

    // No bar at all when the settings hide it, images or not.
    s.ShowProgressBar = false;
    window.Show(game);
    p = At(50);
    for (int x : {24, 100, 175}) EXPECT_EQ(p.At(x, 70), 0xFF2040A0u) << x;
}

// In debug mode the step's caption is written in black over the bar's left part.
TEST_F(LoadWindowPixels, DebugModeShowsTheCaption) {
    game.debug = true;
    window.Show(game);
    const CBitmap32 with_text = At(0, "Loading sprites");
    const CBitmap32 other_text = At(0, "Compiling scripts");
    game.debug = false;
    window.Show(game);
    const CBitmap32 plain = At(0, "Loading sprites");
    ASSERT_EQ(with_text.pixels.size(), plain.pixels.size());
    int dark = 0, changed = 0;
    for (int y = 0; y < plain.height; ++y)
        for (int x = 0; x < plain.width; ++x) {
            if (with_text.At(x, y) == plain.At(x, y)) continue;
            ++changed;
            // Only inside the label: 32 to 305 across, 60 to 77 down.
            EXPECT_TRUE(x >= 32 && x < 305 && y >= 60 && y < 77) << x << "," << y;
            if (Dark(with_text.At(x, y))) ++dark;
        }
    EXPECT_GT(dark, 30);
    EXPECT_NE(with_text.pixels, other_text.pixels);  // it follows the caption
}

// A start that fails hides the loading window before the failure's message, and whatever
// failed, nothing of the window is left.
TEST(LoadWindowLife, AFailedStartTakesTheWindowAwayFirst) {
    struct Case {
        const char* name;
        void (*breakit)(Game&);
    } cases[] = {
        {"compile", [](Game& g) { g.scripts.Get(0)->SetScriptText("b = ;"); }},
        {"constants",
         [](Game& g) {
             g.settings.ConstantNames = {"1x"};
             g.settings.ConstantValues = {"1"};
         }},
    };
    for (const Case& c : cases) {
        Game g = test::RichGame();
        c.breakit(g);
        test::ScratchDir dir;
        test::WriteBytes(dir.path / "g.bin", pack::WriteGameFile(g));
        RunnerOptions options;
        options.headless = true;
        options.game_path = (dir.path / "g.bin").string();
        bool shown = false;
        std::vector<std::string> events;
        test::RecordingPlatform host;
        host.show_load_window = [&](const Game&) { shown = true; };
        host.hide_load_window = [&] { shown = false; };
        host.fail = [&](std::string_view t) {
            events.push_back(std::string(shown ? "shown: " : "hidden: ") + std::string(t));
        };
        Runner runner(options, &host);
        EXPECT_FALSE(runner.StartRunner()) << c.name;
        ASSERT_FALSE(events.empty()) << c.name;
        for (const std::string& e : events) EXPECT_EQ(e.rfind("hidden: ", 0), 0u) << c.name;
        EXPECT_FALSE(shown) << c.name;
    }
}

}  // namespace
}  // namespace tb
