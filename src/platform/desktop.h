// The desktop platform: SDL's video system and message boxes, the loading window, the dialog
// host, the game window's input and the debug window. Headless it is the same platform with
// the offscreen and loopback devices: no window is ever shown and messages go to standard
// output.
#pragma once

#include <memory>

#include "platform/dialog_host.h"
#include "platform/load_window.h"
#include "platform/sdl_input.h"
#include "runner/platform.h"
#include "world/input_system.h"

namespace tb {

class DebugWindow;

class DesktopPlatform : public Platform {
  public:
    // `input`: the recording and the replay named on the command line.
    explicit DesktopPlatform(bool headless, InputOptions input = {});
    ~DesktopPlatform() override;
    DesktopPlatform(const DesktopPlatform&) = delete;
    DesktopPlatform& operator=(const DesktopPlatform&) = delete;

    void Attach(Runner& r) override;
    void Message(std::string_view text) override;
    void Fail(std::string_view text) override;
    void ShowLoadWindow(const Game& g) override;
    void Progress(int percent, std::string_view caption) override;
    void HideLoadWindow() override;
    bool PrepareSounds(Runner& r) override;
    bool PrepareGraphics(Runner& r) override;
    void OpenDebugWindow(Runner& r) override;
    void AttachWorld(Runner& r, World& w) override;
    void ReleaseGraphics(Runner& r) override;

  private:
    // An event of a window other than the game's: a dialog's, then the debug window's.
    void ForeignEvent(const void* sdl_event);
    void ReleaseWindows();

    bool headless_;
    bool video_ = false;
    InputOptions input_options_;
    LoadWindow load_window_;
    DialogHost dialogs_;
    SdlInput input_;
    std::unique_ptr<DebugWindow> debug_window_;
    Runner* runner_ = nullptr;
};

}  // namespace tb
