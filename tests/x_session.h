// A real X session for tests that drive the runner the way a person does: a virtual X server on
// a free display, a small window manager (so placement, focus and full screen are real), the
// runner started in it, real key and mouse events sent through the XTest extension, and
// screenshots read back as pixels. Everything started here runs in its own process group and is
// ended when the session goes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "image/bitmap32.h"

namespace tb::test {

struct WindowGeometry {
    int x = 0, y = 0;           // client area's top left corner on the screen
    int width = 0, height = 0;  // client area's size
};

// How long a wait may take before a test gives up: generous, so that a loaded machine passes.
inline constexpr std::chrono::seconds kXDeadline{90};

// Polls `done` until it holds or the deadline passes; true when it held.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds deadline = kXDeadline);

class XSession {
  public:
    // Starts the X server and the window manager. On failure `Error()` says why; tests skip
    // with it (see X_SESSION_OR_SKIP).
    explicit XSession(int screen_width = 1024, int screen_height = 768);
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool Ok() const { return error_.empty(); }
    const std::string& Error() const { return error_; }
    const std::string& Display() const { return display_; }  // ":N"
    int ScreenWidth() const { return screen_width_; }
    int ScreenHeight() const { return screen_height_; }

    // A program started in the session; its standard output and error go to files.
    struct Child {
        pid_t pid = -1;
        std::string out_file, err_file;
        int exit_code = -1;  // set by WaitExit
    };
    // Starts `program` with DISPLAY set (and `env` as NAME=VALUE added) in its own process group.
    Child Launch(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& env = {});
    // Starts the runner on a game file, in a window, with its audio on the null output and its
    // per-user store in the session's folder.
    Child LaunchGame(const std::string& game_file, const std::vector<std::string>& extra_args = {},
                     const std::vector<std::string>& env = {});
    // Waits for the child to end; false when it did not within the deadline.
    bool WaitExit(Child& child, std::chrono::milliseconds deadline = kXDeadline);
    // Ends the child's process group (TERM, then KILL) and reaps it.
    void Stop(Child& child);
    bool Running(const Child& child) const;
    std::string Out(const Child& child) const;
    std::string Err(const Child& child) const;

    // Visible top-level windows of a process, newest last. WaitWindow waits for one that
    // `accept` takes (any, without it) and returns it (0 on timeout); WaitWindowSized for one
    // whose client area has the size; WaitWindowNamed for one whose name matches.
    std::vector<unsigned long> Windows(pid_t pid) const;
    unsigned long WaitWindow(pid_t pid, const std::function<bool(unsigned long)>& accept = {},
                             std::chrono::milliseconds deadline = kXDeadline) const;
    unsigned long WaitWindowSized(pid_t pid, int width, int height,
                                  std::chrono::milliseconds deadline = kXDeadline) const;
    unsigned long WaitWindowNamed(const std::string& name,
                                  std::chrono::milliseconds deadline = kXDeadline) const;
    std::string WindowName(unsigned long window) const;
    WindowGeometry Geometry(unsigned long window) const;
    unsigned long ActiveWindow() const;

    // Gives the window the keyboard focus and raises it; waits until it has it.
    bool Focus(unsigned long window) const;
    // Real key events to whichever window has the focus. Keys are X key names ("Return",
    // "Escape", "Down", "a", "ctrl+s").
    void Key(const std::string& keys) const;
    void KeyDown(const std::string& key) const;
    void KeyUp(const std::string& key) const;
    void Type(const std::string& text) const;
    // Moves the pointer to a position relative to the window's client area (and clicks).
    void MoveTo(unsigned long window, int x, int y) const;
    void Click(unsigned long window, int x, int y, int button = 1) const;

    // The whole screen, or the window's client area cut from it (what a person sees there,
    // including anything on top of it).
    CBitmap32 Screenshot() const;
    CBitmap32 WindowShot(unsigned long window) const;
    // Waits until `test` holds for a fresh screenshot; the last screenshot goes to `last`.
    bool WaitScreen(const std::function<bool(const CBitmap32&)>& test, CBitmap32* last = nullptr,
                    std::chrono::milliseconds deadline = kXDeadline) const;
    // Writes a picture as PNG (for a person to look at when a check fails).
    static bool SavePng(const CBitmap32& image, const std::string& path);

    // Runs an X client program in the session and returns its standard output ("" on failure).
    std::string Run(const std::string& program, const std::vector<std::string>& args,
                    int* exit_code = nullptr) const;

  private:
    void Shutdown();
    pid_t SpawnGroup(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env, const std::string& out,
                     const std::string& err) const;

    int screen_width_, screen_height_;
    std::string error_;
    std::string display_;
    ScratchDir dir_;
    pid_t server_ = -1;
    pid_t wm_ = -1;
    std::vector<pid_t> children_;
    int next_child_ = 0;
};

// Counts pixels of a picture (or of a rectangle of it) for which `pred` holds.
size_t CountPixels(const CBitmap32& image, const std::function<bool(uint32_t)>& pred);
// The smallest rectangle (left, top, right, bottom exclusive) holding every pixel different
// from `background` by more than `tolerance` per channel; right < left when there is none.
struct PixelBox {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool Empty() const { return right < left; }
};
PixelBox DifferingBox(const CBitmap32& image, uint32_t background, int tolerance = 8);
CBitmap32 Crop(const CBitmap32& image, int x, int y, int width, int height);

}  // namespace tb::test

// Starts a session named `name` or skips the test when no X server can be started.
#define X_SESSION_OR_SKIP(name) \
    ::tb::test::XSession name;  \
    if (!name.Ok()) GTEST_SKIP() << "no X server for a real-window test: " << name.Error()
