// The game window in the browser: the page's canvas, when a device draws on it. The client
// area is the canvas's size, the caption the page's title; full screen, the cursor and the
// position are kept as state only. Without a device (node) nothing is shown and the window
// keeps only its state.
#include "graphics/game_window.h"

#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>

#include "graphics/device.h"
#include "graphics/window_state.h"

namespace tb {

namespace {

// A NaN fails v == v and gives 0. Any other value is rounded by nearbyint, which rounds half to
// even in the default mode, and then clamped to ±1e9 so the int32_t conversion cannot overflow.
// For example, 2.5 gives 2, 3.5 gives 4 and 1e12 gives 1000000000.
int32_t RoundToInt(double v) {
    if (!(v == v)) return 0;
    return int32_t(std::clamp(std::nearbyint(v), -1e9, 1e9));
}

}  // namespace

// Impl refers to the device and the window state without owning them, so every setter writes
// straight into the shared WindowState. The mouse position lives only here, set by SetMouseScreen
// and read back by MouseScreen.
struct GameWindow::Impl {
    GraphicsDevice& device;
    WindowState& s;
    int32_t mouse_x = 0, mouse_y = 0;

    Impl(GraphicsDevice& d, WindowState& st) : device(d), s(st) {}

    // The canvas takes the client size (only a page has one, and only a device draws on it).
    void SizeCanvas() {
        if (device.Exists())
            emscripten_set_canvas_element_size("#canvas", s.client_width, s.client_height);
    }

    // The size the region asks for at a positive scale is what a window would take.
    void FitToScale(bool adapt) {
        // The negated test also turns away a NaN scale, so a zero, negative or NaN scale leaves
        // the client size as it is.
        if (!(s.region_scale > 0)) return;
        const int32_t w = RoundToInt(s.region_scale * s.region_width);
        const int32_t h = RoundToInt(s.region_scale * s.region_height);
        // Without adapt the client only grows to fit. For example, scale 2 with a 320x240 region
        // gives 640x480, and a client of 800x400 becomes 800x480; with adapt it becomes exactly
        // 640x480. The max with 1 keeps both sides positive.
        if (adapt || s.client_width < w || s.client_height < h) {
            s.client_width = std::max(adapt ? w : std::max(s.client_width, w), 1);
            s.client_height = std::max(adapt ? h : std::max(s.client_height, h), 1);
            SizeCanvas();
        }
    }

    bool Show(bool end_scene) {
        // Without a device nothing is presented. end_scene chooses between ending the scene and
        // re-presenting what is already drawn; both draw the region's rectangle in the client on
        // the background colour.
        if (!device.Exists()) return false;
        const RegionRect r = s.RegionInClient();
        return end_scene ? device.EndAndPresent(r.x, r.y, r.width, r.height, s.color)
                         : device.PresentOnly(r.x, r.y, r.width, r.height, s.color);
    }
};

GameWindow::GameWindow(GraphicsDevice& device, WindowState& state)
    : impl_(std::make_unique<Impl>(device, state)) {}
GameWindow::~GameWindow() = default;

void GameWindow::Attach() {
    impl_->SizeCanvas();
}

bool GameWindow::Attached() const {
    return impl_->device.Exists();
}

void GameWindow::Detach() {}

void GameWindow::SetVisible(bool on) {
    impl_->s.visible = on;
}

void GameWindow::SetFullScreen(bool on) {
    impl_->s.full_screen = on;
}

void GameWindow::SetShowBorder(bool on) {
    impl_->s.show_border = on;
}

void GameWindow::SetShowIcons(bool on) {
    impl_->s.show_icons = on;
}

void GameWindow::SetStayOnTop(bool on) {
    impl_->s.stay_on_top = on;
}

void GameWindow::SetSizeable(bool on) {
    impl_->s.sizeable = on;
}

void GameWindow::SetCaption(const std::string& caption) {
    Impl& d = *impl_;
    // An unchanged caption returns early. The page title is set only when a device exists, but the
    // state keeps the caption either way.
    if (caption == d.s.caption) return;
    d.s.caption = caption;
    if (d.device.Exists()) emscripten_set_window_title(caption.c_str());
}

void GameWindow::SetCursor(int32_t cursor) {
    impl_->s.cursor = cursor;
}

// The repaint shows the new background at once, but Repaint does nothing while the window is not
// visible.
void GameWindow::SetColor(uint32_t bgr) {
    impl_->s.color = bgr;
    Repaint();
}

void GameWindow::SetPosition(int32_t x, int32_t y) {
    impl_->s.client_x = x;
    impl_->s.client_y = y;
}

void GameWindow::SetSize(int32_t width, int32_t height) {
    WindowState& s = impl_->s;
    // A positive scale sets a minimum size. For example, scale 1.5 with a 400x300 region gives a
    // minimum of 600x450, so SetSize(500, 500) becomes 600x500.
    if (s.region_scale > 0) {
        width = std::max(width, RoundToInt(s.region_scale * s.region_width));
        height = std::max(height, RoundToInt(s.region_scale * s.region_height));
    }
    s.client_width = std::max(width, 1);
    s.client_height = std::max(height, 1);
    impl_->SizeCanvas();
    Repaint();
}

void GameWindow::SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height) {
    SetPosition(x, y);
    SetSize(width, height);
}

// The difference is taken in 64 bits so a large client cannot overflow. A client larger than the
// screen gets a negative position.
void GameWindow::Center() {
    WindowState& s = impl_->s;
    SetPosition(int32_t((int64_t(impl_->device.ScreenWidth()) - s.client_width) / 2),
                int32_t((int64_t(impl_->device.ScreenHeight()) - s.client_height) / 2));
}

// The default is the region size, scaled when the scale is positive; SetSize then applies the same
// minimum before the window is centred.
void GameWindow::Default() {
    WindowState& s = impl_->s;
    int32_t w = s.region_width, h = s.region_height;
    if (s.region_scale > 0) {
        w = RoundToInt(s.region_scale * w);
        h = RoundToInt(s.region_scale * h);
    }
    SetSize(w, h);
    Center();
}

void GameWindow::SetRegionSize(int32_t width, int32_t height, bool adapt) {
    WindowState& s = impl_->s;
    // A non-positive width or height keeps the previous value, so a caller can change one side
    // only.
    if (width > 0) s.region_width = width;
    if (height > 0) s.region_height = height;
    impl_->FitToScale(adapt);
    Repaint();
}

void GameWindow::SetRegionScale(double scale, bool adapt) {
    impl_->s.region_scale = scale;
    impl_->FitToScale(adapt);
    Repaint();
}

// Only the last position set here is reported; no pointer is read from the browser.
void GameWindow::MouseScreen(int32_t& x, int32_t& y) const {
    x = impl_->mouse_x;
    y = impl_->mouse_y;
}

void GameWindow::SetMouseScreen(int32_t x, int32_t y) {
    impl_->mouse_x = x;
    impl_->mouse_y = y;
}

// The region point is mapped to screen coordinates by the state, then rounded.
void GameWindow::SetMouseRegion(double rx, double ry) {
    double px = 0, py = 0;
    impl_->s.RegionToScreen(rx, ry, px, py);
    SetMouseScreen(RoundToInt(px), RoundToInt(py));
}

bool GameWindow::Present() {
    return impl_->Show(true);
}

// Unlike Present and RepaintWith, Repaint checks visibility first and presents nothing while the
// window is hidden.
bool GameWindow::Repaint() {
    if (!impl_->s.visible) return false;
    return impl_->Show(false);
}

bool GameWindow::RepaintWith(const std::function<void()>& overlay) {
    Impl& d = *impl_;
    if (!d.device.Exists()) return false;
    const RegionRect r = d.s.RegionInClient();
    return d.device.PresentWithOverlay(r.x, r.y, r.width, r.height, d.s.color, overlay);
}

CBitmap32 GameWindow::CapturePresented() {
    Impl& d = *impl_;
    if (!d.device.Exists()) return {};
    const RegionRect r = d.s.RegionInClient();
    return d.device.CaptureClient(d.s.client_width, d.s.client_height, r.x, r.y, r.width, r.height,
                                  d.s.color);
}

// No event is consumed here.
bool GameWindow::HandleEvent(const void*) {
    return false;
}

}  // namespace tb
