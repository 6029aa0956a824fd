// The page's surface: a WebGL 2 context on the canvas whose id is "canvas". It is opaque, not
// antialiased and keeps what was drawn until the next frame (the page shows it when the
// runner yields, and a screenshot may be taken any time). The display is the browser's
// screen; there are no display modes to switch to.
#include "platform/gl_surface.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstdint>

#include "platform/gl_api.h"

namespace tb::gl {

namespace {

constexpr const char* kCanvas = "#canvas";

EMSCRIPTEN_WEBGL_CONTEXT_HANDLE Handle(void* context) {
    return EMSCRIPTEN_WEBGL_CONTEXT_HANDLE(reinterpret_cast<intptr_t>(context));
}

}  // namespace

bool Surface::Open(const DeviceOptions& o, std::string& error) {
    Close();
    EmscriptenWebGLContextAttributes a;
    emscripten_webgl_init_context_attributes(&a);
    a.majorVersion = 2;
    a.minorVersion = 0;
    a.alpha = false;
    a.depth = false;
    a.stencil = false;
    a.antialias = false;
    a.preserveDrawingBuffer = true;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE handle = emscripten_webgl_create_context(kCanvas, &a);
    if (handle <= 0) {
        error = kNoSurfaces;
        return false;
    }
    context_ = reinterpret_cast<void*>(intptr_t(handle));
    emscripten_webgl_make_context_current(handle);
    emscripten_set_canvas_element_size(kCanvas, o.window_width > 0 ? o.window_width : 1,
                                       o.window_height > 0 ? o.window_height : 1);
    // Flat shading takes the first vertex's colour, as on the desktop, where the browser
    // offers the choice.
    EM_ASM({
        const ext = GLctx.getExtension('WEBGL_provoking_vertex');
        if (ext) ext.provokingVertexWEBGL(ext.FIRST_VERTEX_CONVENTION_WEBGL);
    });
    return true;
}

void Surface::Close() {
    if (context_) emscripten_webgl_destroy_context(Handle(context_));
    context_ = nullptr;
}

void Surface::MakeCurrent() {
    if (context_ && emscripten_webgl_get_current_context() != Handle(context_))
        emscripten_webgl_make_context_current(Handle(context_));
}

void Surface::Swap() {
    // The page shows the canvas when the runner next yields to the browser.
}

void Surface::SetSwapInterval(bool) {
    // Frames are shown on the browser's own refresh.
}

bool Surface::HasExtension(const char*) const {
    return false;
}

void Surface::DrawableSize(int& w, int& h) const {
    w = h = 0;
    if (context_) emscripten_get_canvas_element_size(kCanvas, &w, &h);
}

void Surface::ClientSize(int& w, int& h) const {
    DrawableSize(w, h);
}

bool Surface::DesktopMode(DisplayMode& m) const {
    if (!context_) return false;
    int w = 0, h = 0;
    emscripten_get_screen_size(&w, &h);
    m = {w > 0 ? w : 1024, h > 0 ? h : 768, 32, 60};
    return true;
}

bool Surface::OffersMode(const DisplayMode& want) const {
    DisplayMode m;
    return DesktopMode(m) && want.width == m.width && want.height == m.height &&
           want.depth == m.depth && want.frequency == m.frequency;
}

int32_t Surface::DesktopDepth(bool) {
    return 32;
}

}  // namespace tb::gl
