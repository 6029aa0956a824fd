// GraphicsDevice on the GL context of a surface (platform/gl_surface.h): OpenGL 3.3 core on the
// desktop, OpenGL ES 3.0 in the browser (platform/gl_api.h). Every render target, the back
// buffer included, is a framebuffer object whose first stored row is the top row, so that
// region coordinates, texture rows and read-back rows all run top-down. Draws are collected
// into one vertex buffer and sent as one glDrawArrays per run of equal state.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "graphics/device.h"
#include "graphics/matrix.h"
#include "graphics/primitive_lists.h"
#include "platform/gl_api.h"
#include "platform/gl_shaders.h"
#include "platform/gl_surface.h"

namespace tb {

namespace {

using gl::kNoSurfaces;
// Init's error text when the desktop reports a colour depth other than 16 or 32 bits.
constexpr const char* kBadDepth =
    "This program requires 16-bit (High Color) or 32-bit (Full Color) mode. Please change this "
    "in your display properties and run again.";

// The first sizes of the vertex buffer and of the batch collected for it.
constexpr size_t kVertexBufferBytes = size_t(4) << 20;
// Flush grows the GL buffer to at least kVertexBufferBytes; Reserve grows staging to at least
// kStagingBytes, or to twice its size when that is more.
constexpr size_t kStagingBytes = size_t(1) << 20;

// The vertex layout of a batch: each has its own stride and attribute set in SetAttributes, and a
// batch holds one format only.
enum class Format : uint8_t { Plain, Tex, Lit };
// The GL primitive a batch is drawn as; ModeOf maps every Primitive onto one of these three
// through ListKindOf.
enum class Mode : uint8_t { Points, Lines, Triangles };

// Bytes per vertex of each format, used both for staging sizes and as the attribute stride.
constexpr size_t Stride(Format f) {
    return f == Format::Plain ? sizeof(PlainVertex)
           : f == Format::Tex ? sizeof(TexVertex)
                              : sizeof(LitVertex);
}

GLenum GlMode(Mode m) {
    return m == Mode::Points ? GL_POINTS : m == Mode::Lines ? GL_LINES : GL_TRIANGLES;
}

// Point and line lists keep their own mode; every other list kind draws as triangles.
Mode ModeOf(Primitive p) {
    const Primitive list = ListKindOf(p);
    return list == Primitive::PointList  ? Mode::Points
           : list == Primitive::LineList ? Mode::Lines
                                         : Mode::Triangles;
}

// Maps each blend factor to its GL counterpart, for glBlendFunc in SetBlend and ApplyStates.
GLenum GlBlend(BlendFactor f) {
    switch (f) {
        case BlendFactor::Zero:
            return GL_ZERO;
        case BlendFactor::One:
            return GL_ONE;
        case BlendFactor::SrcColor:
            return GL_SRC_COLOR;
        case BlendFactor::InvSrcColor:
            return GL_ONE_MINUS_SRC_COLOR;
        case BlendFactor::SrcAlpha:
            return GL_SRC_ALPHA;
        case BlendFactor::InvSrcAlpha:
            return GL_ONE_MINUS_SRC_ALPHA;
        case BlendFactor::DestAlpha:
            return GL_DST_ALPHA;
        case BlendFactor::InvDestAlpha:
            return GL_ONE_MINUS_DST_ALPHA;
        case BlendFactor::DestColor:
            return GL_DST_COLOR;
        case BlendFactor::InvDestColor:
            return GL_ONE_MINUS_DST_COLOR;
        case BlendFactor::SrcAlphaSat:
            return GL_SRC_ALPHA_SATURATE;
    }
    // Reached only by a value outside the enumerators, which falls back to One.
    return GL_ONE;
}

// Smallest power of two at or above v, stopping at 2^30 so the shift cannot overflow: 100 gives
// 128, 256 stays 256, and any v of 1 or less gives 1.
int32_t NextPow2(int32_t v) {
    int32_t p = 1;
    while (p < v && p < (1 << 30)) p <<= 1;
    return p;
}

// What the device remembers of each texture it created, keyed by GL texture name: the allocated
// power-of-two size and whether it may be drawn into.
struct TexInfo {
    int32_t width = 0, height = 0;
    bool render_target = false;
    // The framebuffer that draws into the texture, made lazily by FboOf; 0 until first needed.
    GLuint fbo = 0;
};

// Uniform locations of one linked program, -1 where the program has no such uniform; GL ignores
// uploads to location -1.
struct Uniforms {
    GLint world, view, proj, half_pixel, ambient, light_on, light_point, light_vec, light_color,
        light_range, fog_start, fog_end, texture, fog_color;
};

// One program of the shader family, with the version of the uniform values it last took.
struct Program {
    GLuint id = 0;
    // Set when compiling or linking fails, so ProgramFor never tries this feature set again.
    bool failed = false;
    Uniforms u{};
    // Compared with Impl::uniform_version; equal means this program already holds the current
    // matrices, lights and fog.
    uint64_t version = 0;
};

// Compiles one shader stage; on failure copies up to 1023 bytes of the info log into error,
// deletes the shader and returns 0.
GLuint Compile(GLenum kind, const char* source, std::string& error) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Programs are built when first drawn with, long after the start's driver check: a driver that
// refuses one says so once (the program is marked failed and never tried again), rather than
// leaving the game to draw nothing without a word.
void ReportFailedProgram(uint32_t features, const std::string& log) {
    std::fprintf(stderr, "Failed to build a drawing program (features %u): %s\n", features,
                 log.c_str());
}

}  // namespace

// Everything the device holds: GL object names, the remembered render states (kept even while no
// context exists, so ApplyStates can reapply them) and the batch being collected. Each public
// setter that touches drawing flushes the batch before changing state, so queued vertices draw
// with the states they were given under.
struct GraphicsDevice::Impl {
    // --- platform handles
    bool headless = false;
    // Looked for only on the desktop; lets ClearTarget clear part of a texture directly instead of
    // through glClear.
    bool clear_texture = false;  // GL_ARB_clear_texture
    gl::Surface surface;
    std::string error;
    // True between a successful Init and Release; nearly every public method does nothing while it
    // is false.
    bool ready = false;

    // One VAO for everything; vbo is the streaming buffer batches are written into; sampler sits
    // on unit 0 and carries filtering and wrap modes for every texture.
    GLuint vao = 0, vbo = 0, sampler = 0;
    // vbo_offset is where the next batch goes; the storage is replaced when a batch would run past
    // vbo_capacity.
    size_t vbo_capacity = 0, vbo_offset = 0;
    // Indexed by the feature bits Prepare combines; each program is built on first use.
    std::array<Program, gl::kFeatureCombinations> programs;
    // Feature index of the program last passed to glUseProgram, so repeated draws skip the call;
    // -1 after DestroyGl forces the next use to bind.
    int32_t bound = -1;  // index into programs
    // Raised whenever a uniform value changes; programs catch up when they next draw.
    uint64_t uniform_version = 1;

    // --- the back buffer: colour without alpha, and a depth buffer for 3D mode
    GLuint bb_fbo = 0, bb_color = 0, bb_depth = 0;
    // The back buffer takes the desktop's size, not the region's; the region is its top-left
    // corner and is clamped to it.
    int32_t bb_width = 0, bb_height = 0;
    // The client area as presented, made only when a frame of the whole window is asked for.
    GLuint client_fbo = 0, client_color = 0;
    // Size of client_color's storage; 0 when the last allocation left the framebuffer incomplete.
    int32_t client_w = 0, client_h = 0;
    // Keyed by GL texture name, which is also the DeviceTexture handle given to callers.
    std::unordered_map<DeviceTexture, TexInfo> textures;
    // 0 is the back buffer; otherwise a render-target texture whose framebuffer FboOf has made.
    DeviceTexture target = 0;

    // Region size in pixels: the part of the back buffer that is presented and captured.
    int32_t region_w = 640, region_h = 480;
    // Viewport in framebuffer pixels, also used as the scissor box.
    int32_t vp_x = 0, vp_y = 0, vp_w = 640, vp_h = 480;
    Matrix4 world = IdentityMatrix(), view = IdentityMatrix(), proj = IdentityMatrix();

    // --- remembered render states
    BlendFactor blend_src = BlendFactor::SrcAlpha, blend_dst = BlendFactor::InvSrcAlpha;
    // texture_repeat applies to batches appended later; texture_blending selects the MODULATE
    // shader variant.
    bool interpolation = true, texture_blending = true, texture_repeat = false;
    // hidden is the depth-test switch, effective only in 3D mode; smooth false selects the FLAT
    // variant.
    bool hidden = true, lighting = false, smooth = true, fog = false, culling = false;
    // Red in the low byte, as UploadUniforms reads it.
    uint32_t fog_color = 0;
    double fog_start = 0, fog_end = 0;
    bool mode3d = false, perspective = false, vsync = false;
    // The z given to 2D vertices; SetDepth and Set3DMode keep it at 0 outside 3D mode.
    double depth = 0;
    DeviceLight lights[gl::kMaxLights];
    bool light_on[gl::kMaxLights] = {};
    // 0xAARRGGBB; the alpha byte is never uploaded.
    uint32_t ambient = 0;

    // --- the pending batch
    std::vector<uint8_t> staging;
    // A texture's pixels in the byte order of an OpenGL ES upload.
    std::vector<uint32_t> swapped;
    // Bytes of staging filled by the current batch, which may be fewer than staging.size().
    size_t staged = 0;  // bytes
    // 0 means no batch is pending, so the batch_* fields below are stale and Reserve may overwrite
    // them freely.
    size_t batch_vertices = 0;
    Format batch_format = Format::Plain;
    Mode batch_mode = Mode::Triangles;
    DeviceTexture batch_texture = 0;
    // Texture chosen by SelectTexture, given to every later Append and DrawBuffer.
    DeviceTexture selected = 0;
    bool batch_repeat = false;
    // Prepare compares this with the wanted mode and sets the sampler only on a change;
    // ApplyStates and DestroyGl reset it to -1 so the next textured draw sets it again.
    int8_t sampler_repeat = -1;  // the wrap mode the sampler holds (-1: unknown)
    // Counts glDrawArrays calls actually issued, reported by DriverDrawCalls.
    uint64_t draw_calls = 0;
    // Vertex buffers kept for models: name -> vertex count.
    std::unordered_map<DeviceBuffer, size_t> buffers;

    bool MakeContext(const DeviceOptions& o);
    bool MakePipeline();
    bool MakeBackBuffer();
    // The back buffer's depth buffer, made (cleared to 1) when 3D mode first needs it.
    void MakeDepthBuffer();
    bool MakeClientBuffer(int32_t w, int32_t h);
    // Fills the bound draw framebuffer (height fb_h) with the window colour and the region
    // scaled into dest; flip for the window's bottom-up rows.
    void ComposeClient(int32_t fb_h, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                       uint32_t window_color, bool flip);
    void DestroyGl();
    // Clears the viewport of the render target without drawing; false when the driver
    // cannot. A scissored glClear is drawn as a quad, whose shader the driver would compile.
    bool ClearTarget(uint32_t argb);
    GLuint FboOf(DeviceTexture t);
    void BindTarget();
    Program* ProgramFor(uint32_t features);
    void UploadUniforms(Program& p);
    void Changed() { ++uniform_version; }
    void UploadViewport();
    void UploadSampler();
    void UploadHidden();
    void Use();
    void Flush();
    // Binds the program and the texture for drawing `format` with the current states.
    bool Prepare(Format format, DeviceTexture texture, bool repeat);
    void SetAttributes(Format format, size_t base);
    uint8_t* Reserve(Format f, Mode m, DeviceTexture t, size_t count);
    template <class V>
    void Append(Format f, Primitive kind, std::span<const V> v);
};

// Opens the surface and its context, leaving the reason in error on failure. The clear-texture
// extension is never used in the browser build, whose ClearTarget always returns false.
bool GraphicsDevice::Impl::MakeContext(const DeviceOptions& o) {
    if (!surface.Open(o, error)) return false;
    clear_texture = !gl::kEs && surface.HasExtension("GL_ARB_clear_texture");
    return true;
}

bool GraphicsDevice::Impl::MakePipeline() {
    // Programs are compiled when a draw first needs them (a game that draws nothing needs
    // none); a context without the shading language they are written in fails here.
    // (A WebGL 2 context always has them.)
    const char* glsl = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
    // A version string such as "3.30" parses to 3 and 30, giving 330; "4.60" gives 460. A string
    // that does not parse as two numbers fails the check.
    int major = 0, minor = 0;
    if (!gl::kEs &&
        (!glsl || std::sscanf(glsl, "%d.%d", &major, &minor) != 2 || major * 100 + minor < 330)) {
        error = kNoSurfaces;
        return false;
    }
    // The VAO, vbo and sampler stay bound for the device's lifetime; CreateBuffer and DrawBuffer
    // rebind vbo after binding their own buffers.
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    vbo_capacity = 0;  // storage comes with the first batch
    vbo_offset = 0;
    glGenSamplers(1, &sampler);
    glBindSampler(0, sampler);
    sampler_repeat = -1;
    // Unit 0 is the only texture unit used; UploadUniforms points u_texture at it.
    glActiveTexture(GL_TEXTURE0);
    return true;
}

// Returns the program for a feature set, building it on first request; nullptr for a set that
// failed before or fails now, and callers then skip the draw. The prefix gives the version line,
// then each feature is defined as 1 or 0, so one source serves every combination.
Program* GraphicsDevice::Impl::ProgramFor(uint32_t features) {
    Program& p = programs[features];
    if (p.failed) return nullptr;
    if (!p.id) {
        std::string defines = gl::kShaderPrefix;
        auto define = [&defines, features](const char* name, uint32_t bit) {
            defines += std::string("#define ") + name + ((features & bit) ? " 1\n" : " 0\n");
        };
        define("TEXTURED", gl::kTextured);
        define("MODULATE", gl::kModulate);
        define("ALPHA_TEST", gl::kAlphaTest);
        define("FOG", gl::kFog);
        define("RANGE_FOG", gl::kRangeFog);
        define("LIGHTING", gl::kLighting);
        define("FLAT", gl::kFlat);
        std::string log;
        // Both stages get the same defines, so the vertex and fragment shaders agree on every
        // feature.
        const std::string vs_text = defines + gl::kVertexShader;
        const std::string fs_text = defines + gl::kFragmentShader;
        GLuint vs = Compile(GL_VERTEX_SHADER, vs_text.c_str(), log);
        // The fragment stage is not compiled when the vertex stage failed, so log holds the first
        // error.
        GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, fs_text.c_str(), log) : 0;
        if (!vs || !fs) {
            if (vs) glDeleteShader(vs);
            ReportFailedProgram(features, log);
            p.failed = true;
            return nullptr;
        }
        p.id = glCreateProgram();
        glAttachShader(p.id, vs);
        glAttachShader(p.id, fs);
        glLinkProgram(p.id);
        // Deleting after linking only marks the shaders; GL frees them along with the program.
        glDeleteShader(vs);
        glDeleteShader(fs);
        GLint ok = 0;
        glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
        if (!ok) {
            char text[1024] = {};
            glGetProgramInfoLog(p.id, sizeof text, nullptr, text);
            ReportFailedProgram(features, text);
            glDeleteProgram(p.id);
            p.id = 0;
            p.failed = true;
            return nullptr;
        }
        auto at = [&p](const char* name) { return glGetUniformLocation(p.id, name); };
        p.u = {at("u_world"),       at("u_view"),        at("u_proj"),        at("u_half_pixel"),
               at("u_ambient"),     at("u_light_on"),    at("u_light_point"), at("u_light_vec"),
               at("u_light_color"), at("u_light_range"), at("u_fog_start"),   at("u_fog_end"),
               at("u_texture"),     at("u_fog_color")};
        // A fresh program has version 0, below uniform_version which starts at 1, so Prepare
        // uploads every uniform before its first draw.
        p.version = 0;
    }
    return &p;
}

// Sends every uniform the current states feed to one program and marks it current. Because
// uniform_version is one counter for all programs, a program used after a state change catches up
// when Prepare finds its version behind.
void GraphicsDevice::Impl::UploadUniforms(Program& p) {
    const Uniforms& u = p.u;
    glUniformMatrix4fv(u.world, 1, GL_FALSE, &world[0][0]);
    glUniformMatrix4fv(u.view, 1, GL_FALSE, &view[0][0]);
    glUniformMatrix4fv(u.proj, 1, GL_FALSE, &proj[0][0]);
    // Normalised device coordinates span 2 across vp_w pixels, so 1/vp_w is half a pixel: a
    // 640-pixel viewport gives 0.0015625. A zero-sized viewport sends 0 rather than dividing by
    // zero.
    glUniform2f(u.half_pixel, vp_w > 0 ? 1.0f / float(vp_w) : 0.0f,
                vp_h > 0 ? 1.0f / float(vp_h) : 0.0f);
    glUniform1i(u.texture, 0);
    // Light uniforms go only to a program that has them, and the arrays always go up whole,
    // kMaxLights entries each.
    if (u.light_on >= 0) {
        GLint on[gl::kMaxLights], point[gl::kMaxLights];
        float vec[gl::kMaxLights * 3], color[gl::kMaxLights * 3], range[gl::kMaxLights];
        for (int i = 0; i < gl::kMaxLights; ++i) {
            const DeviceLight& l = lights[i];
            on[i] = light_on[i];
            point[i] = l.point;
            vec[i * 3] = l.x;
            vec[i * 3 + 1] = l.y;
            vec[i * 3 + 2] = l.z;
            // Light colours keep red in bits 16-23: 0x00FF8000 gives (1.0, 0.502, 0.0).
            color[i * 3] = float((l.color >> 16) & 0xFF) / 255.0f;
            color[i * 3 + 1] = float((l.color >> 8) & 0xFF) / 255.0f;
            color[i * 3 + 2] = float(l.color & 0xFF) / 255.0f;
            range[i] = l.range;
        }
        glUniform1iv(u.light_on, gl::kMaxLights, on);
        glUniform1iv(u.light_point, gl::kMaxLights, point);
        glUniform3fv(u.light_vec, gl::kMaxLights, vec);
        glUniform3fv(u.light_color, gl::kMaxLights, color);
        glUniform1fv(u.light_range, gl::kMaxLights, range);
        glUniform3f(u.ambient, float((ambient >> 16) & 0xFF) / 255.0f,
                    float((ambient >> 8) & 0xFF) / 255.0f, float(ambient & 0xFF) / 255.0f);
    }
    // Fog uniforms likewise go only to a program that has u_fog_color.
    if (u.fog_color >= 0) {
        glUniform1f(u.fog_start, float(fog_start));
        glUniform1f(u.fog_end, float(fog_end));
        // The colour is a script colour: red in the low byte.
        glUniform3f(u.fog_color, float(fog_color & 0xFF) / 255.0f,
                    float((fog_color >> 8) & 0xFF) / 255.0f,
                    float((fog_color >> 16) & 0xFF) / 255.0f);
    }
    p.version = uniform_version;
}

// Sizes the back buffer from the desktop mode (1024x768 when none is reported), so a region can
// later grow up to the screen without reallocating. Colour is RGB8 without alpha; a depth buffer
// is added only once 3D mode is on.
bool GraphicsDevice::Impl::MakeBackBuffer() {
    gl::DisplayMode mode;
    if (!surface.DesktopMode(mode)) {
        mode.width = 1024;
        mode.height = 768;
    }
    bb_width = std::max(mode.width, 1);
    bb_height = std::max(mode.height, 1);
    glGenTextures(1, &bb_color);
    glBindTexture(GL_TEXTURE_2D, bb_color);
    // No pixels are given, so the format only describes an absent upload.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, bb_width, bb_height, 0, gl::kOpaqueFormat,
                 GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &bb_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, bb_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, bb_color, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        error = kNoSurfaces;
        return false;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    // The back buffer becomes the target, and its framebuffer stays bound, matching FboOf(0).
    target = 0;
    if (mode3d) MakeDepthBuffer();
    return true;
}

void GraphicsDevice::Impl::MakeDepthBuffer() {
    // Made once: later calls, and calls before the back buffer exists, do nothing.
    if (bb_depth || !bb_fbo) return;
    glGenRenderbuffers(1, &bb_depth);
    glBindRenderbuffer(GL_RENDERBUFFER, bb_depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, bb_width, bb_height);
    glBindFramebuffer(GL_FRAMEBUFFER, bb_fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, bb_depth);
    // As it would be had it been there from the start: cleared once, never written in 2D.
    glDisable(GL_SCISSOR_TEST);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    // The device keeps scissoring on at all times, so later clears stay inside the viewport.
    glEnable(GL_SCISSOR_TEST);
    // Restores the target's framebuffer, since attaching the depth buffer required binding bb_fbo.
    glBindFramebuffer(GL_FRAMEBUFFER, FboOf(target));
}

// Deletes every GL object the device made and zeroes the names; the context must be current, which
// Release ensures. Does nothing when no surface is open, as there is no context to delete in.
void GraphicsDevice::Impl::DestroyGl() {
    if (!surface.IsOpen()) return;
    for (auto& [t, info] : textures) {
        if (info.fbo) glDeleteFramebuffers(1, &info.fbo);
        // DeviceTexture is the GL texture name itself.
        GLuint name = t;
        glDeleteTextures(1, &name);
    }
    textures.clear();
    for (auto& [b, count] : buffers) {
        GLuint name = b;
        glDeleteBuffers(1, &name);
    }
    buffers.clear();
    sampler_repeat = -1;
    if (client_fbo) glDeleteFramebuffers(1, &client_fbo);
    if (client_color) glDeleteRenderbuffers(1, &client_color);
    client_fbo = client_color = 0;
    client_w = client_h = 0;
    if (bb_fbo) glDeleteFramebuffers(1, &bb_fbo);
    if (bb_depth) glDeleteRenderbuffers(1, &bb_depth);
    if (bb_color) glDeleteTextures(1, &bb_color);
    if (sampler) glDeleteSamplers(1, &sampler);
    if (vbo) glDeleteBuffers(1, &vbo);
    if (vao) glDeleteVertexArrays(1, &vao);
    for (Program& p : programs) {
        if (p.id) glDeleteProgram(p.id);
        // Resets id, failed and version, so a later context rebuilds every program and retries
        // ones that failed.
        p = Program{};
    }
    bound = -1;
    bb_fbo = bb_depth = bb_color = sampler = vbo = vao = 0;
}

// The framebuffer for a target handle: bb_fbo for 0, a render target's own framebuffer (made and
// checked on first request), or 0 for an unknown texture, a plain texture or an incomplete
// framebuffer. Callers treat 0 as failure.
GLuint GraphicsDevice::Impl::FboOf(DeviceTexture t) {
    if (t == 0) return bb_fbo;
    auto it = textures.find(t);
    if (it == textures.end() || !it->second.render_target) return 0;
    if (!it->second.fbo) {
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t, 0);
        const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        // Rebinds the current target's framebuffer; target is 0 or a texture whose framebuffer
        // already exists, so this nested call only looks it up.
        glBindFramebuffer(GL_FRAMEBUFFER, FboOf(target));
        // An incomplete framebuffer is not kept, so each later request tries again.
        if (!ok) {
            glDeleteFramebuffers(1, &fbo);
            return 0;
        }
        it->second.fbo = fbo;
    }
    return it->second.fbo;
}

void GraphicsDevice::Impl::BindTarget() {
    glBindFramebuffer(GL_FRAMEBUFFER, FboOf(target));
}

// Viewport and scissor share one box because glClear ignores the viewport and is limited only by
// the scissor. Changed() because half_pixel depends on the viewport size.
void GraphicsDevice::Impl::UploadViewport() {
    glViewport(vp_x, vp_y, vp_w, vp_h);
    glScissor(vp_x, vp_y, vp_w, vp_h);
    Changed();
}

// Magnification and minification use the same filter; textures have a single level, so no mipmap
// filter is involved.
void GraphicsDevice::Impl::UploadSampler() {
    const GLint filter = interpolation ? GL_LINEAR : GL_NEAREST;
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, filter);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, filter);
}

// Depth testing runs only when hidden and 3D mode are both on; LEQUAL lets later vertices at an
// equal depth, such as 2D shapes in one plane, still draw.
void GraphicsDevice::Impl::UploadHidden() {
    const bool on = hidden && mode3d;
    if (on) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
}

// Flush calls this first even with nothing pending, so every setter that flushes also makes the
// context current.
void GraphicsDevice::Impl::Use() {
    surface.MakeCurrent();
}

// Points the VAO's attributes at the buffer bound to GL_ARRAY_BUFFER, base bytes in: 0 position
// (three floats), 1 normal, 2 colour (four normalised bytes), 3 texture coordinates. Attributes a
// format lacks are disabled and given a constant 0, so every program variant reads defined values.
void GraphicsDevice::Impl::SetAttributes(Format format, size_t base) {
    const GLsizei stride = GLsizei(Stride(format));
    auto ptr = [base](size_t field) { return reinterpret_cast<const void*>(base + field); };
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, ptr(0));
    glEnableVertexAttribArray(2);
    if (format == Format::Lit) {
        glEnableVertexAttribArray(1);
        // Lit layout: normal at byte 12, colour at 24, texture coordinates at 28.
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, ptr(12));
        // On the desktop kColorSize is GL_BGRA, which makes GL read the B, G, R, A bytes into red,
        // green, blue, alpha; ES reads them as they lie and the shader swaps them under SWAP_RB.
        glVertexAttribPointer(2, gl::kColorSize, GL_UNSIGNED_BYTE, GL_TRUE, stride, ptr(24));
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, ptr(28));
    } else {
        glDisableVertexAttribArray(1);
        glVertexAttrib3f(1, 0, 0, 0);
        glVertexAttribPointer(2, gl::kColorSize, GL_UNSIGNED_BYTE, GL_TRUE, stride, ptr(12));
        // Tex layout: colour at byte 12, texture coordinates at 16; Plain has only position and
        // colour.
        if (format == Format::Tex) {
            glEnableVertexAttribArray(3);
            glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, ptr(16));
        } else {
            glDisableVertexAttribArray(3);
            glVertexAttrib2f(3, 0, 0);
        }
    }
}

// Chooses the shader variant from the batch and the remembered states, then binds it, the texture
// and any stale uniforms. Example: a Tex batch with a texture, texture blending on, hidden on and
// fog on in 3D perspective mode gives kTextured, kModulate, kAlphaTest, kFog and kRangeFog.
// Returns false when the variant cannot be built.
bool GraphicsDevice::Impl::Prepare(Format format, DeviceTexture texture, bool repeat) {
    // A Plain batch, or any batch without a texture, uses an untextured variant.
    const bool textured = format != Format::Plain && texture != 0;
    uint32_t features = 0;
    if (textured) features |= gl::kTextured | (texture_blending ? gl::kModulate : 0u);
    if (hidden && mode3d) features |= gl::kAlphaTest;
    if (fog) features |= gl::kFog | (mode3d && perspective ? gl::kRangeFog : 0u);
    if (lighting) features |= gl::kLighting;
    if (!smooth) features |= gl::kFlat;
    if (textured && sampler_repeat != int8_t(repeat)) {
        // The wrap mode is part of the batch, so shapes that switch repeat on and back off
        // around themselves do not split the batches between them.
        const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, wrap);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, wrap);
        sampler_repeat = int8_t(repeat);
    }
    Program* p = ProgramFor(features);
    // Bound before the program check, so the texture binding follows the batch even when no
    // program is available; 0 unbinds unit 0 for untextured draws.
    glBindTexture(GL_TEXTURE_2D, textured ? texture : 0);
    if (!p) return false;
    const int32_t index = int32_t(features);
    if (bound != index) {
        glUseProgram(p->id);
        bound = index;
    }
    if (p->version != uniform_version) UploadUniforms(*p);
    return true;
}

// Sends the pending batch: copies staging into vbo at vbo_offset, points the attributes there and
// draws from vertex 0. The batch is dropped even when Prepare fails, so one unbuildable variant
// does not hold back later draws.
void GraphicsDevice::Impl::Flush() {
    Use();
    if (batch_vertices == 0) return;
    const size_t bytes = staged;
    if (vbo_offset + bytes > vbo_capacity) {
        // Orphan the storage: the driver keeps the old one for draws still in flight.
        vbo_capacity = std::max({vbo_capacity, bytes, kVertexBufferBytes});
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vbo_capacity), nullptr, GL_STREAM_DRAW);
        vbo_offset = 0;
    }
    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(vbo_offset), GLsizeiptr(bytes), staging.data());
    SetAttributes(batch_format, vbo_offset);
    if (Prepare(batch_format, batch_texture, batch_repeat)) {
        glDrawArrays(GlMode(batch_mode), 0, GLsizei(batch_vertices));
        ++draw_calls;
    }
    // Then rounded up to a multiple of 144: a batch ending at byte 1000 puts the next one at 1008.
    vbo_offset += bytes;
    // Keep the next batch's offset a multiple of every stride.
    vbo_offset = (vbo_offset + 143) / 144 * 144;
    staged = 0;
    batch_vertices = 0;
}

// Makes room for count vertices of format f in the pending batch and returns where to write them.
// A different format, mode, texture or wrap mode, or a batch that would pass 8 MiB, flushes first;
// a single request over 8 MiB is still taken as one batch. The pointer holds only until the next
// Reserve, since resize may move staging.
uint8_t* GraphicsDevice::Impl::Reserve(Format f, Mode m, DeviceTexture t, size_t count) {
    // Plain vertices ignore the selected texture, so switching textures between plain shapes does
    // not split their batch.
    if (f == Format::Plain) t = 0;
    constexpr size_t kMaxBatchBytes = size_t(8) << 20;
    // Repeat matters only to textured batches; untextured ones always compare as false.
    const bool repeat = t != 0 && texture_repeat;
    if (batch_vertices != 0 &&
        (f != batch_format || m != batch_mode || t != batch_texture || repeat != batch_repeat ||
         staged + count * Stride(f) > kMaxBatchBytes))
        Flush();
    batch_repeat = repeat;
    batch_format = f;
    batch_mode = m;
    batch_texture = t;
    const size_t need = staged + count * Stride(f);
    // Grows to the need, twice the old size or 1 MiB, whichever is largest: 1 MiB of staging
    // needing 1.1 MiB becomes 2 MiB.
    if (need > staging.size()) staging.resize(std::max({need, staging.size() * 2, kStagingBytes}));
    uint8_t* out = staging.data() + staged;
    staged = need;
    batch_vertices += count;
    return out;
}

// Appends one draw's vertices to the batch in list form; ListCount gives the number of list
// vertices kind needs for n given, and 0 draws nothing.
template <class V>
void GraphicsDevice::Impl::Append(Format f, Primitive kind, std::span<const V> v) {
    if (!ready) return;
    const size_t n = v.size();
    const size_t count = ListCount(kind, n);
    if (count == 0) return;
    V* out = reinterpret_cast<V*>(Reserve(f, ModeOf(kind), selected, count));
    ExpandToList(kind, v, out);
}

// --- lifetime

GraphicsDevice::GraphicsDevice() : impl_(std::make_unique<Impl>()) {}

// Release deletes the GL objects while the surface is still open.
GraphicsDevice::~GraphicsDevice() {
    Release();
}

// Releases any earlier device, opens the surface, checks the shading language, makes the back
// buffer and then pushes every remembered state to the new context. On failure everything is
// released, error keeps the reason and false is returned.
bool GraphicsDevice::Init(const DeviceOptions& options, int32_t width, int32_t height) {
    Release();
    Impl& d = *impl_;
    d.error.clear();
    d.vsync = options.vsync;
    d.headless = options.headless;
    if (!d.MakeContext(options) || !d.MakePipeline() || !d.MakeBackBuffer()) {
        // Saved because Release runs before returning.
        const std::string why = d.error;
        Release();
        d.error = why;
        return false;
    }
    // Checked once a surface exists, since DisplayDepth reads the desktop mode through it; with no
    // mode reported it counts as 32.
    if (DisplayDepth() != 16 && DisplayDepth() != 32) {
        Release();
        d.error = kBadDepth;
        return false;
    }
    d.ready = true;
    // The region is clamped between 0 and the back buffer size: 2000 by 300 on a 1920 by 1080
    // desktop becomes 1920 by 300.
    d.region_w = std::min(std::max(width, 0), d.bb_width);
    d.region_h = std::min(std::max(height, 0), d.bb_height);
    glEnable(GL_SCISSOR_TEST);
    d.BindTarget();
    // The viewport is first the whole back buffer, so the clears below cover all of it, and is
    // then narrowed to the region.
    d.vp_x = d.vp_y = 0;
    d.vp_w = d.bb_width;
    d.vp_h = d.bb_height;
    d.UploadViewport();
    Clear(0xFF000000);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    SetViewport(0, 0, d.region_w, d.region_h);
    SetProjection(0, 0, d.region_w, d.region_h, 0);
    // Uploads the remembered states, which may have been set before Init.
    ApplyStates();
    return true;
}

int32_t GraphicsDevice::DesktopDepth(bool headless) {
    return gl::Surface::DesktopDepth(headless);
}

// Brings a live device back to its starting state: render-target textures go, plain textures stay,
// the world transform and lights reset, the back buffer is cleared and the region's viewport and
// projection restored. Blend, fog and the other switches keep their values and are reapplied.
bool GraphicsDevice::Reset() {
    Impl& d = *impl_;
    if (!d.ready) return false;
    d.Flush();
    for (auto it = d.textures.begin(); it != d.textures.end();) {
        // Render targets do not survive a reset; their owners have freed them already.
        if (it->second.render_target) {
            if (it->second.fbo) glDeleteFramebuffers(1, &it->second.fbo);
            GLuint name = it->first;
            glDeleteTextures(1, &name);
            it = d.textures.erase(it);
        } else {
            ++it;
        }
    }
    // The back buffer is drawn into again, since the target's texture may just have been deleted.
    d.target = 0;
    d.BindTarget();
    d.world = IdentityMatrix();
    for (int i = 0; i < gl::kMaxLights; ++i) {
        d.lights[i] = DeviceLight{};
        d.light_on[i] = false;
    }
    d.vp_x = d.vp_y = 0;
    d.vp_w = d.bb_width;
    d.vp_h = d.bb_height;
    d.UploadViewport();
    Clear(0xFF000000);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    SetViewport(0, 0, d.region_w, d.region_h);
    SetProjection(0, 0, d.region_w, d.region_h, 0);
    ApplyStates();
    return true;
}

// Deletes GL objects only while a surface is open; the resets below run either way. Remembered
// states and the last error are kept.
void GraphicsDevice::Release() {
    Impl& d = *impl_;
    if (d.surface.IsOpen()) {
        d.surface.MakeCurrent();
        d.DestroyGl();
    }
    d.surface.Close();
    d.ready = false;
    d.staged = 0;
    d.batch_vertices = 0;
    d.selected = 0;
}

bool GraphicsDevice::Exists() const {
    return impl_->ready;
}

const char* GraphicsDevice::LastError() const {
    return impl_->error.c_str();
}

void* GraphicsDevice::NativeWindow() const {
    return impl_->surface.Window();
}

void* GraphicsDevice::NativeContext() const {
    return impl_->surface.Context();
}

// --- region and frame

void GraphicsDevice::SetRegionSize(int32_t width, int32_t height) {
    // Clamps to the back buffer size; an unchanged size returns without touching viewport or
    // projection, so a viewport set since then survives.
    Impl& d = *impl_;
    if (!d.ready) return;
    width = std::min(width, d.bb_width);
    height = std::min(height, d.bb_height);
    if (width == d.region_w && height == d.region_h) return;
    d.region_w = width;
    d.region_h = height;
    SetViewport(0, 0, width, height);
    SetProjection(0, 0, width, height, 0);
}

int32_t GraphicsDevice::RegionWidth() const {
    return impl_->region_w;
}

int32_t GraphicsDevice::RegionHeight() const {
    return impl_->region_h;
}

// Flushes first so queued vertices draw in the old viewport; negative sizes become 0. y counts
// from the first stored row, which is the top.
void GraphicsDevice::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    Impl& d = *impl_;
    if (!d.ready) return;
    d.Flush();
    d.vp_x = x;
    d.vp_y = y;
    d.vp_w = std::max(width, 0);
    d.vp_h = std::max(height, 0);
    d.UploadViewport();
}

// ProjectionFor2D fills view and proj from the rectangle and angle; it is asked for perspective
// only in 3D perspective mode.
void GraphicsDevice::SetProjection(double x, double y, double width, double height, double angle) {
    Impl& d = *impl_;
    if (!d.ready) return;
    d.Flush();
    ProjectionFor2D(x, y, width, height, angle, d.mode3d && d.perspective, d.view, d.proj);
    d.Changed();
}

void GraphicsDevice::SetViewTransform(const Matrix4& m) {
    // Each transform setter flushes first and raises the uniform version, so every program
    // re-uploads before its next draw.
    Impl& d = *impl_;
    if (!d.ready) return;
    d.Flush();
    d.view = m;
    d.Changed();
}

void GraphicsDevice::SetProjectionTransform(const Matrix4& m) {
    Impl& d = *impl_;
    if (!d.ready) return;
    d.Flush();
    d.proj = m;
    d.Changed();
}

void GraphicsDevice::SetWorldTransform(const Matrix4& m) {
    Impl& d = *impl_;
    if (!d.ready) return;
    d.Flush();
    d.world = m;
    d.Changed();
}

Matrix4 GraphicsDevice::WorldTransform() const {
    return impl_->world;
}

// No GL work starts a scene; this only reports whether drawing can happen.
bool GraphicsDevice::BeginScene() {
    return impl_->ready;
}

// Presenting needs no separate end step: batches already go out in Flush.
bool GraphicsDevice::EndAndPresent(int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                                   uint32_t window_color) {
    return PresentOnly(dx, dy, dw, dh, window_color);
}

bool GraphicsDevice::PresentOnly(int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                                 uint32_t window_color) {
    return PresentWithOverlay(dx, dy, dw, dh, window_color, {});
}

// Flushes, composes the region onto the window, scaled into (dx, dy, dw, dh) over the window
// colour, runs the overlay on the default framebuffer and swaps. The target framebuffer is rebound
// afterwards because composing changed the bindings.
bool GraphicsDevice::PresentWithOverlay(int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                                        uint32_t window_color,
                                        const std::function<void()>& overlay) {
    Impl& d = *impl_;
    if (!d.ready) return false;
    d.Flush();
    // Nobody sees the offscreen window: composing into it would only cost the driver a blit
    // shader. Frames and captures compose on their own; an overlay reads the window back.
    if (d.headless && !overlay) return true;
    int cw = 0, ch = 0;
    d.surface.DrawableSize(cw, ch);
    // The window's own framebuffer is 0.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The window's first row is at the bottom: the destination is turned upside down.
    d.ComposeClient(ch, dx, dy, dw, dh, window_color, true);
    if (overlay) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        overlay();
        // Makes the device's context current again once the overlay has run.
        d.Use();
    }
    d.surface.Swap();
    d.BindTarget();
    return true;
}

// Example with flip: a 600-row window with dy 0 and dh 480 gives destination rows 600 down to 120,
// so the back buffer's top row lands at the window's top; without flip the rows run 0 to 480. The
// source is always the region in the back buffer's first rows.
void GraphicsDevice::Impl::ComposeClient(int32_t fb_h, int32_t dx, int32_t dy, int32_t dw,
                                         int32_t dh, uint32_t window_color, bool flip) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, bb_fbo);
    // Scissor off so the window colour fills the whole framebuffer; it is turned back on before
    // returning.
    glDisable(GL_SCISSOR_TEST);
    // window_color keeps red in the low byte, like the fog colour.
    glClearColor(float(window_color & 0xFF) / 255.0f, float((window_color >> 8) & 0xFF) / 255.0f,
                 float((window_color >> 16) & 0xFF) / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (dw > 0 && dh > 0 && region_w > 0 && region_h > 0) {
        // An unscaled copy, or interpolation off, samples nearest; only scaling with interpolation
        // on filters linearly.
        const bool same = dw == region_w && dh == region_h;
        const int32_t y0 = flip ? fb_h - dy : dy;
        const int32_t y1 = flip ? fb_h - dy - dh : dy + dh;
        glBlitFramebuffer(0, 0, region_w, region_h, dx, y0, dx + dw, y1, GL_COLOR_BUFFER_BIT,
                          same || !interpolation ? GL_NEAREST : GL_LINEAR);
    }
    glEnable(GL_SCISSOR_TEST);
}

// Allocates the offscreen client framebuffer at w by h, reusing it when the size matches. An
// incomplete result zeroes the stored size so the next call allocates again. Leaves client_fbo
// bound; callers rebind the target.
bool GraphicsDevice::Impl::MakeClientBuffer(int32_t w, int32_t h) {
    if (client_fbo && client_w == w && client_h == h) return true;
    if (!client_fbo) {
        glGenFramebuffers(1, &client_fbo);
        glGenRenderbuffers(1, &client_color);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, client_color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB8, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, client_fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, client_color);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    client_w = complete ? w : 0;
    client_h = complete ? h : 0;
    return complete;
}

// With the clear-texture extension, clears the viewport box of the target texture, clipped to the
// texture, writing argb including its alpha. Returns false when it cannot, so Clear falls back to
// glClear, and true for an empty box since nothing is left to clear. Example: viewport (-10, 0,
// 100, 50) on a 64-wide texture clears x 0 to 64.
bool GraphicsDevice::Impl::ClearTarget(uint32_t argb) {
#ifdef __EMSCRIPTEN__
    (void)argb;
    return false;
#else
    if (!clear_texture) return false;
    GLuint texture = bb_color;
    int32_t w = bb_width, h = bb_height;
    if (target != 0) {
        auto it = textures.find(target);
        // A target missing from the map is left to glClear.
        if (it == textures.end()) return false;
        texture = target;
        w = it->second.width;
        h = it->second.height;
    }
    // What glClear would touch: the viewport (the scissor box) inside the texture.
    const int32_t x0 = std::max(vp_x, 0), y0 = std::max(vp_y, 0);
    // Summed in 64 bits so a large viewport cannot overflow.
    const int32_t x1 = int32_t(std::min<int64_t>(int64_t(vp_x) + vp_w, w));
    const int32_t y1 = int32_t(std::min<int64_t>(int64_t(vp_y) + vp_h, h));
    if (x1 <= x0 || y1 <= y0) return true;
    // 0xAARRGGBB as one packed value, whatever the byte order.
    glClearTexSubImage(texture, 0, x0, y0, 0, x1 - x0, y1 - y0, 1, GL_BGRA,
                       GL_UNSIGNED_INT_8_8_8_8_REV, &argb);
    return true;
#endif
}

// 0xFF000000 clears to opaque black and 0x80FF0000 to half-transparent red; the back buffer stores
// no alpha, so there only the colour remains.
void GraphicsDevice::Clear(uint32_t argb) {
    Impl& d = *impl_;
    if (!d.ready) return;
    d.Flush();
    if (d.ClearTarget(argb)) return;
    glClearColor(float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
                 float(argb & 0xFF) / 255.0f, float(argb >> 24) / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Only in 3D mode, the only mode that attaches a depth buffer; scissoring stays on, so only the
// viewport box is cleared.
void GraphicsDevice::ClearZ() {
    Impl& d = *impl_;
    if (!d.ready || !d.mode3d) return;
    d.Flush();
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
}

namespace {

// Reads (x, y, w, h) of the bound read framebuffer, rows top-down.
CBitmap32 ReadRect(int32_t x, int32_t y, int32_t w, int32_t h, bool opaque) {
    // Rows come back in stored order, which is top-down; alignment 4 suits rows of 4-byte pixels,
    // so no padding appears. opaque forces alpha to 0xFF for framebuffers stored without alpha.
    CBitmap32 b(w, h);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(x, y, w, h, gl::kPixelFormat, GL_UNSIGNED_BYTE, b.pixels.data());
    // On ES the RGBA bytes are turned back into 0xAARRGGBB words; on the desktop the BGRA read
    // already yields them.
    gl::SwapRedBlue(b.pixels.data(), b.pixels.size());
    if (opaque)
        for (uint32_t& p : b.pixels) p |= 0xFF000000u;
    return b;
}

// Clamps a rectangle to limit_w by limit_h: a negative corner moves to 0 and the size is cut at
// the far edge, computed in 64 bits. Example: x 600 and w 100 within 640 leave w 40. Returns false
// when nothing remains.
bool Clip(int32_t& x, int32_t& y, int32_t& w, int32_t& h, int32_t limit_w, int32_t limit_h) {
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    w = int32_t(std::min<int64_t>(w, int64_t(limit_w) - x));
    h = int32_t(std::min<int64_t>(h, int64_t(limit_h) - y));
    return w > 0 && h > 0;
}

}  // namespace

// Reads a rectangle of the region from the back buffer whatever the current target, and returns an
// empty bitmap when the rectangle misses the region.
CBitmap32 GraphicsDevice::Capture(int32_t x, int32_t y, int32_t width, int32_t height) {
    Impl& d = *impl_;
    if (!d.ready || !Clip(x, y, width, height, d.region_w, d.region_h)) return {};
    d.Flush();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, d.bb_fbo);
    CBitmap32 b = ReadRect(x, y, width, height, true);
    d.BindTarget();
    return b;
}

// Builds the window as it would be presented in an offscreen framebuffer of client_w by client_h
// and reads it whole; an empty bitmap results when a size is not positive or the buffer cannot be
// made.
CBitmap32 GraphicsDevice::CaptureClient(int32_t client_w, int32_t client_h, int32_t dx, int32_t dy,
                                        int32_t dw, int32_t dh, uint32_t window_color) {
    Impl& d = *impl_;
    if (!d.ready || client_w <= 0 || client_h <= 0) return {};
    d.Flush();
    CBitmap32 b;
    if (d.MakeClientBuffer(client_w, client_h)) {
        // Rows are kept top-down here, like the back buffer's, so no flip.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d.client_fbo);
        d.ComposeClient(client_h, dx, dy, dw, dh, window_color, false);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, d.client_fbo);
        b = ReadRect(0, 0, client_w, client_h, true);
    }
    d.BindTarget();
    return b;
}

// Reads from a render-target texture, clipped to its allocated size, keeping alpha; plain textures
// and unknown handles give an empty bitmap.
CBitmap32 GraphicsDevice::CaptureTexture(DeviceTexture t, int32_t x, int32_t y, int32_t width,
                                         int32_t height) {
    Impl& d = *impl_;
    if (!d.ready) return {};
    auto it = d.textures.find(t);
    if (it == d.textures.end() || !it->second.render_target) return {};
    if (!Clip(x, y, width, height, it->second.width, it->second.height)) return {};
    d.Flush();
    GLuint fbo = d.FboOf(t);
    if (!fbo) return {};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    CBitmap32 b = ReadRect(x, y, width, height, false);
    d.BindTarget();
    return b;
}

// --- render states

void GraphicsDevice::SetBlend(BlendFactor source, BlendFactor dest) {
    Impl& d = *impl_;
    // Unchanged factors on a live device cost nothing; before Init the factors are only stored for
    // ApplyStates.
    if (d.ready && d.blend_src == source && d.blend_dst == dest) return;
    d.blend_src = source;
    d.blend_dst = dest;
    if (!d.ready) return;
    d.Flush();
    glBlendFunc(GlBlend(source), GlBlend(dest));
}

// Blend presets: 1 adds the source weighted by its alpha, 2 also scales the destination by one
// minus the source colour, 3 only darkens the destination by the source colour, and any other
// value is ordinary alpha blending.
void GraphicsDevice::SetBlendMode(int32_t kind) {
    switch (kind) {
        case 1:
            SetBlend(BlendFactor::SrcAlpha, BlendFactor::One);
            break;
        case 2:
            SetBlend(BlendFactor::SrcAlpha, BlendFactor::InvSrcColor);
            break;
        case 3:
            SetBlend(BlendFactor::Zero, BlendFactor::InvSrcColor);
            break;
        default:
            SetBlend(BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha);
            break;
    }
}

// Also decides the filter ComposeClient uses when scaling the region onto the window.
void GraphicsDevice::SetInterpolation(bool on) {
    Impl& d = *impl_;
    d.interpolation = on;
    if (!d.ready) return;
    d.Flush();
    d.UploadSampler();
}

bool GraphicsDevice::Interpolation() const {
    return impl_->interpolation;
}

// Takes effect through Prepare's choice of the MODULATE variant; the flush keeps queued vertices
// on the old setting.
void GraphicsDevice::SetTextureBlending(bool on) {
    Impl& d = *impl_;
    d.texture_blending = on;
    if (!d.ready) return;
    d.Flush();
}

void GraphicsDevice::SetTextureRepeat(bool on) {
    // Taken by each batch when it is drawn.
    impl_->texture_repeat = on;
}

bool GraphicsDevice::TextureRepeat() const {
    return impl_->texture_repeat;
}

void GraphicsDevice::SetDepthTest(bool on) {
    Impl& d = *impl_;
    d.hidden = on;
    if (!d.ready) return;
    d.Flush();
    d.UploadHidden();
}

// Prepare picks the LIGHTING variant from this; nothing else needs sending now.
void GraphicsDevice::SetLighting(bool on) {
    Impl& d = *impl_;
    d.lighting = on;
    if (!d.ready) return;
    d.Flush();
}

void GraphicsDevice::SetShading(bool smooth) {
    Impl& d = *impl_;
    // Flushes only when the value actually changes.
    if (d.ready && d.smooth != smooth) d.Flush();
    d.smooth = smooth;
}

// bgr keeps red in the low byte. The values go up as uniforms, hence Changed(); RANGE_FOG is
// picked only in 3D perspective mode.
void GraphicsDevice::SetFog(bool on, uint32_t bgr, double start, double end) {
    Impl& d = *impl_;
    d.fog = on;
    d.fog_color = bgr;
    d.fog_start = start;
    d.fog_end = end;
    if (!d.ready) return;
    d.Flush();
    d.Changed();
}

void GraphicsDevice::SetCulling(bool on) {
    Impl& d = *impl_;
    d.culling = on;
    if (!d.ready) return;
    d.Flush();
    if (on) {
        // Rows are stored top-down, so a triangle that turns counter-clockwise on the screen
        // is clockwise to the rasteriser: those are the culled ones.
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CCW);
        glCullFace(GL_BACK);
    } else {
        glDisable(GL_CULL_FACE);
    }
}

void GraphicsDevice::SetDepth(double z) {
    // 2D vertices lie in one plane outside 3D mode.
    Impl& d = *impl_;
    // z == z is false only for NaN, which becomes 0; other values are clamped, so 20000 gives
    // 16000. Outside 3D mode depth stays 0.
    d.depth = d.mode3d && z == z ? std::clamp(z, -16000.0, 16000.0) : 0;
}

double GraphicsDevice::Depth() const {
    return impl_->depth;
}

// Turning 3D on adds the depth buffer if missing and enables depth testing when hidden is on;
// turning it off disables depth testing and resets depth to 0.
void GraphicsDevice::Set3DMode(bool on, bool perspective) {
    Impl& d = *impl_;
    d.mode3d = on;
    d.perspective = perspective;
    if (!on) d.depth = 0;
    if (!d.ready) return;
    d.Flush();
    if (on) d.MakeDepthBuffer();
    d.UploadHidden();
    d.Changed();
}

bool GraphicsDevice::Is3DMode() const {
    return impl_->mode3d;
}

bool GraphicsDevice::Perspective() const {
    return impl_->perspective;
}

void GraphicsDevice::SetVSync(bool on) {
    Impl& d = *impl_;
    d.vsync = on;
    if (!d.ready) return;
    // No flush here, so Use makes the context current before the swap interval is set.
    d.Use();
    d.surface.SetSwapInterval(on);
}

bool GraphicsDevice::VSync() const {
    return impl_->vsync;
}

// Indexes outside 0 to kMaxLights - 1 are ignored; the light is stored even before Init.
void GraphicsDevice::SetLight(int index, const DeviceLight& light) {
    Impl& d = *impl_;
    if (index < 0 || index >= gl::kMaxLights) return;
    d.lights[index] = light;
    if (!d.ready) return;
    d.Flush();
    d.Changed();
}

void GraphicsDevice::EnableLight(int index, bool on) {
    Impl& d = *impl_;
    if (index < 0 || index >= gl::kMaxLights) return;
    d.light_on[index] = on;
    if (!d.ready) return;
    d.Flush();
    d.Changed();
}

// 0xAARRGGBB with red in bits 16-23; the alpha byte is never uploaded.
void GraphicsDevice::SetAmbient(uint32_t argb) {
    Impl& d = *impl_;
    d.ambient = argb;
    if (!d.ready) return;
    d.Flush();
    d.Changed();
}

// Re-sends every remembered state through the setters, so states set before Init or kept across
// Reset take effect. Blending is always on; glBlendFunc is called directly because SetBlend
// returns early on unchanged factors. Resetting sampler_repeat makes the next textured draw set
// the wrap mode again.
void GraphicsDevice::ApplyStates() {
    Impl& d = *impl_;
    if (!d.ready) return;
    d.Flush();
    glEnable(GL_BLEND);
    SetCulling(d.culling);
    glBlendFunc(GlBlend(d.blend_src), GlBlend(d.blend_dst));
    SetLighting(d.lighting);
    SetShading(d.smooth);
    SetDepthTest(d.hidden);
    SetFog(d.fog, d.fog_color, d.fog_start, d.fog_end);
    SetInterpolation(d.interpolation);
    SetTextureBlending(d.texture_blending);
    d.UploadSampler();
    d.sampler_repeat = -1;
    d.Changed();
    d.Changed();
}

// --- drawing

void GraphicsDevice::SelectTexture(DeviceTexture texture) {
    // No flush: the texture is part of each batch's key in Reserve, and Plain batches ignore it.
    impl_->selected = texture;
}

// Each overload picks the vertex format; drawing before Init or after Release does nothing.
void GraphicsDevice::Draw(Primitive kind, std::span<const PlainVertex> vertices) {
    impl_->Append(Format::Plain, kind, vertices);
}

void GraphicsDevice::Draw(Primitive kind, std::span<const TexVertex> vertices) {
    impl_->Append(Format::Tex, kind, vertices);
}

void GraphicsDevice::Draw(Primitive kind, std::span<const LitVertex> vertices) {
    impl_->Append(Format::Lit, kind, vertices);
}

void GraphicsDevice::Flush() {
    if (impl_->ready) impl_->Flush();
}

// Copies the vertices into a static GL buffer for repeated drawing and returns its name as the
// handle, or 0 when not ready, when empty, or when GL reports an error.
DeviceBuffer GraphicsDevice::CreateBuffer(std::span<const LitVertex> vertices) {
    Impl& d = *impl_;
    if (!d.ready || vertices.empty()) return 0;
    d.Flush();
    // Drains earlier errors so the check below sees only this upload's.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint b = 0;
    glGenBuffers(1, &b);
    glBindBuffer(GL_ARRAY_BUFFER, b);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size_bytes()), vertices.data(),
                 GL_STATIC_DRAW);
    // Rebinds the streaming buffer that Flush writes into.
    glBindBuffer(GL_ARRAY_BUFFER, d.vbo);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteBuffers(1, &b);
        return 0;
    }
    d.buffers[b] = vertices.size();
    return b;
}

void GraphicsDevice::FreeBuffer(DeviceBuffer b) {
    Impl& d = *impl_;
    if (!d.ready) return;
    auto it = d.buffers.find(b);
    if (it == d.buffers.end()) return;
    d.Flush();
    GLuint name = b;
    glDeleteBuffers(1, &name);
    d.buffers.erase(it);
}

// Draws count vertices from first in a kept buffer, outside any batch, with the current states and
// selected texture; vertices are drawn as stored, only the mode comes from list_kind. The range
// test cannot overflow: a 300-vertex buffer with first 290 rejects count 20.
void GraphicsDevice::DrawBuffer(DeviceBuffer b, Primitive list_kind, size_t first, size_t count) {
    Impl& d = *impl_;
    if (!d.ready || count == 0) return;
    auto it = d.buffers.find(b);
    if (it == d.buffers.end() || first > it->second || count > it->second - first) return;
    d.Flush();
    glBindBuffer(GL_ARRAY_BUFFER, b);
    // The attributes now read buffer b from offset 0; the next Flush points them back at vbo.
    d.SetAttributes(Format::Lit, 0);
    // Repeat follows the current setting, as it would for a batch.
    if (d.Prepare(Format::Lit, d.selected, d.selected != 0 && d.texture_repeat)) {
        glDrawArrays(GlMode(ModeOf(list_kind)), GLint(first), GLsizei(count));
        ++d.draw_calls;
    }
    glBindBuffer(GL_ARRAY_BUFFER, d.vbo);
}

uint64_t GraphicsDevice::DriverDrawCalls() const {
    return impl_->draw_calls;
}

// --- textures

DeviceTexture GraphicsDevice::CreateTexture(int32_t width, int32_t height, bool render_target,
                                            int32_t& texture_width, int32_t& texture_height) {
    // Sizes are rounded up to powers of two (100 by 30 allocates 128 by 32, reported through
    // texture_width and texture_height); a size past GL_MAX_TEXTURE_SIZE or any GL error gives 0.
    Impl& d = *impl_;
    if (!d.ready || width <= 0 || height <= 0) return 0;
    d.Flush();
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    const int32_t tw = NextPow2(width), th = NextPow2(height);
    if (tw > max_size || th > max_size) return 0;
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tw, th, 0, gl::kPixelFormat, GL_UNSIGNED_BYTE,
                 nullptr);
    // A single mip level, so the texture is complete without mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &t);
        return 0;
    }
    // Start transparent black rather than with whatever the memory held.
    GLuint fbo = 0;
    // A temporary framebuffer clears the new texture and is deleted right after; render targets
    // get their lasting framebuffer from FboOf.
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t, 0);
    const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (ok) {
        // Scissor off so the whole texture is cleared, not only the viewport box.
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
    }
    glDeleteFramebuffers(1, &fbo);
    d.BindTarget();
    if (!ok || glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &t);
        return 0;
    }
    d.textures[t] = TexInfo{tw, th, render_target, 0};
    texture_width = tw;
    texture_height = th;
    return t;
}

// Writes width by height 0xAARRGGBB pixels, rows packed tightly, at the texture's top-left corner;
// a size beyond the allocation, a null pointer or an unknown texture returns false.
bool GraphicsDevice::LoadTexture(DeviceTexture t, int32_t width, int32_t height,
                                 const uint32_t* pixels) {
    Impl& d = *impl_;
    if (!d.ready || !pixels) return false;
    auto it = d.textures.find(t);
    if (it == d.textures.end()) return false;
    if (width <= 0 || height <= 0 || width > it->second.width || height > it->second.height)
        return false;
    d.Flush();
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (gl::kEs) {
        // ES swaps in the reusable swapped buffer, so the caller's pixels are left unchanged.
        d.swapped.assign(pixels, pixels + size_t(width) * size_t(height));
        gl::SwapRedBlue(d.swapped.data(), d.swapped.size());
        pixels = d.swapped.data();
    }
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, gl::kPixelFormat, GL_UNSIGNED_BYTE,
                    pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

// Unknown handles are ignored. A texture being drawn with is deselected, and when it is the target
// the back buffer becomes the target again.
void GraphicsDevice::FreeTexture(DeviceTexture t) {
    Impl& d = *impl_;
    if (!d.ready) return;
    auto it = d.textures.find(t);
    if (it == d.textures.end()) return;
    d.Flush();
    if (d.selected == t) d.selected = 0;
    if (d.target == t) {
        d.target = 0;
        d.BindTarget();
    }
    if (it->second.fbo) glDeleteFramebuffers(1, &it->second.fbo);
    GLuint name = t;
    glDeleteTextures(1, &name);
    d.textures.erase(it);
}

// 0 selects the back buffer; only render-target textures can be selected, and false leaves the
// target as it was.
bool GraphicsDevice::SetRenderTarget(DeviceTexture t) {
    Impl& d = *impl_;
    if (!d.ready) return false;
    d.Flush();
    GLuint fbo = d.FboOf(t);
    if (!fbo) return false;
    d.target = t;
    d.BindTarget();
    return true;
}

DeviceTexture GraphicsDevice::RenderTarget() const {
    return impl_->target;
}

// Copies a rectangle between two targets (0 is the back buffer) at the same size, without clipping
// or filtering; plain textures and unknown handles end the call. Scissor is off because the
// scissor test would otherwise limit the blit to the viewport.
void GraphicsDevice::CopyRect(DeviceTexture dest, int32_t dx, int32_t dy, DeviceTexture src,
                              int32_t sx, int32_t sy, int32_t width, int32_t height) {
    Impl& d = *impl_;
    if (!d.ready || width <= 0 || height <= 0) return;
    d.Flush();
    GLuint from = d.FboOf(src), to = d.FboOf(dest);
    if (!from || !to) return;
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    glBlitFramebuffer(sx, sy, sx + width, sy + height, dx, dy, dx + width, dy + height,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glEnable(GL_SCISSOR_TEST);
    d.BindTarget();
}

// --- window and display

int32_t GraphicsDevice::ScreenWidth() const {
    // Falls back to the back buffer size when no desktop mode is reported.
    gl::DisplayMode m;
    return impl_->surface.DesktopMode(m) ? m.width : impl_->bb_width;
}

int32_t GraphicsDevice::ScreenHeight() const {
    gl::DisplayMode m;
    return impl_->surface.DesktopMode(m) ? m.height : impl_->bb_height;
}

int32_t GraphicsDevice::DisplayDepth() const {
    gl::DisplayMode m;
    // 32 when no mode is reported, a depth Init accepts.
    return impl_->surface.DesktopMode(m) ? m.depth : 32;
}

int32_t GraphicsDevice::DisplayFrequency() const {
    gl::DisplayMode m;
    // 60 when no mode is reported or its frequency is 0 or less.
    return impl_->surface.DesktopMode(m) && m.frequency > 0 ? m.frequency : 60;
}

bool GraphicsDevice::TestDisplayMode(int32_t width, int32_t height, int32_t frequency,
                                     int32_t depth) const {
    // Any value of 0 or less stands for the current one; false when the surface reports no desktop
    // mode.
    gl::DisplayMode m;
    if (!impl_->surface.DesktopMode(m)) return false;
    if (width <= 0) width = ScreenWidth();
    if (height <= 0) height = ScreenHeight();
    if (frequency <= 0) frequency = DisplayFrequency();
    if (depth <= 0) depth = DisplayDepth();
    return impl_->surface.OffersMode({width, height, depth, frequency});
}

int32_t GraphicsDevice::ClientWidth() const {
    // w and h start at 0, so a surface that reports no size yields 0.
    int w = 0, h = 0;
    impl_->surface.ClientSize(w, h);
    return w;
}

int32_t GraphicsDevice::ClientHeight() const {
    int w = 0, h = 0;
    impl_->surface.ClientSize(w, h);
    return h;
}

}  // namespace tb
