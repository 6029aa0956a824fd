// The desktop's surface: an SDL window with an OpenGL 3.3 core context.
#include <SDL.h>

#include <algorithm>

#include "platform/gl_api.h"
#include "platform/gl_surface.h"

namespace tb::gl {

// Any window, context and video reference from an earlier Open are released first, so a surface
// can be opened again.
bool Surface::Open(const DeviceOptions& o, std::string& error) {
    Close();
    // The hint only takes effect while the video subsystem is not yet initialized. A headless run
    // then gets the offscreen driver instead of failing for lack of a display.
    if (o.headless && SDL_WasInit(SDL_INIT_VIDEO) == 0)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = kNoDisplay;
        return false;
    }
    // Each SDL_InitSubSystem adds a reference; this one is released by Close.
    video_ = true;
    // The first surface keeps the video subsystem and the GL library for the rest of the
    // process: unloading the GL driver leaves its own never-freed allocations unreachable
    // (the sanitizer reports them as leaks), and loading it again for every device is slow.
    static const bool kept =
        SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && SDL_GL_LoadLibrary(nullptr) == 0;
    (void)kept;
    const char* driver = SDL_GetCurrentVideoDriver();
    // A missing driver name, or the offscreen or dummy driver, means nothing can be shown on a
    // screen. That is refused unless headless was asked for.
    const bool no_screen =
        !driver || SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0;
    if (no_screen && !o.headless) {
        error = kNoDisplay;
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    // Sizes of zero or less are raised to 1, so a 0 x 0 request still creates a window.
    SDL_Window* window = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          std::max(o.window_width, 1), std::max(o.window_height, 1),
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    // Stored before the checks, so a failure leaves the partial state for Close to release, either
    // from the destructor or from the next Open.
    window_ = window;
    if (!window) {
        error = kNoSurfaces;
        return false;
    }
    context_ = SDL_GL_CreateContext(window);
    if (!context_) {
        error = kNoSurfaces;
        return false;
    }
    SDL_GL_MakeCurrent(window, context_);
    SDL_GL_SetSwapInterval(o.vsync ? 1 : 0);
    // Flat-shaded programs then take each triangle's colour from its first vertex, which is what
    // kFlat expects.
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    return true;
}

void Surface::Close() {
    if (context_) {
        SDL_GL_DeleteContext(context_);
        context_ = nullptr;
    }
    // The context is deleted before the window it was created on.
    if (window_) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
    window_ = nullptr;
    // Video is released even if the window or context failed, matching the reference taken in
    // Open.
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    video_ = false;
}

void Surface::MakeCurrent() {
    // Other windows (the loading window, dialogs) have contexts of their own.
    if (SDL_GL_GetCurrentContext() != context_)
        SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), context_);
}

void Surface::Swap() {
    SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_));
}

void Surface::SetSwapInterval(bool vsync) {
    SDL_GL_SetSwapInterval(vsync ? 1 : 0);
}

bool Surface::HasExtension(const char* name) const {
    return epoxy_has_gl_extension(name);
}

void Surface::DrawableSize(int& w, int& h) const {
    w = h = 0;
    if (window_) SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window_), &w, &h);
}

void Surface::ClientSize(int& w, int& h) const {
    w = h = 0;
    if (window_) SDL_GetWindowSize(static_cast<SDL_Window*>(window_), &w, &h);
}

namespace {

DisplayMode ModeOf(const SDL_DisplayMode& m) {
    // The depth in bits is bytes per pixel times 8, so a 4-byte format gives 32.
    return {m.w, m.h, int32_t(SDL_BYTESPERPIXEL(m.format)) * 8, m.refresh_rate};
}

}  // namespace

bool Surface::DesktopMode(DisplayMode& m) const {
    SDL_DisplayMode d{};
    if (!video_ || SDL_GetDesktopDisplayMode(0, &d) != 0) return false;
    m = ModeOf(d);
    return true;
}

bool Surface::OffersMode(const DisplayMode& want) const {
    if (!video_) return false;
    auto offers = [&want](const SDL_DisplayMode& d) {
        const DisplayMode m = ModeOf(d);
        // A refresh rate of 0 is treated as 60, so a request for 60 Hz matches a mode that reports
        // no rate.
        const int32_t hz = m.frequency > 0 ? m.frequency : 60;
        return m.width == want.width && m.height == want.height && hz == want.frequency &&
               m.depth == want.depth;
    };
    SDL_DisplayMode d{};
    // The desktop mode is checked before the display's listed modes.
    if (SDL_GetDesktopDisplayMode(0, &d) == 0 && offers(d)) return true;
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i)
        if (SDL_GetDisplayMode(0, i, &d) == 0 && offers(d)) return true;
    return false;
}

int32_t Surface::DesktopDepth(bool headless) {
    if (headless && SDL_WasInit(SDL_INIT_VIDEO) == 0)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    // This takes its own reference and drops it below; a surface that is already open keeps the
    // subsystem up.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 0;
    SDL_DisplayMode m{};
    const int32_t depth =
        SDL_GetDesktopDisplayMode(0, &m) == 0 ? int32_t(SDL_BYTESPERPIXEL(m.format)) * 8 : 0;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return depth;
}

}  // namespace tb::gl
