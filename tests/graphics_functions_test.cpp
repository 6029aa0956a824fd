// The display, window, screen, texture and surface functions on a headless device: the
// window's mapping of the mouse through the region and the views, display calls, saving the
// screen and surfaces as pictures, and the errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "image/bmp.h"
#include "room_draw_harness.h"
#include "script_harness.h"
#include "system/file_bytes.h"

namespace tb {
namespace {

using test::kBlue;
using test::kGreen;
using test::kRed;
using test::Opaque;
using Texts = std::vector<std::string>;

struct GraphicsFunctions : test::RoomDrawTest {
    Texts errors;
    CInstance self;

    void SetUp() override {
        RoomDrawTest::SetUp();
        // Every error message is recorded and the handler returns kIgnore, so the script keeps
        // running after an error and a test can check several messages from one Run. Only the text
        // after the first CRLF CRLF pair is kept, which lets tests compare the bare message; if
        // the text has no such pair, all of it is kept.
        engine.host.show_error = [this](std::string_view t, bool) {
            const size_t at = t.find("\r\n\r\n");
            errors.emplace_back(at == std::string_view::npos ? t : t.substr(at + 4));
            return ErrorChoice::kIgnore;
        };
    }
    // Evaluates one expression with the fixture's instance as self. A failed run is reported
    // through EXPECT_TRUE, but the result is still returned, so the test goes on to its next
    // check.
    RValue Eval(const std::string& source) {
        test::RunResult r = test::RunExpression(engine, source, &self);
        EXPECT_TRUE(r.ok) << source << "\n" << r.message;
        return r.result;
    }
    double Num(const std::string& source) { return Eval(source).real; }
    // Runs statements with the same instance as both self and other, so variables the code sets
    // (such as a, b and c in the budget test) can be read back with Num.
    void Run(const std::string& source) {
        test::RunResult r = test::RunCode(engine, source, &self, &self);
        EXPECT_TRUE(r.ok) << source << "\n" << r.message;
    }
    // An unreadable file gives a default-constructed bitmap, so callers check its exists flag
    // before reading its size or pixels.
    CBitmap32 ReadBmp(const std::filesystem::path& file) {
        std::vector<uint8_t> bytes;
        if (!ReadFileBytes(file.string(), bytes)) return {};
        return DecodeBmp(bytes.data(), bytes.size());
    }
};

TEST_F(GraphicsFunctions, TheMouseIsMappedThroughTheWindowAndTheRegion) {
    // The mouse is set in client coordinates. The display position is that point plus the client
    // origin, which the window position call has moved.
    Run("window_set_position(100, 50); window_mouse_set(10, 20)");
    EXPECT_EQ(Num("window_get_x()"), g.window.client_x);
    EXPECT_EQ(Num("display_mouse_get_x()"), g.window.client_x + 10);
    EXPECT_EQ(Num("display_mouse_get_y()"), g.window.client_y + 20);
    EXPECT_EQ(Num("window_mouse_get_x()"), 10);
    EXPECT_EQ(Num("window_mouse_get_y()"), 20);
    // Without views the region position is the room position.
    EXPECT_EQ(Num("window_views_mouse_get_x()"), 10);
    // With a 64 x 48 region, a scale of 2 and adapt set to true resize the client to 128 x 96.
    Run("window_set_region_scale(2, true)");
    EXPECT_EQ(Num("window_get_region_scale()"), 2);
    EXPECT_EQ(Num("window_get_width()"), 128);
    EXPECT_EQ(Num("window_get_height()"), 96);
    Run("window_set_size(10, 10)");  // never below the scaled region
    EXPECT_EQ(Num("window_get_width()"), 128);
    // In region coordinates this point is 30 / 2 = 15 and 41 / 2 = 20.5.
    Run("window_mouse_set(30, 41)");
    EXPECT_EQ(Num("window_views_mouse_get_x()"), 15);
    EXPECT_EQ(Num("window_views_mouse_get_y()"), 20);  // 20.5 rounded half to even
}

TEST_F(GraphicsFunctions, TheMouseIsMappedThroughTheViews) {
    // View 1: room (100, 0) 32 x 24 shown in port (0, 0) 64 x 48; view 3 unused.
    g.window.SetViewSlot(1, 0, 100, 0, 32, 24, 0, 0, 64, 48);
    Run("window_mouse_set(32, 24)");
    // For the client point (32, 24): 100 + 32 / 2 = 116 and 24 / 2 = 12.
    EXPECT_EQ(Num("window_view_mouse_get_x(1)"), 116);
    EXPECT_EQ(Num("window_view_mouse_get_y(1)"), 12);
    EXPECT_EQ(Num("window_view_mouse_get_x(3)"), 32);  // an unused slot maps nothing
    EXPECT_EQ(Num("window_views_mouse_get_x()"), 116);
    // This runs the mapping backwards: (104 - 100) * 2 = 8 and 2 * 2 = 4.
    Run("window_view_mouse_set(1, 104, 2)");
    EXPECT_EQ(Num("window_mouse_get_x()"), 8);
    EXPECT_EQ(Num("window_mouse_get_y()"), 4);
    Run("window_view_mouse_set(3, 0, 0)");  // nothing through an unused slot
    EXPECT_EQ(Num("window_mouse_get_x()"), 8);
    // View 1 is the only view in use, so this maps through it: (120 - 100) * 2 = 40 and 20 * 2 =
    // 40.
    Run("window_views_mouse_set(120, 20)");
    EXPECT_EQ(Num("window_mouse_get_x()"), 40);
    EXPECT_EQ(Num("window_mouse_get_y()"), 40);
}

TEST_F(GraphicsFunctions, WindowStateRoundTrips) {
    struct Case {
        std::string set, get;
        double want;
    };
    // Each setter runs before its getter is read back. Boolean setters given a fraction read back
    // 1 for 0.6 and 0 for 0.4, and c_red reads back as 255.
    const Case cases[] = {
        {"window_set_color(c_red)", "window_get_color()", 255},
        {"window_set_cursor(cr_none)", "window_get_cursor()", -1},
        {"window_set_stayontop(true)", "window_get_stayontop()", 1},
        {"window_set_sizeable(0.6)", "window_get_sizeable()", 1},
        {"window_set_showicons(0.4)", "window_get_showicons()", 0},
        {"window_set_showborder(false)", "window_get_showborder()", 0},
        {"window_set_region_size(100, -1, false)", "window_get_region_width()", 100},
        {"window_set_region_size(0, 30, false)", "window_get_region_height()", 30},
    };
    for (const Case& c : cases) {
        Run(c.set);
        EXPECT_EQ(Num(c.get), c.want) << c.set;
    }
    // The second region call passed a width of 0, and the width is still 100, so a width of 0
    // leaves the width unchanged.
    EXPECT_EQ(Num("window_get_region_width()"), 100);
    Run("window_set_caption('Cave')");
    EXPECT_EQ(Eval("window_get_caption()").text.view(), "Cave");
    // No call in the table reported an error.
    EXPECT_EQ(errors, Texts{});
}

TEST_F(GraphicsFunctions, DisplayCallsRebuildTheDeviceAndLoseTheSurfaces) {
    const int obj = AddObject(AddSprite(4, 4, {Opaque(kGreen)}));
    const int s = int(Num("surface_create(8, 8)"));
    EXPECT_EQ(Num("surface_exists(" + std::to_string(s) + ")"), 1);
    // Changing the display mode rebuilds the device, and the surface made just before it no longer
    // exists.
    EXPECT_EQ(Num("display_set_size(800, 600)"), 1);
    EXPECT_EQ(Num("surface_exists(" + std::to_string(s) + ")"), 0);
    EXPECT_EQ(Num("display_get_width()"), g.device.ScreenWidth());
    EXPECT_EQ(Num("display_set_all(800, 600, 60, 32)"), 1);
    // A value of -1 in each field tests the current mode, which is accepted. The made-up mode on
    // the next line is refused with 0.
    EXPECT_EQ(Num("display_test_all(-1, -1, -1, -1)"), 1);  // the mode as it is
    EXPECT_EQ(Num("display_test_all(12345, 7, 0, 0)"), 0);
    // Textures survive: sprites still draw after the reset.
    Place(obj, 0, 0);
    Draw();
    EXPECT_EQ(Pixel(1, 1), kGreen);
}

TEST_F(GraphicsFunctions, ScreenRedrawAndAutomaticDrawing) {
    room().Color = int32_t(kRed);
    // Automatic drawing is off, so the red pixel can only come from the explicit screen_redraw
    // call.
    Run("set_automatic_draw(false)");
    EXPECT_FALSE(world->automatic_draw);
    Run("screen_redraw()");
    EXPECT_EQ(Pixel(5, 5), kRed);
    Run("set_automatic_draw(true); set_synchronization(false)");
    EXPECT_TRUE(world->automatic_draw);
}

TEST_F(GraphicsFunctions, TheScreenIsSavedAsABitmap) {
    test::ScratchDir dir;
    room().Color = int32_t(kBlue);
    Draw();
    // An empty file name reports an error and writes no file.
    Run("screen_save('')");
    EXPECT_EQ(errors, Texts{"Trying to save screen to empty image file name."});
    Run("screen_save('" + dir / "whole.bmp" + "')");
    // The part starts at x 60 in a 64-wide region, so only 4 of the 10 requested columns remain.
    Run("screen_save_part('" + dir / "part.bmp" + "', 60, -5, 10, 10)");
    // The part starts at x 70, outside the 64-wide region. Nothing is left, and no file is
    // written.
    Run("screen_save_part('" + dir / "none.bmp" + "', 70, 0, 10, 10)");
    const CBitmap32 whole = ReadBmp(dir.path / "whole.bmp");
    ASSERT_TRUE(whole.exists);
    EXPECT_EQ(whole.width, 64);
    EXPECT_EQ(whole.height, 48);
    EXPECT_EQ(whole.At(63, 47), Opaque(kBlue));
    const CBitmap32 part = ReadBmp(dir.path / "part.bmp");
    ASSERT_TRUE(part.exists);
    EXPECT_EQ(part.width, 4);  // clipped to the region
    EXPECT_EQ(part.height, 10);
    EXPECT_FALSE(std::filesystem::exists(dir.path / "none.bmp"));
}

TEST_F(GraphicsFunctions, SurfacesAreMadeTargetedReadCopiedAndSaved) {
    test::ScratchDir dir;
    // The surface ids are kept as strings so they can be spliced into script source.
    const std::string a = std::to_string(int(Num("surface_create(16, 8)")));
    const std::string b = std::to_string(int(Num("surface_create(4, 4)")));
    EXPECT_EQ(Num("surface_get_width(" + a + ")"), 16);
    EXPECT_EQ(Num("surface_get_height(" + a + ")"), 8);
    EXPECT_GE(Num("surface_get_texture(" + a + ")"), 0);
    // For an id that was never made, the size and texture getters return -1.
    EXPECT_EQ(Num("surface_get_width(99)"), -1);
    EXPECT_EQ(Num("surface_get_texture(99)"), -1);
    EXPECT_EQ(Num("surface_set_target(" + a + ")"), 1);
    Run("draw_clear(c_red)");
    EXPECT_EQ(Num("surface_set_target(" + b + ")"), 1);  // switches directly
    Run("draw_clear(c_lime)");
    EXPECT_EQ(Num("surface_reset_target()"), 1);
    // Setting b replaced a as the target without stacking it, so one reset goes back to the screen
    // and a second reset has nothing to undo and returns 0.
    EXPECT_EQ(Num("surface_reset_target()"), 0);
    EXPECT_EQ(Num("surface_set_target(99)"), 0);
    EXPECT_EQ(Num("surface_getpixel(" + a + ", 3, 3)"), kRed);
    // The 4 x 4 green surface b is placed at x 14 in a 16-wide surface, so only its first two
    // columns land, at x 14 and x 15.
    Run("surface_copy(" + a + ", 14, 2, " + b + ")");  // cut at the right edge
    EXPECT_EQ(Num("surface_getpixel(" + a + ", 15, 2)"), kGreen);
    EXPECT_EQ(Num("surface_getpixel(" + a + ", 13, 2)"), kRed);
    // A source x of -2 with a width of 4 leaves only source columns 0 and 1. They land at
    // destination x 2 and 3, and columns 0 and 1 stay red.
    Run("surface_copy_part(" + a + ", 0, 0, " + b + ", -2, 0, 4, 4)");
    EXPECT_EQ(Num("surface_getpixel(" + a + ", 1, 0)"), kRed);  // shifted right by 2
    EXPECT_EQ(Num("surface_getpixel(" + a + ", 2, 0)"), kGreen);
    Run("surface_save(" + a + ", '" + dir / "a.bmp" + "')");
    // The part from x 14 with a width of 8 is clipped at the surface's right edge to 16 - 14 = 2
    // columns.
    Run("surface_save_part(" + a + ", '" + dir / "p.bmp" + "', 14, 0, 8, 3)");
    const CBitmap32 saved = ReadBmp(dir.path / "a.bmp");
    ASSERT_TRUE(saved.exists);
    EXPECT_EQ(saved.width, 16);
    EXPECT_EQ(saved.At(15, 2), Opaque(kGreen));
    const CBitmap32 part = ReadBmp(dir.path / "p.bmp");
    ASSERT_TRUE(part.exists);
    EXPECT_EQ(part.width, 2);
    EXPECT_EQ(part.height, 3);
    Run("surface_free(" + b + ")");
    EXPECT_EQ(Num("surface_exists(" + b + ")"), 0);
    EXPECT_EQ(errors, Texts{});
    // Each of the four calls on the freed surface b reports the non-existing surface message once,
    // in call order. The empty file name given for a adds the last message.
    Run("surface_getpixel(" + b + ", 0, 0); surface_copy(" + a + ", 0, 0, " + b +
        "); surface_copy_part(" + b + ", 0, 0, " + a + ", 0, 0, 1, 1); surface_save(" + b +
        ", 'x.bmp'); surface_save(" + a + ", '')");
    EXPECT_EQ(errors,
              (Texts{"Trying to use non-existing surface.", "Trying to use non-existing surface.",
                     "Trying to use non-existing surface.", "Trying to use non-existing surface.",
                     "Trying to save surface to empty image file name."}));
}

// Textures stop at their memory budget: making one past it gives -1 as a refused creation
// does, whatever makes it (a surface, a sprite's frames); drawing goes on; freeing gives the
// room back.
TEST_F(GraphicsFunctions, TexturesStopAtTheirMemoryBudget) {
    // big is the byte size of one 512 x 512 texture at 4 bytes per pixel, 1,048,576 bytes. The
    // budget leaves room for exactly three of them plus half of one more.
    const uint64_t big = uint64_t(512) * 512 * 4;
    g.textures.SetBudget(g.textures.BytesInUse() + 3 * big + big / 2);
    // These three surfaces use three of the three and a half textures' worth of budget. About
    // 524,288 bytes stay free, which is less than any of the requests in the table below.
    Run("a = surface_create(512, 512); b = surface_create(512, 512); c = surface_create(512, 512)");
    EXPECT_GE(Num("min(a, b, c)"), 0);
    struct Case {
        const char* make;
        double expect;
    } beyond[] = {
        {"surface_create(512, 512)", -1},
        {"surface_create(300, 300)", -1},  // padded to 512 x 512 like the device does
        {"sprite_get_texture(sprite_create_from_surface(a, 0, 0, 512, 512, 0, 0, 0, 0, 0, 0), 0)",
         -1},
        {"background_get_texture(background_create_color(400, 400, c_red, false))", -1},
    };
    for (const Case& k : beyond) EXPECT_EQ(Num(k.make), k.expect) << k.make;
    // A 100 x 100 surface still fits in the half texture that remains.
    EXPECT_GE(Num("surface_create(100, 100)"), 0);  // a small one still fits
    // Drawing still works with the budget exhausted: surface a is filled red and then drawn over a
    // black screen.
    Run("surface_set_target(a); draw_clear(c_red); surface_reset_target(); draw_clear(c_black);"
        "draw_surface(a, 0, 0)");
    EXPECT_EQ(Pixel(1, 1), kRed);
    const double b = Num("b");
    Run("surface_free(b)");
    // Freeing b returns its bytes, and the next creation is given b's number again. The surface
    // after it no longer fits.
    EXPECT_EQ(Num("surface_create(512, 512)"), b);  // the room and the number come back
    EXPECT_EQ(Num("surface_create(512, 512)"), -1);
    EXPECT_EQ(errors, Texts{});
}

TEST_F(GraphicsFunctions, TexturesOfSpritesAndBackgrounds) {
    // The sprite has four frames, numbered 0 to 3.
    const int spr = AddSprite(4, 4, {Opaque(kRed), Opaque(kGreen), Opaque(kBlue), Opaque(kRed)});
    const int back = AddBackground(33, 17, kRed);
    const CSprite& s = *game.sprites.Get(spr);
    // With a subimage of -1, the instance's image_index is used, and 2.7 selects frame 2.
    self.image_index = 2.7;
    const std::string id = std::to_string(spr);
    EXPECT_EQ(Num("sprite_get_texture(" + id + ", -1)"), s.textures[2]);
    // Subimage 5 wraps around the four frames to frame 1.
    EXPECT_EQ(Num("sprite_get_texture(" + id + ", 5)"), s.textures[1]);
    const double t = Num("background_get_texture(" + std::to_string(back) + ")");
    EXPECT_EQ(t, game.backgrounds.Get(back)->texture);
    const std::string tid = std::to_string(int(t));
    EXPECT_EQ(Num("texture_exists(" + tid + ")"), 1);
    EXPECT_EQ(Num("texture_exists(9999)"), 0);
    // The texture size getters return what the texture store reports as the fractions of the
    // texture that the image uses.
    EXPECT_DOUBLE_EQ(Num("texture_get_width(" + tid + ")"), g.textures.WidthFraction(int(t)));
    EXPECT_DOUBLE_EQ(Num("texture_get_height(" + tid + ")"), g.textures.HeightFraction(int(t)));
    // For a texture that does not exist, the width getter returns 1.
    EXPECT_EQ(Num("texture_get_width(9999)"), 1);
    // These texture setters take valid arguments and report no error.
    Run("texture_preload(" + tid + "); texture_set_priority(" + tid +
        ", 3); texture_set_interpolation(false); texture_set_blending(true); "
        "texture_set_repeat(false)");
    EXPECT_EQ(errors, Texts{});
    // Each call names something that does not exist, and each one reports one message, in order.
    Run("sprite_get_texture(99, 0); background_get_texture(-1)");
    EXPECT_EQ(errors, (Texts{"Trying to get texture from non-existing sprite.",
                             "Trying to get texture from non-existing background."}));
}

}  // namespace
}  // namespace tb
