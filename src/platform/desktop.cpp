#include "platform/desktop.h"

#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "dialogs/dialogs.h"
#include "functions/dialog_requests.h"
#include "platform/debug_window.h"
#include "platform/dialog_windows.h"
#include "platform/error_window.h"
#include "platform/graphics_stages.h"
#include "runner/runner.h"
#include "sound/sound_system.h"
#include "world/world.h"

namespace tb {

DesktopPlatform::DesktopPlatform(bool headless, InputOptions input)
    : headless_(headless), input_options_(std::move(input)), input_(headless) {
    // Stop signals are the runner's own (they end the run, not the game): SDL must not turn
    // them into a close event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!headless_) video_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    input_.foreign_event = [this](const void* e) { ForeignEvent(e); };
}

DesktopPlatform::~DesktopPlatform() {
    ReleaseWindows();
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void DesktopPlatform::ReleaseWindows() {
    debug_window_.reset();
    // The dialogs' objects on the game's GL context go while that context exists.
    dialogs_.CloseModeless();
    dialogs_.DropGameSurface();
}

void DesktopPlatform::ForeignEvent(const void* sdl_event) {
    if (dialogs_.HandleForeignEvent(sdl_event)) {
        dialogs_.PumpModeless();
        return;
    }
    if (debug_window_) debug_window_->HandleEvent(sdl_event);
}

void DesktopPlatform::Attach(Runner& r) {
    runner_ = &r;
    r.engine.host.show_error = video_ ? MakeErrorWindow(dialogs_) : MakeHeadlessErrorWindow();
    r.dialogs.answers = std::move(input_options_.dialogs);
    r.dialogs.recorder = input_options_.recorder;
    if (!video_) return;
    Graphics& g = r.graphics;
    GameTarget target;
    target.window = [&g]() -> void* {
        return g.device.Exists() ? g.device.NativeWindow() : nullptr;
    };
    target.context = [&g]() -> void* {
        return g.device.Exists() ? g.device.NativeContext() : nullptr;
    };
    target.repaint = [&g](const std::function<void()>& overlay) {
        return g.game_window.RepaintWith(overlay);
    };
    target.window_event = [&g](const void* e) { g.game_window.HandleEvent(e); };
    dialogs_.SetGameTarget(std::move(target));
    r.dialogs.frontend = MakeDialogWindows(dialogs_, [&g](int& x, int& y, int& w, int& h) {
        auto* window = static_cast<SDL_Window*>(g.device.NativeWindow());
        if (!window) return false;
        SDL_GetWindowPosition(window, &x, &y);
        SDL_GetWindowSize(window, &w, &h);
        return w > 0 && h > 0;
    });
}

void DesktopPlatform::Message(std::string_view text) {
    if (!video_) {
        WriteHeadlessMessage(text);
        return;
    }
    const std::string t(text);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, "Tamberlo Player", t.c_str(), nullptr);
}

void DesktopPlatform::Fail(std::string_view text) {
    const std::string t(text);
    std::fprintf(stderr, "%s\n", t.c_str());
    if (video_)
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Tamberlo Player", t.c_str(), nullptr);
}

void DesktopPlatform::ShowLoadWindow(const Game& g) {
    load_window_.Show(g);
}

void DesktopPlatform::Progress(int percent, std::string_view caption) {
    load_window_.Progress(percent, caption);
}

void DesktopPlatform::HideLoadWindow() {
    load_window_.Hide();
}

bool DesktopPlatform::PrepareSounds(Runner& r) {
    // Sound through the audio device in a window; headless the mix is rendered on the clock.
    return tb::PrepareSounds(r, !headless_);
}

bool DesktopPlatform::PrepareGraphics(Runner& r) {
    return tb::PrepareGraphics(r, r.graphics);
}

void DesktopPlatform::OpenDebugWindow(Runner& r) {
    if (r.options.headless) return;
    debug_window_ = std::make_unique<DebugWindow>(r);
    if (!debug_window_->Open()) {
        debug_window_.reset();
        return;
    }
    // show_debug_message lines also go to the window's messages.
    r.engine.host.debug_message = [this](std::string_view text) {
        if (debug_window_) debug_window_->session.AddMessage(text);
    };
}

void DesktopPlatform::AttachWorld(Runner& r, World& w) {
    Graphics& g = r.graphics;
    const bool drawn = g.device.Exists();
    WorldHooks& h = w.hooks;
    if (drawn) {
        std::string frames = r.options.frames_dir;
        if (!frames.empty()) {
            std::error_code ec;
            std::filesystem::create_directories(frames, ec);
        }
        // A modeless dialog (game information or a splash that lets the game run) is drawn
        // with every frame of the game.
        h.show_frame = [this, &w, &g, frames = std::move(frames)] {
            ShowFrame(w, g, frames);
            if (video_) dialogs_.PumpModeless();
        };
        h.show_window = [&g] {
            g.game_window.SetVisible(true);
            g.game_window.Repaint();
        };
        h.set_cursor = [&r, &g](bool game) { SetCursorForGame(r, g, game); };
    }

    // Input: the window's events, the Alt+F4 question, the recording or the replay.
    input_.SetWindow(drawn ? g.device.NativeWindow() : nullptr, drawn ? &g : nullptr);
    // The window's own events (size, position, exposure) go to the window.
    if (drawn) input_.window_event = [&g](const void* e) { g.game_window.HandleEvent(e); };
    InputHooks input;
    input.pump = [this](std::vector<InputEvent>& out) { input_.Pump(out); };
    input.live = input_.HasWindow();
    input.question = [this](std::string_view t) { return input_.Ask(t); };
    input.show_game_info = [&r] { ShowGameInformation(r); };
    InputSystem::Attach(w, std::move(input), std::move(input_options_));

    // The debug window shows the state after every step and holds the game while paused.
    if (debug_window_) {
        h.debug_refresh = [this, &w] {
            debug_window_->Refresh(w);
            debug_window_->session.AfterStep(w, [this, &w] {
                ProcessMessages(w);
                debug_window_->Refresh(w);
                SDL_Delay(30);
            });
        };
    }
}

void DesktopPlatform::ReleaseGraphics(Runner& r) {
    ReleaseWindows();
    tb::ReleaseGraphics(r.graphics);
}

}  // namespace tb
