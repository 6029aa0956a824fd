// What differs by platform, as one table of entry points in the order the runner calls them:
// the messages and the loading window of the start, the stages that make and release the
// devices, and the world's window hooks. src/platform/ implements it for the desktop (a
// window, or headless with the offscreen and loopback devices); tests implement what they
// record. Every entry has a default that shows nothing and succeeds: the base class is the
// platform of a runner that was given none.
#pragma once

#include <string_view>

namespace tb {

class Runner;
class World;
struct Game;

class Platform {
  public:
    virtual ~Platform() = default;

    // Once, at the end of the runner's construction: the platform keeps the runner and fills
    // what it supplies to the language (the error window, debug messages) and the dialogs.
    virtual void Attach(Runner&) {}

    // A plain message box.
    virtual void Message(std::string_view) {}
    // A message of a failing load or prepare. The failure's own message comes last; the
    // messages that lead to it (a constant that is not valid, the extension list) come first.
    virtual void Fail(std::string_view) {}
    virtual void ShowLoadWindow(const Game&) {}
    virtual void Progress(int /*percent*/, std::string_view /*caption*/) {}
    virtual void HideLoadWindow() {}

    // The start's stages, in order. False ends the start; "Preparing graphics" shows its own
    // message.
    virtual bool LoadGraphicsLibrary(Runner&) { return true; }
    // "Preparing sounds"; by default the mix is rendered on the clock with no audio device.
    virtual bool PrepareSounds(Runner& r);
    virtual bool PrepareGraphics(Runner&) { return true; }
    // The game's debug flag or --debug asked for the debug window.
    virtual void OpenDebugWindow(Runner&) {}
    // The run: by default the runner's own (a world run until the game ends).
    virtual void RunGame(Runner& r);
    // Before the world's first step: the hooks the platform supplies (frames, the window,
    // input, the debug window's refresh).
    virtual void AttachWorld(Runner&, World&) {}
    // Shut-down, in this order; graphics is released at most once more, by the runner's end.
    virtual void ReleaseGraphics(Runner&) {}
    virtual void ReleaseSound(Runner& r);
};

}  // namespace tb
