// The display, the game window (style, caption, cursor, colour, position and size, the
// region and its scale, the mouse through the views) and the screen (synchronisation,
// automatic drawing, redraw, refresh, saving it as a picture). Without graphics the functions
// do nothing and return 0.
#include <algorithm>
#include <cstdint>
#include <string>

#include "functions/arguments.h"
#include "functions/register.h"
#include "functions/shared_handlers.h"
#include "graphics/display.h"
#include "graphics/graphics.h"
#include "graphics/screen_files.h"
#include "runner/runner.h"
#include "script/errors.h"
#include "script/registry.h"
#include "system/paths.h"
#include "world/world.h"

namespace tb {

namespace {

using Handler = void (*)(Graphics& g, RValue& result, const RValue* args);

// Runs the body with the graphics when there are any; the result stays real 0 otherwise.
template <Handler body>
void WithGraphics(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    // Every registered handler except set_automatic_draw, screen_redraw, screen_save and
    // screen_save_part goes through this wrapper. The device is checked on each call, so a script
    // gets the body's effect only while the device exists. self, other and the argument count are
    // ignored, and the handler sees only the graphics and the arguments.
    if (r.graphics.device.Exists()) body(r.graphics, result, args);
}

// --- display

void DisplayWidth(Graphics& g, RValue& result, const RValue*) {
    // Read from the device on every call and never cached here.
    result.SetReal(g.device.ScreenWidth());
}
void DisplayHeight(Graphics& g, RValue& result, const RValue*) {
    result.SetReal(g.device.ScreenHeight());
}
void DisplayDepth(Graphics& g, RValue& result, const RValue*) {
    result.SetReal(g.device.DisplayDepth());
}
void DisplayFrequency(Graphics& g, RValue& result, const RValue*) {
    result.SetReal(g.device.DisplayFrequency());
}

// The runner never switches the display mode; the device is rebuilt as if it had.
void DisplaySet(Graphics& g, RValue& result, const RValue*) {
    // The arguments are never read, so the four display_set_* registrations can share this body
    // with 1, 2 or 4 arguments. The script always gets 1, and the device is reset whatever was
    // asked for.
    result.SetReal(1);
    ResetDevice(g);
}

void DisplayTest(Graphics&, RValue& result, const RValue* args) {
    // The four arguments go to TestDisplayMode in order as integers, and its true or false becomes
    // 1 or 0.
    result.SetReal(TestDisplayMode(Int(args[0]), Int(args[1]), Int(args[2]), Int(args[3])) ? 1 : 0);
}

void DisplayReset(Graphics& g, RValue&, const RValue*) {
    // The result is left as it came in, unlike DisplaySet, which reports 1.
    ResetDevice(g);
}

void DisplayMouseX(Graphics& g, RValue& result, const RValue*) {
    // MouseScreen fills both coordinates at once, so the X getter asks for both and keeps only x.
    int32_t x = 0, y = 0;
    g.game_window.MouseScreen(x, y);
    result.SetReal(x);
}
void DisplayMouseY(Graphics& g, RValue& result, const RValue*) {
    int32_t x = 0, y = 0;
    g.game_window.MouseScreen(x, y);
    result.SetReal(y);
}
void DisplayMouseSet(Graphics& g, RValue&, const RValue* args) {
    // The position is in screen coordinates. The window-relative form is WindowMouseSet, which
    // adds the client origin first.
    g.game_window.SetMouseScreen(Int(args[0]), Int(args[1]));
}

// --- window flags, caption, cursor, colour

template <void (GameWindow::*set)(bool)>
void SetFlag(Graphics& g, RValue&, const RValue* args) {
    (g.game_window.*set)(Flag(args[0]));
}
// The getters read the stored WindowState field, while the setters go through GameWindow. A getter
// therefore reports whatever that state holds, as 1 or 0.
template <bool WindowState::*field>
void GetFlag(Graphics& g, RValue& result, const RValue*) {
    result.SetReal(g.window.*field ? 1 : 0);
}

void SetCaption(Graphics& g, RValue&, const RValue* args) {
    // Any argument that is not a string sets an empty caption. For example, window_set_caption(5)
    // clears the caption instead of showing "5".
    g.game_window.SetCaption(args[0].IsString() ? args[0].text.str() : std::string());
}
void GetCaption(Graphics& g, RValue& result, const RValue*) {
    // The stored caption is wrapped in a new script string each time it is read.
    result = RValue::String(RString(g.window.caption));
}

void SetCursor(Graphics& g, RValue&, const RValue* args) {
    g.game_window.SetCursor(Int(args[0]));
}
void GetCursor(Graphics& g, RValue& result, const RValue*) {
    result.SetReal(g.window.cursor);
}

void SetColor(Graphics& g, RValue&, const RValue* args) {
    // The rounded argument is reinterpreted as unsigned, so a negative value wraps: -1 becomes
    // 0xFFFFFFFF.
    g.game_window.SetColor(uint32_t(Int(args[0])));
}
void GetColor(Graphics& g, RValue& result, const RValue*) {
    result.SetReal(g.window.color);
}

// --- window position and size (the client area in screen coordinates)

void SetPosition(Graphics& g, RValue&, const RValue* args) {
    // Both values are passed to GameWindow as given; no clamping happens here.
    g.game_window.SetPosition(Int(args[0]), Int(args[1]));
}

void SetSize(Graphics& g, RValue&, const RValue* args) {
    g.game_window.SetSize(Int(args[0]), Int(args[1]));
}

void SetRectangle(Graphics& g, RValue&, const RValue* args) {
    g.game_window.SetRectangle(Int(args[0]), Int(args[1]), Int(args[2]), Int(args[3]));
}

void Center(Graphics& g, RValue&, const RValue*) {
    g.game_window.Center();
}

void Default(Graphics& g, RValue&, const RValue*) {
    g.game_window.Default();
}

// One template serves six getters, picked by the WindowState field: the client position and size,
// and the region width and height.
template <int32_t WindowState::*field>
void GetInt(Graphics& g, RValue& result, const RValue*) {
    result.SetReal(g.window.*field);
}

void SetRegionSizeFn(Graphics& g, RValue&, const RValue* args) {
    // The third argument is reduced to a flag and passed along with the new region size.
    g.game_window.SetRegionSize(Int(args[0]), Int(args[1]), Flag(args[2]));
}

void SetRegionScaleFn(Graphics& g, RValue&, const RValue* args) {
    // The scale goes through Number, not Int, so a fractional scale such as 1.5 reaches
    // SetRegionScale unrounded.
    g.game_window.SetRegionScale(Number(args[0]), Flag(args[1]));
}

void GetRegionScale(Graphics& g, RValue& result, const RValue*) {
    result.SetReal(g.window.region_scale);
}

// --- the mouse in the window, in a view and through the views

struct Point {
    double x = 0, y = 0;
};

// The screen position from the window is mapped into region coordinates by WindowState::ToRegion.
// Both per-view getters start from this point.
Point CursorInRegion(const Graphics& g) {
    int32_t sx = 0, sy = 0;
    g.game_window.MouseScreen(sx, sy);
    Point p;
    g.window.ToRegion(sx, sy, p.x, p.y);
    return p;
}

void WindowMouseX(Graphics& g, RValue& result, const RValue*) {
    int32_t x = 0, y = 0;
    g.game_window.MouseScreen(x, y);
    // The window-relative X is the screen X minus the client origin. For example, a mouse at
    // screen x 300 with client_x 100 gives 200.
    result.SetReal(x - g.window.client_x);
}
void WindowMouseY(Graphics& g, RValue& result, const RValue*) {
    int32_t x = 0, y = 0;
    g.game_window.MouseScreen(x, y);
    result.SetReal(y - g.window.client_y);
}
void WindowMouseSet(Graphics& g, RValue&, const RValue* args) {
    // Summed wide and clamped: a far-off position puts the mouse at the screen's limit.
    auto screen = [](int32_t client, const RValue& v) {
        // For example, client_x 2,000,000,000 plus an argument of 500,000,000 is 2,500,000,000 in
        // 64 bits. That is clamped to 2,147,483,647 instead of wrapping to a negative number.
        return int32_t(std::clamp<int64_t>(int64_t(client) + Int(v), INT32_MIN, INT32_MAX));
    };
    g.game_window.SetMouseScreen(screen(g.window.client_x, args[0]),
                                 screen(g.window.client_y, args[1]));
}

template <bool vertical>
void ViewMouse(Graphics& g, RValue& result, const RValue* args) {
    const Point p = CursorInRegion(g);
    Point room;
    // The view index is passed to ViewToRoom as given. The region point is turned into room
    // coordinates as seen through that view.
    g.window.ViewToRoom(Int(args[0]), p.x, p.y, room.x, room.y);
    result.SetReal(vertical ? room.y : room.x);
}

bool SlotUsed(const WindowState& w, int32_t slot) {
    // Checks the bounds before indexing, so a negative index or one past the end counts as unused
    // instead of reading outside the vector.
    return slot >= 0 && slot < int32_t(w.slots.size()) && w.slots[size_t(slot)].used;
}

void ViewMouseSet(Graphics& g, RValue&, const RValue* args) {
    const int32_t slot = Int(args[0]);
    // An unused or out-of-range view leaves the mouse where it is, with no error.
    if (!SlotUsed(g.window, slot)) return;
    double rx = 0, ry = 0;
    // The room point is mapped into region coordinates for that view, and the mouse is then placed
    // by region position.
    g.window.RoomToView(slot, Number(args[1]), Number(args[2]), rx, ry);
    g.game_window.SetMouseRegion(rx, ry);
}

template <bool vertical>
void ViewsMouse(Graphics& g, RValue& result, const RValue*) {
    const Point p = CursorInRegion(g);
    Point room;
    g.window.ViewsToRoom(p.x, p.y, room.x, room.y);
    result.SetReal(vertical ? room.y : room.x);
}

void ViewsMouseSet(Graphics& g, RValue&, const RValue* args) {
    double rx = Number(args[0]), ry = Number(args[1]);
    // The lowest used view converts the room point. With no view in use the slot is negative, and
    // the room coordinates are passed straight through as region coordinates. rx and ry serve as
    // both input and output of RoomToView.
    const int slot = g.window.LowestUsedSlot();
    if (slot >= 0) g.window.RoomToView(slot, rx, ry, rx, ry);
    g.game_window.SetMouseRegion(rx, ry);
}

// --- the screen

void SetSynchronization(Graphics& g, RValue&, const RValue* args) {
    // Only the flag reaches the device; the result stays 0.
    g.device.SetVSync(Flag(args[0]));
}

void set_automatic_draw(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    // Not wrapped, because it only sets a world flag and needs no graphics.
    r.world.automatic_draw = Flag(args[0]);
}

void screen_redraw(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue*) {
    if (!r.graphics.device.Exists()) return;
    // The room is drawn and the frame shown. BeginScene then runs after Present so the device is
    // back inside a scene for whatever the script draws next.
    DrawRoom(r.world);
    r.graphics.game_window.Present();
    r.graphics.device.BeginScene();
}

void ScreenRefresh(Graphics& g, RValue&, const RValue*) {
    // Only repaints the window. Unlike screen_redraw, it does not draw the room first.
    g.game_window.Repaint();
}

void WaitVsync(Graphics& g, RValue&, const RValue*) {
    WaitVerticalBlank(g);
}

// The rectangle of the back buffer as a bitmap file; failures while writing are ignored.
void SaveScreen(Runner& r, const RValue* args, bool whole) {
    // A non-string first argument becomes an empty name and falls into the error below.
    const std::string name = args[0].IsString() ? args[0].text.str() : std::string();
    if (name.empty()) {
        // The name is checked before the device, so an empty name is reported even when there are
        // no graphics.
        ShowRuntimeError(r.engine, "Trying to save screen to empty image file name.", false);
        return;
    }
    Graphics* g = r.graphics.device.Exists() ? &r.graphics : nullptr;
    if (!g) return;
    // The gate carries the engine's secure-mode setting, and SaveScreenBmp gets it for the write.
    const FileGate gate{r.engine.settings.secure_mode};
    const GateResult written =
        whole
            ? SaveScreenBmp(*g, gate, name, 0, 0, g->device.RegionWidth(), g->device.RegionHeight())
            : SaveScreenBmp(*g, gate, name, Int(args[1]), Int(args[2]), Int(args[3]), Int(args[4]));
    // A refusal by the secure-mode gate is the only outcome that produces an error message.
    if (written == GateResult::kRefused)
        ShowRuntimeError(r.engine, SecureWriteRefusal(name), false);
}

void screen_save(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    SaveScreen(r, args, true);
}

void screen_save_part(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    SaveScreen(r, args, false);
}

}  // namespace

// Called directly by the actions.
const BuiltinFunction kScreenRedraw = &screen_redraw;
// The actions get the whole-screen save.
const BuiltinFunction kScreenSave = &screen_save;

void RegisterDisplayWindowFunctions(FunctionRegistry& r) {
    // The third argument of Register is the number of script arguments each function takes.
    r.Register("display_get_width", &WithGraphics<DisplayWidth>, 0);
    r.Register("display_get_height", &WithGraphics<DisplayHeight>, 0);
    r.Register("display_get_colordepth", &WithGraphics<DisplayDepth>, 0);
    r.Register("display_get_frequency", &WithGraphics<DisplayFrequency>, 0);
    // display_set_size, display_set_colordepth, display_set_frequency and display_set_all differ
    // only in argument count; all run DisplaySet.
    r.Register("display_set_size", &WithGraphics<DisplaySet>, 2);
    r.Register("display_set_colordepth", &WithGraphics<DisplaySet>, 1);
    r.Register("display_set_frequency", &WithGraphics<DisplaySet>, 1);
    r.Register("display_set_all", &WithGraphics<DisplaySet>, 4);
    r.Register("display_test_all", &WithGraphics<DisplayTest>, 4);
    r.Register("display_reset", &WithGraphics<DisplayReset>, 0);
    r.Register("display_mouse_get_x", &WithGraphics<DisplayMouseX>, 0);
    r.Register("display_mouse_get_y", &WithGraphics<DisplayMouseY>, 0);
    r.Register("display_mouse_set", &WithGraphics<DisplayMouseSet>, 2);

    // Each flag pair joins a GameWindow setter, called through a member-function pointer, with the
    // WindowState field its getter reads.
    r.Register("window_set_visible", &WithGraphics<SetFlag<&GameWindow::SetVisible>>, 1);
    r.Register("window_get_visible", &WithGraphics<GetFlag<&WindowState::visible>>, 0);
    r.Register("window_set_fullscreen", &WithGraphics<SetFlag<&GameWindow::SetFullScreen>>, 1);
    r.Register("window_get_fullscreen", &WithGraphics<GetFlag<&WindowState::full_screen>>, 0);
    r.Register("window_set_showborder", &WithGraphics<SetFlag<&GameWindow::SetShowBorder>>, 1);
    r.Register("window_get_showborder", &WithGraphics<GetFlag<&WindowState::show_border>>, 0);
    r.Register("window_set_showicons", &WithGraphics<SetFlag<&GameWindow::SetShowIcons>>, 1);
    r.Register("window_get_showicons", &WithGraphics<GetFlag<&WindowState::show_icons>>, 0);
    r.Register("window_set_stayontop", &WithGraphics<SetFlag<&GameWindow::SetStayOnTop>>, 1);
    r.Register("window_get_stayontop", &WithGraphics<GetFlag<&WindowState::stay_on_top>>, 0);
    r.Register("window_set_sizeable", &WithGraphics<SetFlag<&GameWindow::SetSizeable>>, 1);
    r.Register("window_get_sizeable", &WithGraphics<GetFlag<&WindowState::sizeable>>, 0);
    r.Register("window_set_caption", &WithGraphics<SetCaption>, 1);
    r.Register("window_get_caption", &WithGraphics<GetCaption>, 0);
    r.Register("window_set_cursor", &WithGraphics<SetCursor>, 1);
    r.Register("window_get_cursor", &WithGraphics<GetCursor>, 0);
    r.Register("window_set_color", &WithGraphics<SetColor>, 1);
    r.Register("window_get_color", &WithGraphics<GetColor>, 0);
    r.Register("window_set_position", &WithGraphics<SetPosition>, 2);
    r.Register("window_set_size", &WithGraphics<SetSize>, 2);
    r.Register("window_set_rectangle", &WithGraphics<SetRectangle>, 4);
    r.Register("window_center", &WithGraphics<Center>, 0);
    r.Register("window_default", &WithGraphics<Default>, 0);
    // These four report the client area, as the section above notes, not the outer window frame.
    r.Register("window_get_x", &WithGraphics<GetInt<&WindowState::client_x>>, 0);
    r.Register("window_get_y", &WithGraphics<GetInt<&WindowState::client_y>>, 0);
    r.Register("window_get_width", &WithGraphics<GetInt<&WindowState::client_width>>, 0);
    r.Register("window_get_height", &WithGraphics<GetInt<&WindowState::client_height>>, 0);
    r.Register("window_set_region_size", &WithGraphics<SetRegionSizeFn>, 3);
    r.Register("window_get_region_width", &WithGraphics<GetInt<&WindowState::region_width>>, 0);
    r.Register("window_get_region_height", &WithGraphics<GetInt<&WindowState::region_height>>, 0);
    r.Register("window_set_region_scale", &WithGraphics<SetRegionScaleFn>, 2);
    r.Register("window_get_region_scale", &WithGraphics<GetRegionScale>, 0);
    r.Register("window_mouse_get_x", &WithGraphics<WindowMouseX>, 0);
    r.Register("window_mouse_get_y", &WithGraphics<WindowMouseY>, 0);
    r.Register("window_mouse_set", &WithGraphics<WindowMouseSet>, 2);
    r.Register("window_view_mouse_get_x", &WithGraphics<ViewMouse<false>>, 1);
    r.Register("window_view_mouse_get_y", &WithGraphics<ViewMouse<true>>, 1);
    r.Register("window_view_mouse_set", &WithGraphics<ViewMouseSet>, 3);
    r.Register("window_views_mouse_get_x", &WithGraphics<ViewsMouse<false>>, 0);
    r.Register("window_views_mouse_get_y", &WithGraphics<ViewsMouse<true>>, 0);
    r.Register("window_views_mouse_set", &WithGraphics<ViewsMouseSet>, 2);

    r.Register("set_synchronization", &WithGraphics<SetSynchronization>, 1);
    // These five are registered unwrapped, because each one handles the missing device itself or,
    // for set_automatic_draw, does not need it.
    r.Register("set_automatic_draw", &set_automatic_draw, 1);
    r.Register("screen_redraw", &screen_redraw, 0);
    r.Register("screen_refresh", &WithGraphics<ScreenRefresh>, 0);
    r.Register("screen_wait_vsync", &WithGraphics<WaitVsync>, 0);
    r.Register("screen_save", &screen_save, 1);
    r.Register("screen_save_part", &screen_save_part, 5);
}

}  // namespace tb
