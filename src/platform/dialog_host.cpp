#include "platform/dialog_host.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_internal.h>  // SetNextWindowScroll

#include <algorithm>
#include <array>
#include <cctype>
#include <cfloat>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <vector>

#include "graphics/font_raster.h"
#include "image/bitmap32.h"
#include "platform/sdl_input.h"
#include "system/stop_signals.h"

namespace tb {

namespace {

// Text areas (the error window's memo) use the monospace family at this size.
constexpr float kMonospaceSize = 13.0f;
// Every widget's own text (buttons, lists, input boxes, labels) in the sans-serif family.
constexpr float kWidgetSize = 15.0f;

// The caption bar of a bordered dialog drawn inside the game window.
constexpr float kCaptionBar = 22.0f;
constexpr ImU32 kCaptionColor = IM_COL32(0, 84, 153, 255);

// Context attributes the host changes for its own context; restored afterwards so that a
// later game window context is made with the attributes its owner asked for.
constexpr SDL_GLattr kSavedAttributes[] = {
    SDL_GL_CONTEXT_MAJOR_VERSION, SDL_GL_CONTEXT_MINOR_VERSION, SDL_GL_CONTEXT_PROFILE_MASK,
    SDL_GL_CONTEXT_FLAGS,         SDL_GL_DOUBLEBUFFER,
};

struct SavedAttributes {
    int values[std::size(kSavedAttributes)] = {};
    SavedAttributes() {
        for (size_t i = 0; i < std::size(kSavedAttributes); ++i)
            SDL_GL_GetAttribute(kSavedAttributes[i], &values[i]);
    }
    ~SavedAttributes() {
        for (size_t i = 0; i < std::size(kSavedAttributes); ++i)
            SDL_GL_SetAttribute(kSavedAttributes[i], values[i]);
    }
};

// The GL and ImGui contexts of whoever called us, current again when the dialog is over.
struct ContextGuard {
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    SDL_GLContext gl = SDL_GL_GetCurrentContext();
    ImGuiContext* imgui = ImGui::GetCurrentContext();
    ~ContextGuard() {
        if (window && gl) SDL_GL_MakeCurrent(window, gl);
        ImGui::SetCurrentContext(imgui);
    }
};

struct Texture {
    GLuint id = 0;
    int version = 0;
    int w = 0, h = 0;
};

// The families of the dialogs' fonts as fontconfig names them: [sans, serif, mono], each in
// the styles [regular, bold, italic, bold italic], rasterised at one size and scaled when
// drawn. The files named after them are the fallback where fontconfig finds nothing.
constexpr const char* kFamilies[3] = {"Liberation Sans", "Liberation Serif", "Liberation Mono"};
constexpr const char* kFaceFiles[3][4] = {
    {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf", "LiberationSans-Italic.ttf",
     "LiberationSans-BoldItalic.ttf"},
    {"LiberationSerif-Regular.ttf", "LiberationSerif-Bold.ttf", "LiberationSerif-Italic.ttf",
     "LiberationSerif-BoldItalic.ttf"},
    {"LiberationMono-Regular.ttf", "LiberationMono-Bold.ttf", "LiberationMono-Italic.ttf",
     "LiberationMono-BoldItalic.ttf"},
};
constexpr const char* kFaceFolder = "/usr/share/fonts/truetype/liberation/";
constexpr float kFacePixels = 24.0f;
// Latin-1, Latin Extended-A/B, general punctuation, the euro and trade mark signs.
constexpr ImWchar kFaceRanges[] = {0x0020, 0x024F, 0x2000, 0x206F, 0x20AC,
                                   0x20AC, 0x2122, 0x2122, 0};

struct FaceFile {
    std::string path;
    int index = 0;
};

// The file of a family (0 sans, 1 serif, 2 mono) in a style (bit 0 bold, bit 1 italic).
FaceFile FindFace(int family, int style) {
    FaceFile face;
    const bool bold = style & 1, italic = style & 2;
    if (FindFontFile(kFamilies[family], bold, italic, face.path, face.index)) {
        // fontconfig answers with its best substitute; only TrueType and OpenType files load.
        const std::string ext = std::filesystem::path(face.path).extension().string();
        if (ext == ".ttf" || ext == ".otf" || ext == ".ttc" || ext == ".TTF" || ext == ".OTF")
            return face;
    }
    face.path = std::string(kFaceFolder) + kFaceFiles[family][style];
    face.index = 0;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(face.path, ec)) face.path.clear();
    return face;
}

ImFont* AddFace(ImGuiIO& io, const FaceFile& face, float pixels) {
    ImFontConfig config;
    config.FontNo = face.index;
    config.OversampleH = 2;
    return io.Fonts->AddFontFromFileTTF(face.path.c_str(), pixels, &config, kFaceRanges);
}

// The state the widget helpers need from the running frame.
struct FrameState {
    ImFont* faces[3][4] = {};
    ImFont* monospace = nullptr;
    int scroll_frames = 0;  // frames left in which a ReadOnlyText scrolls to its end
    std::map<const void*, Texture> textures;
};
// Set (in the ImGui context's user data) only while a dialog's frame function runs.
FrameState* CurrentFrame() {
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    return ctx ? static_cast<FrameState*>(ImGui::GetIO().UserData) : nullptr;
}

}  // namespace

// An ImGui context with the dialogs' fonts and back ends, on one window's GL context.
struct DialogHost::Surface {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    ImGuiContext* imgui = nullptr;
    bool sdl_backend = false;
    bool gl_backend = false;
    FrameState frame;

    // With `c` current on `w`.
    bool Init(SDL_Window* w, SDL_GLContext c) {
        window = w;
        gl = c;
        imgui = ImGui::CreateContext();
        ImGui::SetCurrentContext(imgui);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;  // dialogs have fixed layouts; nothing to remember
        io.LogFilename = nullptr;
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
        // The first font added is the widgets' font: the sans-serif face, so that no widget
        // falls back to ImGui's own coarse bitmap font (kept only where no face is found).
        FaceFile widget = FindFace(0, 0);
        if (!widget.path.empty()) AddFace(io, widget, kWidgetSize);
        if (io.Fonts->Fonts.empty()) io.Fonts->AddFontDefault();
        FaceFile mono = FindFace(2, 0);
        if (!mono.path.empty()) frame.monospace = AddFace(io, mono, kMonospaceSize);
        for (int f = 0; f < 3; ++f)
            for (int st = 0; st < 4; ++st) {
                FaceFile face = FindFace(f, st);
                if (!face.path.empty()) frame.faces[f][st] = AddFace(io, face, kFacePixels);
            }
        io.Fonts->Build();
        ImGui::StyleColorsLight();
        ImGuiStyle& style = ImGui::GetStyle();
        style.WindowRounding = 0.0f;
        style.WindowBorderSize = 0.0f;
        style.FrameBorderSize = 1.0f;
        sdl_backend = ImGui_ImplSDL2_InitForOpenGL(window, gl);
        if (!sdl_backend) return false;
        gl_backend = ImGui_ImplOpenGL3_Init("#version 150");
        return gl_backend;
    }

    // With the surface's GL context current (or a context in which its names mean nothing).
    void Shutdown() {
        if (!imgui) return;
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(imgui);
        for (auto& [key, t] : frame.textures) glDeleteTextures(1, &t.id);
        frame.textures.clear();
        if (gl_backend) ImGui_ImplOpenGL3_Shutdown();
        if (sdl_backend) ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext(imgui);
        ImGui::SetCurrentContext(previous == imgui ? nullptr : previous);
        imgui = nullptr;
        sdl_backend = gl_backend = false;
    }

    void Begin() {
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        // The pointer as the window's own motion events leave it. The back end asks for the
        // global position, which SDL caches until a raw device event comes: a pointer moved
        // any other way (warped, a remote desktop, an input injector) left the dialog
        // without hover and clicks.
        if (SDL_GetMouseFocus() == window) {
            int mx = 0, my = 0;
            SDL_GetMouseState(&mx, &my);
            ImGui::GetIO().MousePos = ImVec2(float(mx), float(my));
        }
        ImGui::NewFrame();
    }
    int Call(const std::function<int()>& draw) {
        ImGui::GetIO().UserData = &frame;
        int r = draw();
        ImGui::GetIO().UserData = nullptr;
        if (frame.scroll_frames > 0) --frame.scroll_frames;
        return r;
    }
    void End() {
        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    }

    // A frame of a dialog that fills the whole window, then the swap.
    void DrawWhole(const std::function<int()>& draw, int& result) {
        Begin();
        const ImGuiIO& io = ImGui::GetIO();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin("##dialog", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
        ImGui::PopStyleVar();
        int r = Call(draw);
        ImGui::End();
        End();
        SDL_GL_SwapWindow(window);
        if (r >= 0 && result < 0) result = r;
    }

    // A frame of a dialog drawn as a panel over the game window's picture: its client area at
    // (x, y) of the game's client area (negative: centred), under a caption bar when it has
    // a border. The caller swaps.
    void DrawPanel(const DialogSpec& spec, const std::function<int()>& draw, int& result) {
        Begin();
        const ImGuiIO& io = ImGui::GetIO();
        const float edge = spec.border ? 1.0f : 0.0f;
        const float bar = spec.border ? kCaptionBar : 0.0f;
        const ImVec2 client(float(std::max(spec.client_width, 1)),
                            float(std::max(spec.client_height, 1)));
        const ImVec2 outer(client.x + 2 * edge, client.y + bar + 2 * edge);
        ImVec2 at(spec.x >= 0 ? float(spec.x) - edge : std::floor((io.DisplaySize.x - outer.x) / 2),
                  spec.y >= 0 ? float(spec.y) - bar - edge
                              : std::floor((io.DisplaySize.y - outer.y) / 2));
        ImGui::GetStyle().Alpha = float(std::clamp(spec.alpha, 0, 255)) / 255.0f;
        ImGui::SetNextWindowPos(at);
        ImGui::SetNextWindowSize(outer);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin("##panel", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                         (spec.see_through ? ImGuiWindowFlags_NoBackground : 0));
        if (spec.border) {
            ImDrawList* list = ImGui::GetWindowDrawList();
            const ImU32 bar_color =
                ImGui::GetColorU32(ImGui::ColorConvertU32ToFloat4(kCaptionColor));
            list->AddRectFilled(at, ImVec2(at.x + outer.x, at.y + bar + edge), bar_color);
            list->AddRect(at, ImVec2(at.x + outer.x, at.y + outer.y), bar_color);
            ImFont* f = frame.faces[0][1] ? frame.faces[0][1] : ImGui::GetFont();
            list->AddText(f, 15.0f, ImVec2(at.x + 8, at.y + (bar - 15.0f) / 2 + edge),
                          IM_COL32(255, 255, 255, 255), spec.caption.c_str());
        }
        ImGui::SetCursorPos(ImVec2(edge, edge + bar));
        ImGui::BeginChild("##dialog", client, false,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
        int r = Call(draw);
        ImGui::EndChild();
        ImGui::End();
        ImGui::PopStyleVar();
        End();
        ImGui::GetStyle().Alpha = 1.0f;
        if (r >= 0 && result < 0) result = r;
    }
};

struct DialogHost::State {
    bool video = false;
    Surface own;  // on the host's own window and GL context

    ~State() {
        if (own.imgui) {
            if (own.gl && own.window) SDL_GL_MakeCurrent(own.window, own.gl);
            own.Shutdown();
        }
        if (own.gl) SDL_GL_DeleteContext(own.gl);
        if (own.window) SDL_DestroyWindow(own.window);
        if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool Create() {
        video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (!video) return false;
        SDL_Window* window = nullptr;
        SDL_GLContext gl = nullptr;
        {
            SavedAttributes saved;
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
            SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
            window = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 100, 100,
                                      SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
            own.window = window;
            if (!window) return false;
            gl = SDL_GL_CreateContext(window);
            own.gl = gl;
            if (!gl) return false;
        }
        SDL_GL_SetSwapInterval(1);
        return own.Init(window, gl);
    }

    // The offscreen driver keeps a window's GL surface at the size it was made with (while
    // reporting the new size); there a new window of the right size takes over the context.
    bool Resize(int w, int h) {
        w = std::max(w, 1);
        h = std::max(h, 1);
        int cw = 0, ch = 0;
        SDL_GetWindowSize(own.window, &cw, &ch);
        if (cw == w && ch == h) return true;
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!driver || std::string_view(driver) != "offscreen") {
            SDL_SetWindowSize(own.window, w, h);
            return true;
        }
        SDL_Window* replacement = nullptr;
        {
            SavedAttributes saved;
            SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
            replacement = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                           SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        }
        if (!replacement) return false;
        if (SDL_GL_MakeCurrent(replacement, own.gl) != 0) {
            SDL_GL_MakeCurrent(own.window, own.gl);
            SDL_DestroyWindow(replacement);
            return false;
        }
        ImGui_ImplSDL2_Shutdown();
        SDL_DestroyWindow(own.window);
        own.window = replacement;
        own.sdl_backend = ImGui_ImplSDL2_InitForOpenGL(own.window, own.gl);
        return own.sdl_backend;
    }

    // Puts the own window up for a dialog, modal for `parent` (the game window) when given.
    bool Show(const DialogSpec& dialog, SDL_Window* parent) {
        SDL_GL_MakeCurrent(own.window, own.gl);
        ImGui::SetCurrentContext(own.imgui);
        if (!Resize(dialog.client_width, dialog.client_height)) return false;
        SDL_SetWindowTitle(own.window, dialog.caption.c_str());
        SDL_SetWindowBordered(own.window,
                              dialog.border && !dialog.fullscreen ? SDL_TRUE : SDL_FALSE);
        SDL_SetWindowPosition(own.window, dialog.x >= 0 ? dialog.x : int(SDL_WINDOWPOS_CENTERED),
                              dialog.y >= 0 ? dialog.y : int(SDL_WINDOWPOS_CENTERED));
        SDL_SetWindowOpacity(own.window, float(std::clamp(dialog.alpha, 0, 255)) / 255.0f);
        // A modal dialog stays above the game, like the forms it stands for; a modeless one
        // (the game information while the game runs on) is an ordinary window.
        SDL_SetWindowAlwaysOnTop(own.window, parent ? SDL_TRUE : SDL_FALSE);
        if (parent) SDL_SetWindowModalFor(own.window, parent);
        SDL_ShowWindow(own.window);
        SDL_RaiseWindow(own.window);
        return true;
    }
};

// The modeless dialog of the own window, and the events that came for it since its last
// frame.
struct ModelessDialog {
    DialogSpec spec;
    std::function<int()> frame;
    std::function<void()> closed;
    std::deque<SDL_Event> events;
};

DialogHost::DialogHost() = default;

DialogHost::~DialogHost() {
    CloseModeless();
    DropGameSurface();
}

bool DialogHost::Available() {
    if (!tried_) {
        tried_ = true;
        ContextGuard guard;
        auto state = std::make_unique<State>();
        if (state->Create()) state_ = std::move(state);
    }
    return state_ != nullptr;
}

void DialogHost::SetGameTarget(GameTarget target) {
    target_ = std::move(target);
}

bool DialogHost::GameWindowShown() {
    if (!target_.window || !target_.context || !target_.repaint) return false;
    auto* window = static_cast<SDL_Window*>(target_.window());
    return window && target_.context() && (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) != 0;
}

void DialogHost::DropGameSurface() {
    if (!game_) return;
    ContextGuard guard;
    SDL_GL_MakeCurrent(game_->window, game_->gl);
    game_->Shutdown();
    game_.reset();
}

void DialogHost::SetTestFrames(int frames, CBitmap32* capture) {
    test_frames_ = frames;
    test_capture_ = capture;
}

bool DialogHost::PostKey(const char* key_name, const char* text) {
    if (!GameWindowShown()) return false;
    const uint32_t id = SDL_GetWindowID(static_cast<SDL_Window*>(target_.window()));
    const SDL_Scancode code = SDL_GetScancodeFromName(key_name);
    if (code == SDL_SCANCODE_UNKNOWN) return false;
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    auto key = [&](bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = id;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = code;
        e.key.keysym.sym = SDL_GetKeyFromScancode(code);
        SDL_PushEvent(&e);
    };
    key(true);
    if (text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = id;
        SDL_strlcpy(e.text.text, text, sizeof(e.text.text));
        SDL_PushEvent(&e);
    }
    key(false);
    return true;
}

int DialogHost::RunModal(const DialogSpec& dialog, const std::function<int()>& frame) {
    if (!dialog.in_game || !GameWindowShown()) return RunOwn(dialog, frame);
    auto* game = static_cast<SDL_Window*>(target_.window());
    int gw = 0, gh = 0;
    SDL_GetWindowSize(game, &gw, &gh);
    // The panel inside the game window: the client area under a caption bar and in a frame.
    const int edge = dialog.border ? 1 : 0;
    const int bar = dialog.border ? int(kCaptionBar) : 0;
    const int outer_w = dialog.client_width + 2 * edge;
    const int outer_h = dialog.client_height + bar + 2 * edge;
    const int left = dialog.x >= 0 ? dialog.x - edge : (gw - outer_w) / 2;
    const int top = dialog.y >= 0 ? dialog.y - bar - edge : (gh - outer_h) / 2;
    const bool fits = left >= 0 && top >= 0 && left + outer_w <= gw && top + outer_h <= gh;
    if (fits) {
        int r = RunInGame(dialog, frame);
        if (r != kDialogOpen) return r;
    }
    // Too big for the game window: a window of its own, never clipped. A framed dialog is
    // centred on the screen; a pop-up keeps its place, now in screen coordinates, moved
    // onto the screen where it would stick out.
    DialogSpec own = dialog;
    own.in_game = false;
    own.see_through = false;
    if (dialog.border) {
        own.x = own.y = -1;
    } else {
        int wx = 0, wy = 0, sw = 0, sh = 0;
        SDL_GetWindowPosition(game, &wx, &wy);
        if (!ScreenSize(sw, sh)) sw = sh = 1 << 20;
        if (own.x >= 0) own.x = std::max(0, std::min(wx + own.x, sw - own.client_width));
        if (own.y >= 0) own.y = std::max(0, std::min(wy + own.y, sh - own.client_height));
    }
    return RunOwn(own, frame);
}

namespace {

bool IsPress(const SDL_Event& e) {
    return e.type == SDL_KEYDOWN || e.type == SDL_MOUSEBUTTONDOWN;
}

// A dialog's keyboard starts fresh. Its ImGui context outlives the dialog, and the release of
// the key that closed the previous one (or of any key the game holds) goes to the game: left
// alone, ImGui would still see that key down, repeat it (a held Enter keeps deactivating the
// input box) and never see it pressed again. Keys already down when the dialog opens count as
// up, and their repeats and releases are kept from it.
class FreshKeyboard {
  public:
    FreshKeyboard() {
        int n = 0;
        const Uint8* state = SDL_GetKeyboardState(&n);
        for (int i = 0; i < std::min(n, int(SDL_NUM_SCANCODES)); ++i) held_[size_t(i)] = state[i];
        ImGuiIO& io = ImGui::GetIO();
        std::fill(std::begin(io.KeysDown), std::end(io.KeysDown), false);
        std::fill(std::begin(io.MouseDown), std::end(io.MouseDown), false);
        io.KeyCtrl = io.KeyShift = io.KeyAlt = io.KeySuper = false;
        io.ClearInputCharacters();
        // The previous dialog's widget (the same id in every input box) must not stay active
        // with its old text.
        ImGui::ClearActiveID();
    }
    // True for the repeats and the release of a key that was down before the dialog opened.
    // A fresh press of it counts (SDL's key state can miss a release that came while none of
    // its windows had the focus).
    bool Drop(const SDL_Event& e) {
        if (e.type != SDL_KEYDOWN && e.type != SDL_KEYUP) return false;
        const size_t code = size_t(e.key.keysym.scancode);
        if (code >= held_.size() || !held_[code]) return false;
        if (e.type == SDL_KEYDOWN && !e.key.repeat) {
            held_[code] = false;
            return false;
        }
        if (e.type == SDL_KEYUP) held_[code] = false;
        return true;
    }
    // The back end reads the modifiers from SDL; one held from before does not count.
    void FixModifiers() const {
        ImGuiIO& io = ImGui::GetIO();
        if (held_[SDL_SCANCODE_LCTRL] || held_[SDL_SCANCODE_RCTRL])
            io.KeyCtrl =
                SDL_GetKeyboardState(
                    nullptr)[held_[SDL_SCANCODE_LCTRL] ? SDL_SCANCODE_RCTRL : SDL_SCANCODE_LCTRL] !=
                0;
        if (held_[SDL_SCANCODE_LSHIFT] || held_[SDL_SCANCODE_RSHIFT])
            io.KeyShift = SDL_GetKeyboardState(
                              nullptr)[held_[SDL_SCANCODE_LSHIFT] ? SDL_SCANCODE_RSHIFT
                                                                  : SDL_SCANCODE_LSHIFT] != 0;
        if (held_[SDL_SCANCODE_LALT] || held_[SDL_SCANCODE_RALT])
            io.KeyAlt =
                SDL_GetKeyboardState(
                    nullptr)[held_[SDL_SCANCODE_LALT] ? SDL_SCANCODE_RALT : SDL_SCANCODE_LALT] != 0;
    }

  private:
    std::array<bool, SDL_NUM_SCANCODES> held_{};
};
bool IsRelease(const SDL_Event& e) {
    return e.type == SDL_KEYUP || e.type == SDL_MOUSEBUTTONUP;
}

// Reads the bound framebuffer (the window's) as top-down 0xAARRGGBB pixels.
void ReadWindow(SDL_Window* window, CBitmap32& out) {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    if (w < 1 || h < 1) return;
    CBitmap32 b(w, h);
    std::vector<uint32_t> rows(size_t(w) * size_t(h));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.At(x, y) = rows[size_t(h - 1 - y) * size_t(w) + size_t(x)] | 0xFF000000u;
    out = std::move(b);
}

}  // namespace

bool DialogHost::EnsureGameSurface() {
    if (!GameWindowShown()) return false;
    auto* window = static_cast<SDL_Window*>(target_.window());
    auto* gl = static_cast<SDL_GLContext>(target_.context());
    ContextGuard guard;
    if (game_ && (game_->window != window || game_->gl != gl)) {
        // The game made a new window and context without telling: the old names are gone
        // with the old context, so they are deleted in a context of nothing.
        SDL_GLContext scratch = SDL_GL_CreateContext(window);
        if (scratch) {
            game_->Shutdown();
            SDL_GL_DeleteContext(scratch);
        }
        game_.reset();
    }
    if (!game_) {
        SDL_GL_MakeCurrent(window, gl);
        auto surface = std::make_unique<Surface>();
        if (!surface->Init(window, gl)) {
            surface->Shutdown();
            return false;
        }
        game_ = std::move(surface);
    }
    return true;
}

DialogHost::ModalEnd DialogHost::ModalLoop(const DialogSpec& dialog, Surface& s, bool in_game,
                                           const std::function<int()>& frame) {
    const uint32_t id = SDL_GetWindowID(s.window);
    ModalEnd end;
    int& result = end.result;
    bool closed_ourselves = false;
    bool quit_seen = false;
    // ImGui settles a layout over a couple of frames; a few frames after each input keep
    // clicks, focus and scrolling responsive, then the loop sleeps in the event wait.
    int busy_frames = 3;
    int frames = 0;
    // A release that comes in the same batch as a press waits for the next frame: ImGui sees
    // only the state at each frame, and would miss a press that is already over.
    bool carried = false;
    FreshKeyboard keyboard;
    SDL_Event e;
    while (result < 0) {
        int wait = busy_frames > 0 ? 1 : dialog.continuous ? 10 : 100;
        if (test_frames_ > 0) wait = 0;
        bool have = carried || SDL_WaitEventTimeout(&e, wait) != 0;
        carried = false;
        bool pressed = false;
        while (have) {
            const uint32_t owner = SdlEventWindow(e);
            if (in_game && owner != 0 && owner != id) {
                // Inside the game window: the modeless window's events go to it, others are
                // dropped. The own window is modal and takes every event.
                HandleForeignEvent(&e);
                ImGui::SetCurrentContext(s.imgui);
            } else if (!keyboard.Drop(e)) {
                if (IsPress(e)) pressed = true;
                if (pressed && IsRelease(e)) {
                    carried = true;
                    break;
                }
                busy_frames = 3;
                if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE &&
                    (in_game || e.window.windowID == id)) {
                    // The close box closes the dialog; in the game window, the game's own
                    // close request does too, and not the game.
                    closed_ourselves = true;
                    result = dialog.close_result;
                } else if (e.type == SDL_WINDOWEVENT && in_game) {
                    if (target_.window_event) target_.window_event(&e);
                } else if (e.type == SDL_QUIT) {
                    quit_seen = true;
                    result = dialog.close_result;
                }
                ImGui_ImplSDL2_ProcessEvent(&e);
                keyboard.FixModifiers();
            }
            have = SDL_PollEvent(&e) != 0;
        }
        if (StopSignal() != 0) result = dialog.close_result;  // stopped from outside: as Esc
        if (result >= 0) break;
        if (in_game) {
            bool drawn = target_.repaint([&] {
                ImGui::SetCurrentContext(s.imgui);
                s.DrawPanel(dialog, frame, result);
                if (test_capture_) ReadWindow(s.window, *test_capture_);
            });
            if (!drawn) {
                end.lost = true;
                if (result < 0) result = dialog.close_result;
                return end;
            }
        } else {
            s.DrawWhole(frame, result);
        }
        if (busy_frames > 0) --busy_frames;
        if (test_frames_ > 0 && ++frames >= test_frames_ && result < 0)
            result = dialog.close_result;
    }
    // A quit request that did not come from closing this dialog (SDL sends one when the last
    // visible window closes) belongs to the game loop, which must still see it.
    end.pass_quit = quit_seen && !closed_ourselves;
    return end;
}

namespace {

void PushQuit() {
    SDL_Event q{};
    q.type = SDL_QUIT;
    SDL_PushEvent(&q);
}

}  // namespace

int DialogHost::RunInGame(const DialogSpec& dialog, const std::function<int()>& frame) {
    if (!EnsureGameSurface()) return kDialogOpen;
    ContextGuard guard;
    ImGui::SetCurrentContext(game_->imgui);
    const ModalEnd end = ModalLoop(dialog, *game_, true, frame);
    if (end.lost) return end.result;
    if (end.pass_quit) PushQuit();
    // The game window shows its own picture again.
    target_.repaint([] {});
    return end.result;
}

int DialogHost::RunOwn(const DialogSpec& dialog, const std::function<int()>& frame) {
    if (!Available()) return kDialogOpen;
    CloseModeless();
    ContextGuard guard;
    State& st = *state_;
    if (!st.Show(dialog, GameWindowShown() ? static_cast<SDL_Window*>(target_.window()) : nullptr))
        return kDialogOpen;
    const ModalEnd end = ModalLoop(dialog, st.own, false, frame);
    SDL_HideWindow(st.own.window);
    if (end.pass_quit) PushQuit();
    return end.result;
}

bool DialogHost::OpenModeless(const DialogSpec& dialog, std::function<int()> frame,
                              std::function<void()> closed) {
    if (!Available()) return false;
    CloseModeless();
    {
        ContextGuard guard;
        if (!state_->Show(dialog, nullptr)) return false;
    }
    modeless_ = std::make_unique<ModelessDialog>();
    modeless_->spec = dialog;
    modeless_->frame = std::move(frame);
    modeless_->closed = std::move(closed);
    PumpModeless();
    return true;
}

bool DialogHost::ModelessOpen() const {
    return modeless_ != nullptr;
}

void DialogHost::CloseModeless() {
    if (!modeless_) return;
    std::function<void()> closed = std::move(modeless_->closed);
    modeless_.reset();
    if (state_) SDL_HideWindow(state_->own.window);
    if (closed) closed();
}

void DialogHost::PumpModeless() {
    if (!modeless_ || !state_) return;
    int result = kDialogOpen;
    {
        ContextGuard guard;
        Surface& s = state_->own;
        SDL_GL_MakeCurrent(s.window, s.gl);
        ImGui::SetCurrentContext(s.imgui);
        // Up to the first release after a press; the rest waits for the next frame.
        bool pressed = false;
        while (!modeless_->events.empty()) {
            SDL_Event& e = modeless_->events.front();
            if (IsPress(e)) pressed = true;
            if (pressed && IsRelease(e)) break;
            ImGui_ImplSDL2_ProcessEvent(&e);
            if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)
                result = modeless_->spec.close_result;
            modeless_->events.pop_front();
        }
        if (result < 0) s.DrawWhole(modeless_->frame, result);
    }
    if (result >= 0) CloseModeless();
}

bool DialogHost::HandleForeignEvent(const void* sdl_event) {
    if (!state_ || !modeless_) return false;
    const SDL_Event& e = *static_cast<const SDL_Event*>(sdl_event);
    if (SdlEventWindow(e) != SDL_GetWindowID(state_->own.window)) return false;
    modeless_->events.push_back(e);
    return true;
}

namespace {

bool Contains(std::string_view name, std::string_view part) {
    auto it = std::search(name.begin(), name.end(), part.begin(), part.end(),
                          [](char a, char b) { return std::tolower(a) == std::tolower(b); });
    return it != name.end();
}

ImFont* FaceOf(const FrameState& fs, const DialogFont& font) {
    int family = 0;
    for (const char* serif : {"times", "serif", "roman", "georgia"})
        if (Contains(font.name, serif)) family = 1;
    for (const char* mono : {"courier", "mono", "console"})
        if (Contains(font.name, mono)) family = 2;
    int style = (font.bold ? 1 : 0) + (font.italic ? 2 : 0);
    ImFont* f = fs.faces[family][style];
    if (!f) f = fs.faces[family][0];
    if (!f) f = fs.faces[0][0];
    if (!f) f = ImGui::GetIO().Fonts->Fonts.empty() ? nullptr : ImGui::GetIO().Fonts->Fonts[0];
    return f;
}

void MeasureWith(const FrameState& fs, const DialogFont& font, float wrap_width,
                 std::string_view utf8, float& w, float& h) {
    ImFont* f = FaceOf(fs, font);
    w = h = 0;
    if (!f) return;
    ImVec2 size = f->CalcTextSizeA(font.pixels, FLT_MAX, wrap_width > 0 ? wrap_width : 0.0f,
                                   utf8.data(), utf8.data() + utf8.size());
    w = size.x;
    h = size.y;
}

}  // namespace

bool DialogHost::MeasureText(const DialogFont& font, float wrap_width, std::string_view utf8,
                             float& w, float& h) {
    Surface* s = game_ ? game_.get() : nullptr;
    if (!s && EnsureGameSurface()) s = game_.get();
    if (!s && Available()) s = &state_->own;
    if (!s) return false;
    ContextGuard guard;
    ImGui::SetCurrentContext(s->imgui);
    MeasureWith(s->frame, font, wrap_width, utf8, w, h);
    return true;
}

bool DialogHost::ScreenSize(int& w, int& h) {
    SDL_Window* window = nullptr;
    if (GameWindowShown())
        window = static_cast<SDL_Window*>(target_.window());
    else if (Available())
        window = state_->own.window;
    if (!window) return false;
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(window);
    if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) != 0) return false;
    w = mode.w;
    h = mode.h;
    return true;
}

namespace dialog {

float Text(const DialogFont& font, uint32_t argb, float x, float y, float wrap_width,
           std::string_view utf8, bool underline) {
    FrameState* fs = CurrentFrame();
    if (!fs) return 0;
    ImFont* f = FaceOf(*fs, font);
    if (!f) return 0;
    ImDrawList* list = ImGui::GetWindowDrawList();
    ImVec2 window = ImGui::GetWindowPos();
    ImVec2 at(window.x + x - ImGui::GetScrollX(), window.y + y - ImGui::GetScrollY());
    // The dialog's alpha (the style's) applies to its text too.
    const int alpha = int(float(argb >> 24) * ImGui::GetStyle().Alpha + 0.5f);
    ImU32 col = IM_COL32((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, alpha);
    list->AddText(f, font.pixels, at, col, utf8.data(), utf8.data() + utf8.size(),
                  wrap_width > 0 ? wrap_width : 0.0f);
    float w = 0, h = 0;
    MeasureWith(*fs, font, wrap_width, utf8, w, h);
    if (underline) {
        float base = at.y + font.pixels * 0.92f;
        list->AddLine(ImVec2(at.x, base), ImVec2(at.x + w, base), col,
                      std::max(1.0f, font.pixels / 14.0f));
    }
    return h;
}

void Measure(const DialogFont& font, float wrap_width, std::string_view utf8, float& w, float& h) {
    FrameState* fs = CurrentFrame();
    w = h = 0;
    if (fs) MeasureWith(*fs, font, wrap_width, utf8, w, h);
}

void Image(const void* key, int version, const uint32_t* argb, int w, int h, float x, float y,
           float dw, float dh) {
    FrameState* fs = CurrentFrame();
    if (!fs || !argb || w < 1 || h < 1) return;
    Texture& t = fs->textures[key];
    if (!t.id || t.version != version || t.w != w || t.h != h) {
        // The game's GL state stays as its device left it.
        GLint bound = 0, alignment = 4, row_length = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glGetIntegerv(GL_UNPACK_ROW_LENGTH, &row_length);
        if (!t.id) glGenTextures(1, &t.id);
        glBindTexture(GL_TEXTURE_2D, t.id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, argb);
        glBindTexture(GL_TEXTURE_2D, GLuint(bound));
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, row_length);
        t.version = version;
        t.w = w;
        t.h = h;
    }
    ImDrawList* list = ImGui::GetWindowDrawList();
    ImVec2 origin = ImGui::GetWindowPos();
    origin.x -= ImGui::GetScrollX();
    origin.y -= ImGui::GetScrollY();
    list->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(t.id)),
                   ImVec2(origin.x + x, origin.y + y), ImVec2(origin.x + x + dw, origin.y + y + dh),
                   ImVec2(0, 0), ImVec2(1, 1), ImGui::GetColorU32(ImVec4(1, 1, 1, 1)));
}

bool Button(std::string_view caption, int x, int y, int w, int h, const char* hint,
            bool is_default) {
    ShortcutCaption parsed = ParseShortcutCaption(caption);
    std::string label = parsed.text + "##" + std::string(caption);
    ImGui::SetCursorPos(ImVec2(static_cast<float>(x), static_cast<float>(y)));
    if (is_default) ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 2.0f);
    bool pressed =
        ImGui::Button(label.c_str(), ImVec2(static_cast<float>(w), static_cast<float>(h)));
    if (is_default) ImGui::PopStyleVar();
    if (parsed.shortcut) {
        // The shortcut letter underlined, where the centred label puts it.
        const size_t at = ShortcutIndex(caption);
        const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
        const ImVec2 whole = ImGui::CalcTextSize(parsed.text.c_str());
        const std::string before = parsed.text.substr(0, at);
        const float x0 = lo.x + (hi.x - lo.x - whole.x) / 2 + ImGui::CalcTextSize(before.c_str()).x;
        const float x1 =
            x0 + ImGui::CalcTextSize(parsed.text.c_str() + at, parsed.text.c_str() + at + 1).x;
        const float base = lo.y + (hi.y - lo.y + whole.y) / 2;
        ImGui::GetWindowDrawList()->AddLine(ImVec2(x0, base), ImVec2(x1, base),
                                            ImGui::GetColorU32(ImGuiCol_Text), 1.0f);
    }
    if (hint && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", hint);

    const ImGuiIO& io = ImGui::GetIO();
    if (parsed.shortcut >= 'a' && parsed.shortcut <= 'z' && io.KeyAlt &&
        ImGui::IsKeyPressed(SDL_SCANCODE_A + (parsed.shortcut - 'a'), false))
        pressed = true;
    if (parsed.shortcut >= '0' && parsed.shortcut <= '9' && io.KeyAlt) {
        int code =
            parsed.shortcut == '0' ? SDL_SCANCODE_0 : SDL_SCANCODE_1 + (parsed.shortcut - '1');
        if (ImGui::IsKeyPressed(code, false)) pressed = true;
    }
    if (is_default && (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                       ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false)))
        pressed = true;
    return pressed;
}

void ReadOnlyText(const char* id, const std::string& utf8_text, int x, int y, int w, int h,
                  bool scroll_to_end) {
    FrameState* fs = CurrentFrame();
    if (scroll_to_end && fs) fs->scroll_frames = 3;
    ImGui::SetCursorPos(ImVec2(static_cast<float>(x), static_cast<float>(y)));
    if (fs && fs->monospace) ImGui::PushFont(fs->monospace);
    // The text area is the child window of the next Begin; a large finite target clamps to the
    // bottom (the largest float means "no target").
    if (fs && fs->scroll_frames > 0) ImGui::SetNextWindowScroll(ImVec2(-1.0f, 1.0e9f));
    // Read-only: ImGui never writes through the pointer.
    ImGui::InputTextMultiline(id, const_cast<char*>(utf8_text.c_str()), utf8_text.size() + 1,
                              ImVec2(static_cast<float>(w), static_cast<float>(h)),
                              ImGuiInputTextFlags_ReadOnly);
    if (fs && fs->monospace) ImGui::PopFont();
}

}  // namespace dialog

size_t ShortcutIndex(std::string_view caption) {
    size_t at = std::string::npos, shown = 0;
    for (size_t i = 0; i < caption.size(); ++i, ++shown) {
        if (caption[i] == '&' && i + 1 < caption.size()) {
            ++i;
            if (caption[i] != '&') at = shown;
        }
    }
    return at;
}

ShortcutCaption ParseShortcutCaption(std::string_view caption) {
    ShortcutCaption out;
    for (size_t i = 0; i < caption.size(); ++i) {
        char c = caption[i];
        if (c == '&' && i + 1 < caption.size()) {
            ++i;
            c = caption[i];
            if (c != '&') {
                out.shortcut = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            }
        }
        out.text += c;
    }
    return out;
}

}  // namespace tb
