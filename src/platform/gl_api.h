// The OpenGL the device draws with: OpenGL 3.3 core through epoxy on the desktop, OpenGL ES 3.0
// (a page's WebGL 2 context) in the browser. What ES lacks is filled in here, so the device's
// code reads the same on both: the shaders get their version line from kShaderPrefix, and
// pixels, which the device keeps as 0xAARRGGBB words (B, G, R, A in memory), are swapped to
// and from RGBA where ES has no BGRA format.
#pragma once

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

#include <cstdint>

namespace tb::gl {

#ifdef __EMSCRIPTEN__
constexpr bool kEs = true;
// SWAP_RB: vertex colours arrive as B, G, R, A bytes and are read as they lie.
constexpr const char* kShaderPrefix =
    "#version 300 es\nprecision highp float;\nprecision highp int;\n#define SWAP_RB 1\n";
constexpr GLenum kPixelFormat = GL_RGBA;
constexpr GLenum kOpaqueFormat = GL_RGB;  // of storage made without pixels
constexpr GLint kColorSize = 4;
#else
constexpr bool kEs = false;
constexpr const char* kShaderPrefix = "#version 330 core\n#define SWAP_RB 0\n";
constexpr GLenum kPixelFormat = GL_BGRA;
constexpr GLenum kOpaqueFormat = GL_BGRA;
constexpr GLint kColorSize = GL_BGRA;
#endif

// 0xAARRGGBB words to the byte order kPixelFormat reads, or back (the same swap).
inline void SwapRedBlue(uint32_t* p, size_t n) {
    if (!kEs) return;
    for (size_t i = 0; i < n; ++i)
        p[i] = (p[i] & 0xFF00FF00u) | ((p[i] >> 16) & 0xFFu) | ((p[i] & 0xFFu) << 16);
}

}  // namespace tb::gl

#ifdef __EMSCRIPTEN__
inline void glClearDepth(double depth) {
    glClearDepthf(float(depth));
}
#endif
