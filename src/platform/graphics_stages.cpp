/*
 * Prepares the graphics device and the game window from the game's settings, ends each frame, and
 * switches the cursor between the game's and the default one. PrepareGraphics has to run first. It
 * links the graphics to the game, makes the resource textures and begins the first scene, so each
 * ShowFrame presents a scene that was begun and then opens the next one. Confirm asks its question
 * in an SDL message box. Without video it prints the question and answers Yes.
 */
#include "platform/graphics_stages.h"

#ifndef __EMSCRIPTEN__
#include <SDL.h>
#endif

#include <algorithm>
#include <string>

#include "dialogs/dialogs.h"
#include "graphics/graphics.h"
#include "graphics/screen_files.h"
#include "resources/room.h"
#include "runner/runner.h"
#include "world/caption.h"
#include "world/world.h"

namespace tb {

namespace {

constexpr const char* kDepthQuestion =
    "This application requires 16-bit or 32-bit color mode. Should I switch to a valid color "
    "mode?";

// A Yes/No question; headless runs write it and take the default answer, Yes.
// A page has no message box of its own: it takes the headless answer.
bool Confirm([[maybe_unused]] bool headless, const char* text) {
#ifndef __EMSCRIPTEN__
    // A zero from SDL_WasInit means the video subsystem never started, so no box can be shown and
    // the printed, answer-Yes path is taken.
    if (headless || SDL_WasInit(SDL_INIT_VIDEO) == 0) {
#endif
        std::printf("%s\n", HeadlessMessageLine(text).c_str());
        std::fflush(stdout);
        return true;
#ifndef __EMSCRIPTEN__
    }
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
    };
    const SDL_MessageBoxData box = {
        SDL_MESSAGEBOX_INFORMATION, nullptr, "Tamberlo Player", text, 2, buttons, nullptr};
    int answer = 1;
    // If the box cannot be shown, the answer is Yes, the same as the headless default.
    if (SDL_ShowMessageBox(&box, &answer) != 0) return true;
    return answer == 1;
#endif
}

}  // namespace

bool PrepareGraphics(Runner& r, Graphics& g) {
    const GameSettings& s = r.game.settings;
    const bool headless = r.options.headless;
    // The display mode is never switched at start; only the desktop's depth is checked.
    if (s.ColorDepth == 0) {
        const int32_t depth = GraphicsDevice::DesktopDepth(headless);
        // A depth of 0 is accepted without asking. For example, a 24-bit desktop raises the
        // question, and a No returns false before any device exists.
        if (depth != 0 && depth != 16 && depth != 32 && !Confirm(headless, kDepthQuestion))
            return false;
    }
    DeviceOptions o;
    o.headless = headless;
    o.vsync = s.VSync;
    // On failure the device's last error goes to the platform's Fail before returning false.
    if (!InitDevice(g, o, 640, 480)) {
        r.platform.Fail(g.device.LastError());
        return false;
    }
    g.game = &r.game;
    GameWindow& win = g.game_window;
    win.Attach();
    win.SetRegionSize(8, 8, true);
    win.SetRegionScale(ScaleFactor(s), true);
    win.SetSizeable(s.SizeableWindow);
    win.SetStayOnTop(s.StayOnTop);
    // Only the low 24 bits of WindowColor are kept, so 0x80FF0000 becomes 0xFF0000.
    win.SetColor(uint32_t(s.WindowColor) & 0xFFFFFF);
    win.SetShowBorder(!s.NoBorder);
    win.SetShowIcons(!s.NoCaptionButtons);
    win.SetFullScreen(s.FullScreen);
    g.device.SetInterpolation(s.Interpolate);
    CreateResourceTextures(g, r.game);
    g.device.BeginScene();
    return true;
}

void SetCursorForGame(Runner& r, Graphics& g, bool game) {
    // With game true and ShowCursor set, neither branch runs and the cursor is left as it is.
    if (game && !r.game.settings.ShowCursor)
        g.game_window.SetCursor(-1);
    else if (!game)
        g.game_window.SetCursor(0);
}

void ShowFrame(World& w, Graphics& g, const std::string& frames) {
    if (!g.device.Exists()) return;
    if (const CRoom* room = w.Room()) g.game_window.SetCaption(WindowCaption(w, room->Caption));
    // The frame file is written before Present, while the scene being ended is still the current
    // one.
    if (!frames.empty()) WriteFramePng(g, FramePath(frames, w.step_number));
    g.game_window.Present();
    // Begins the next scene so the next step's drawing has one to go into.
    g.device.BeginScene();
}

}  // namespace tb
