// What the GL device draws on: a window with its GL context, and the display it is on. The
// desktop's is an SDL window (offscreen when headless); the browser's is the page's canvas.
#pragma once

#include <cstdint>
#include <string>

#include "graphics/device.h"

namespace tb::gl {

constexpr const char* kNoDisplay =
    "Cannot open the game window: no display is available. Use --headless to run without one.";
constexpr const char* kNoSurfaces =
    "Failed to initialize drawing surfaces. Please check that your graphics card meets the "
    "minimum requirements and that your drivers are up-to-date. If your graphics card has "
    "little memory, try switching your computer to a lower resolution.";

struct DisplayMode {
    int32_t width = 0, height = 0, depth = 0, frequency = 0;
};

class Surface {
  public:
    Surface() = default;
    ~Surface() { Close(); }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // The window (hidden) and a context current on it, whose provoking vertex is the first
    // one; false with the message for the player in `error`.
    bool Open(const DeviceOptions& o, std::string& error);
    void Close();
    bool IsOpen() const { return context_ != nullptr; }
    // Makes the context current again when another window's context is.
    void MakeCurrent();
    void Swap();
    void SetSwapInterval(bool vsync);
    bool HasExtension(const char* name) const;
    // The framebuffer's size in pixels, and the client area's in window units.
    void DrawableSize(int& w, int& h) const;
    void ClientSize(int& w, int& h) const;
    void* Window() const { return window_; }
    void* Context() const { return context_; }
    // The desktop's mode; false when it cannot be read (no display system open).
    bool DesktopMode(DisplayMode& m) const;
    bool OffersMode(const DisplayMode& m) const;
    // The desktop's depth before any surface exists; 0 when it cannot be read.
    static int32_t DesktopDepth(bool headless);

  private:
    void* window_ = nullptr;
    void* context_ = nullptr;
    [[maybe_unused]] bool video_ = false;  // holds a reference on the display system
};

}  // namespace tb::gl
