/*
 * Runs a private X server (Xvfb) with an openbox window manager for tests and drives programs
 * inside it. The constructor forks Xvfb, reads the display number it writes to a pipe, then spawns
 * openbox and waits until the root window names a managing window manager; any failure sets error_
 * and shuts everything down. Each launched program gets its own process group, output files in the
 * session folder and an environment whose DISPLAY is the server; children_ lists the groups still
 * to end, and Shutdown ends them before the window manager and the server. Window queries, input
 * and screenshots go through short-lived xdotool, xprop, xwininfo and xwd runs made by Run and
 * polled with WaitFor.
 */
#include "x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "graphics/screen_files.h"

// The process environment, copied into every child's environment by ChildEnvironment.
extern char** environ;

namespace tb::test {
namespace {

using Clock = std::chrono::steady_clock;

// The interval between polls in WaitFor.
void Pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// The current environment with DISPLAY replaced and `extra` (NAME=VALUE) applied in order.
std::vector<std::string> ChildEnvironment(const std::string& display,
                                          const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    auto set = [&env](const std::string& entry) {
        // The name keeps its '=', so setting "DISPLAY=:3" replaces DISPLAY=... but leaves an entry
        // such as DISPLAY2=... alone.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        env.erase(std::remove_if(env.begin(), env.end(),
                                 [&](const std::string& e) { return e.rfind(name, 0) == 0; }),
                  env.end());
        env.push_back(entry);
    };
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    // Dropping WAYLAND_DISPLAY keeps children from reaching a Wayland session of the outer desktop
    // instead of the private X server.
    env.erase(
        std::remove_if(env.begin(), env.end(),
                       [](const std::string& e) { return e.rfind("WAYLAND_DISPLAY=", 0) == 0; }),
        env.end());
    // An empty display, used when starting Xvfb itself, keeps whatever DISPLAY the parent has.
    if (!display.empty()) set("DISPLAY=" + display);
    for (const std::string& e : extra) set(e);
    return env;
}

// A command line made ready before fork, so that the child only calls exec.
struct Exec {
    // strings holds the program, the args and the env entries in that order; argv points at the
    // first args.size() + 1 of them and envp at the rest, and both are filled only after strings
    // stops growing, so the pointers stay valid.
    Exec(const std::string& program, const std::vector<std::string>& args,
         const std::vector<std::string>& env)
        : strings(1, program) {
        strings.insert(strings.end(), args.begin(), args.end());
        strings.insert(strings.end(), env.begin(), env.end());
        for (size_t i = 0; i <= args.size(); ++i) argv.push_back(strings[i].data());
        argv.push_back(nullptr);
        for (size_t i = args.size() + 1; i < strings.size(); ++i) envp.push_back(strings[i].data());
        envp.push_back(nullptr);
        // A bare name is searched for on the PATH; a name with a slash is executed as given.
        search = program.find('/') == std::string::npos;
    }
    [[noreturn]] void Run() {
        if (search)
            execvpe(argv[0], argv.data(), envp.data());
        else
            execve(argv[0], argv.data(), envp.data());
        // Reached only when exec fails; 127 is the shell's status for a command that cannot run,
        // and _exit skips the parent's atexit handlers and stdio buffers copied into the child.
        _exit(127);
    }
    std::vector<std::string> strings;
    std::vector<char*> argv, envp;
    bool search = false;
};

// Reaps `pid` within the deadline; its exit status (128 + signal) or -1 when still running.
int Reap(pid_t pid, std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        // A child ended by SIGTERM reports 128 + 15 = 143.
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (r < 0 && errno != EINTR) return 255;  // not our child any more
        // With a zero deadline this checks once and returns -1 at once if the child still runs,
        // which is how the constructor notices a dead server or window manager.
        if (Clock::now() > end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Ends a process group: TERM, a grace period, then KILL; reaps its leader.
void EndGroup(pid_t pid) {
    if (pid <= 0) return;
    // A negative id signals the whole group; every spawn puts its child in a group whose id is the
    // child's pid.
    kill(-pid, SIGTERM);
    if (Reap(pid, std::chrono::seconds(10)) == -1) {
        kill(-pid, SIGKILL);
        Reap(pid, std::chrono::seconds(10));
    }
    kill(-pid, SIGKILL);  // whatever the leader left in its group
}

// XWD header fields are big-endian 32-bit words.
uint32_t Big32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Counts the mask's trailing zero bits, e.g. 0xFF0000 gives 16; a zero mask gives 0.
int MaskShift(uint32_t mask) {
    int s = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++s;
    return s;
}

// Decodes an X window dump (direct colour, 24 or 32 bits a pixel) into 0xFFRRGGBB pixels.
CBitmap32 DecodeXwd(const std::vector<uint8_t>& d) {
    // 100 bytes cover every header field read below, the last of which ends at byte 80.
    if (d.size() < 100) return {};
    const uint32_t header = Big32(&d[0]);
    const uint32_t width = Big32(&d[16]), height = Big32(&d[20]);
    const uint32_t byte_order = Big32(&d[28]), bpp = Big32(&d[44]), line = Big32(&d[48]);
    const uint32_t rmask = Big32(&d[56]), gmask = Big32(&d[60]), bmask = Big32(&d[64]);
    const uint32_t ncolors = Big32(&d[76]);
    // Pixels start after the header, whose length is its first word, and ncolors colour entries of
    // 12 bytes each.
    const size_t start = size_t(header) + size_t(ncolors) * 12;
    // The size limits and the length check keep every row read below inside d.
    if ((bpp != 32 && bpp != 24) || width == 0 || height == 0 || width > 16384 || height > 16384 ||
        start + size_t(line) * height > d.size())
        return {};
    CBitmap32 img{int32_t(width), int32_t(height)};
    const int bytes = int(bpp / 8);
    const int rs = MaskShift(rmask), gs = MaskShift(gmask), bs = MaskShift(bmask);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = &d[start + size_t(y) * line];
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = row + size_t(x) * size_t(bytes);
            uint32_t v = 0;
            for (int i = 0; i < bytes; ++i)
                v |= byte_order == 0 ? uint32_t(p[i]) << (8 * i)
                                     : uint32_t(p[i]) << (8 * (bytes - 1 - i));
            // Each mask is shifted down to bit 0 and only its low 8 bits kept, giving 8-bit
            // channels.
            const uint32_t r = (v & rmask) >> rs, g = (v & gmask) >> gs, b = (v & bmask) >> bs;
            img.At(int32_t(x), int32_t(y)) =
                0xFF000000u | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
        }
    }
    return img;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    // A missing or unreadable file gives an empty vector, which DecodeXwd turns into an empty
    // bitmap.
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

}  // namespace

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    for (;;) {
        // done runs before the deadline check, so it runs at least once even with a zero deadline.
        if (done()) return true;
        if (Clock::now() > end) return false;
        Pause();
    }
}

XSession::XSession(int screen_width, int screen_height)
    : screen_width_(screen_width), screen_height_(screen_height) {
    // The server picks a free display itself and writes its number once it accepts clients.
    int ready[2];
    if (pipe(ready) != 0) {
        error_ = "pipe failed";
        return;
    }
    const std::string size =
        std::to_string(screen_width) + "x" + std::to_string(screen_height) + "x24";
    const std::string log = dir_ / "xvfb.log";
    // Built before fork so the child only execs; -displayfd makes Xvfb pick a free display and
    // write its number to ready[1], and -noreset keeps it from resetting when its last client
    // leaves.
    Exec exec("Xvfb",
              {"-displayfd", std::to_string(ready[1]), "-screen", "0", size, "-nolisten", "tcp",
               "-noreset"},
              ChildEnvironment("", {}));
    server_ = fork();
    if (server_ == 0) {
        // Both the child here and the parent below set the group, so it exists whichever of them
        // runs first.
        setpgid(0, 0);
        close(ready[0]);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        // Xvfb's own messages go to xvfb.log, quoted in error_ when it fails to start.
        dup2(open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        exec.Run();
    }
    // With the child the only holder of the write end, read returns 0 once Xvfb exits without
    // writing a number.
    close(ready[1]);
    if (server_ < 0) {
        close(ready[0]);
        error_ = "fork failed";
        return;
    }
    setpgid(server_, server_);
    std::string number;
    const auto end = Clock::now() + kXDeadline;
    for (;;) {
        pollfd p{ready[0], POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char buf[32];
            const ssize_t n = read(ready[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, size_t(n));
            if (number.find('\n') != std::string::npos) break;
        }
        // A server that exited leaves server_ at -1, which selects the "could not be started"
        // message when its log is also empty.
        if (Reap(server_, std::chrono::milliseconds(0)) != -1) {
            server_ = -1;
            break;
        }
        if (Clock::now() > end) break;
    }
    close(ready[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    if (number.empty()) {
        const std::string said = ReadText(log);
        error_ = server_ < 0 && said.empty() ? "Xvfb could not be started (is it installed?)"
                                             : "Xvfb did not start: " + said.substr(0, 400);
        Shutdown();
        return;
    }
    display_ = ":" + number;

    // The window manager gets a configuration folder of its own, so that nothing of the user's
    // changes placement or keys.
    std::filesystem::create_directories(dir_.path / "config");
    // openbox runs with its own configuration and home folders in the session directory.
    wm_ = SpawnGroup("openbox", {"--sm-disable"},
                     {"XDG_CONFIG_HOME=" + dir_.str() + "/config", "HOME=" + dir_.str()},
                     dir_ / "wm.out", dir_ / "wm.err");
    // An exited window manager also ends the wait, but leaves wm_ at -1 so the check below reports
    // it.
    const bool managed = WaitFor([&] {
        if (Reap(wm_, std::chrono::milliseconds(0)) != -1) {
            wm_ = -1;
            return true;
        }
        // The _NET_SUPPORTING_WM_CHECK property on the root window appears once a window manager
        // has taken over the screen.
        return Run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") !=
               std::string::npos;
    });
    if (!managed || wm_ < 0) {
        error_ = "the window manager (openbox) did not start: " +
                 ReadText(dir_.path / "wm.err").substr(0, 400);
        Shutdown();
    }
}

XSession::~XSession() {
    Shutdown();
}

void XSession::Shutdown() {
    // Programs end first, then the window manager, then the server they use; repeated calls do
    // nothing more because ended ids become -1 and EndGroup ignores ids of 0 or below.
    for (pid_t c : children_) EndGroup(c);
    children_.clear();
    EndGroup(wm_);
    wm_ = -1;
    EndGroup(server_);
    server_ = -1;
}

pid_t XSession::SpawnGroup(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env, const std::string& out,
                           const std::string& err) const {
    Exec exec(program, args, ChildEnvironment(display_, env));
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        // stdin reads /dev/null; stdout and stderr go to the given files, truncated at each
        // launch.
        dup2(open("/dev/null", O_RDONLY), 0);
        dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        exec.Run();
    }
    // Same double setpgid as for the server, so EndGroup can reach the group even before the child
    // has run.
    if (pid > 0) setpgid(pid, pid);
    return pid;
}

XSession::Child XSession::Launch(const std::string& program, const std::vector<std::string>& args,
                                 const std::vector<std::string>& env) {
    Child c;
    // Numbered files keep one child's output from overwriting another's.
    const std::string base = dir_ / ("child" + std::to_string(next_child_++));
    c.out_file = base + ".out";
    c.err_file = base + ".err";
    c.pid = SpawnGroup(program, args, env, c.out_file, c.err_file);
    // Only forked children are recorded for Shutdown to end.
    if (c.pid > 0) children_.push_back(c.pid);
    return c;
}

XSession::Child XSession::LaunchGame(const std::string& game_file,
                                     const std::vector<std::string>& extra_args,
                                     const std::vector<std::string>& env) {
    std::vector<std::string> args = extra_args;
    args.push_back(game_file);
    // The per-user store (highscores, registry) in the session's own folder.
    std::filesystem::create_directories(dir_.path / "data");
    // Caller entries follow these, and ChildEnvironment applies entries in order replacing by
    // name, so a caller may override any of them.
    std::vector<std::string> full{"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                  "ALSOFT_DRIVERS=null", "XDG_DATA_HOME=" + dir_ / "data"};
    full.insert(full.end(), env.begin(), env.end());
    return Launch(TAMBERLO_BINARY, args, full);
}

bool XSession::WaitExit(Child& child, std::chrono::milliseconds deadline) {
    // A child already reaped or never started counts as exited only if a code was recorded for it.
    if (child.pid <= 0) return child.exit_code != -1;
    const int code = Reap(child.pid, deadline);
    if (code == -1) return false;
    child.exit_code = code;
    // The leader is reaped; this ends any process it left in its group.
    kill(-child.pid, SIGKILL);  // anything the program left behind in its group
    children_.erase(std::remove(children_.begin(), children_.end(), child.pid), children_.end());
    child.pid = -1;
    return true;
}

void XSession::Stop(Child& child) {
    if (child.pid <= 0) return;
    EndGroup(child.pid);
    children_.erase(std::remove(children_.begin(), children_.end(), child.pid), children_.end());
    child.pid = -1;
}

bool XSession::Running(const Child& child) const {
    if (child.pid <= 0) return false;
    siginfo_t info{};
    // WNOWAIT leaves the child waitable so WaitExit still gets its status; si_pid stays 0 while
    // nothing has exited, and a failing waitid counts as not running.
    return waitid(P_PID, id_t(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

std::string XSession::Out(const Child& child) const {
    return ReadText(child.out_file);
}

std::string XSession::Err(const Child& child) const {
    return ReadText(child.err_file);
}

std::string XSession::Run(const std::string& program, const std::vector<std::string>& args,
                          int* exit_code) const {
    int out[2];
    if (pipe(out) != 0) return "";
    Exec exec(program, args, ChildEnvironment(display_, {}));
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        close(out[0]);
        // Only standard output is captured; stderr is discarded.
        dup2(out[1], 1);
        dup2(open("/dev/null", O_RDWR), 0);
        dup2(open("/dev/null", O_RDWR), 2);
        exec.Run();
    }
    close(out[1]);
    std::string text;
    const auto end = Clock::now() + std::chrono::seconds(60);
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        // Reads until end of file, which arrives once every holder of the write end, grandchildren
        // included, has closed it; after 60 seconds without it the group is killed.
        const int r = poll(&p, 1, 100);
        if (r > 0) {
            char buf[4096];
            const ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            text.append(buf, size_t(n));
        } else if (Clock::now() > end) {
            kill(-pid, SIGKILL);
            break;
        }
    }
    close(out[0]);
    // A failed fork reports 127, as a failed exec does.
    const int code = pid > 0 ? Reap(pid, std::chrono::seconds(30)) : 127;
    if (code == -1 && pid > 0) {
        kill(-pid, SIGKILL);
        Reap(pid, std::chrono::seconds(10));
    }
    if (exit_code) *exit_code = code;
    return text;
}

std::vector<unsigned long> XSession::Windows(pid_t pid) const {
    std::vector<unsigned long> ids;
    // xdotool prints one decimal window id per line; --onlyvisible keeps only mapped windows.
    std::istringstream in(
        Run("xdotool", {"search", "--onlyvisible", "--pid", std::to_string(pid)}));
    for (unsigned long id; in >> id;) ids.push_back(id);
    // Window ids of one client grow as it creates them.
    std::sort(ids.begin(), ids.end());
    return ids;
}

unsigned long XSession::WaitWindow(pid_t pid, const std::function<bool(unsigned long)>& accept,
                                   std::chrono::milliseconds deadline) const {
    unsigned long found = 0;
    WaitFor(
        [&] {
            const std::vector<unsigned long> w = Windows(pid);
            // Scans from the newest id, so the latest accepted window wins; with no accept the
            // newest window is taken.
            for (auto it = w.rbegin(); it != w.rend(); ++it)
                if (!accept || accept(*it)) {
                    found = *it;
                    return true;
                }
            return false;
        },
        deadline);
    return found;
}

unsigned long XSession::WaitWindowSized(pid_t pid, int width, int height,
                                        std::chrono::milliseconds deadline) const {
    return WaitWindow(
        pid,
        [&](unsigned long w) {
            const WindowGeometry g = Geometry(w);
            return g.width == width && g.height == height;
        },
        deadline);
}

unsigned long XSession::WaitWindowNamed(const std::string& name,
                                        std::chrono::milliseconds deadline) const {
    unsigned long found = 0;
    WaitFor(
        [&] {
            std::istringstream in(Run("xdotool", {"search", "--onlyvisible", "--name", name}));
            // Takes the first id xdotool prints; 0 stays when none appears before the deadline.
            return bool(in >> found);
        },
        deadline);
    return found;
}

std::string XSession::WindowName(unsigned long window) const {
    std::string n = Run("xdotool", {"getwindowname", std::to_string(window)});
    while (!n.empty() && n.back() == '\n') n.pop_back();
    return n;
}

WindowGeometry XSession::Geometry(unsigned long window) const {
    WindowGeometry g;
    std::istringstream in(Run("xwininfo", {"-id", std::to_string(window)}));
    for (std::string line; std::getline(in, line);) {
        // Fields missing from xwininfo's output keep their WindowGeometry defaults; the absolute
        // position is of the window's inside relative to the root, matching screenshot
        // coordinates.
        auto value = [&](const char* key, int& v) {
            const size_t at = line.find(key);
            if (at != std::string::npos) v = std::atoi(line.c_str() + at + std::strlen(key));
        };
        value("Absolute upper-left X:", g.x);
        value("Absolute upper-left Y:", g.y);
        value("Width:", g.width);
        value("Height:", g.height);
    }
    return g;
}

unsigned long XSession::ActiveWindow() const {
    // strtoul gives 0 when xdotool prints nothing.
    return std::strtoul(Run("xdotool", {"getactivewindow"}).c_str(), nullptr, 10);
}

bool XSession::Focus(unsigned long window) const {
    const std::string id = std::to_string(window);
    // Asks again for activation every poll until xdotool reports the window active.
    return WaitFor([&] {
        if (ActiveWindow() == window) return true;
        Run("xdotool", {"windowactivate", id});
        return false;
    });
}

void XSession::Key(const std::string& keys) const {
    // A 40 ms delay between keys in a sequence such as "ctrl+a Escape".
    Run("xdotool", {"key", "--delay", "40", keys});
}

void XSession::KeyDown(const std::string& key) const {
    Run("xdotool", {"keydown", key});
}

void XSession::KeyUp(const std::string& key) const {
    Run("xdotool", {"keyup", key});
}

void XSession::Type(const std::string& text) const {
    Run("xdotool", {"type", "--delay", "40", text});
}

void XSession::MoveTo(unsigned long window, int x, int y) const {
    const WindowGeometry g = Geometry(window);
    // x and y are relative to the window's top-left and turned into screen coordinates, e.g.
    // window at 100,50 and point 10,20 give 110,70.
    const std::string ax = std::to_string(g.x + x), ay = std::to_string(g.y + y);
    WaitFor([&] {
        const std::string at = Run("xdotool", {"getmouselocation", "--shell"});
        // The move is repeated until the pointer is reported at that point.
        if (at.find("X=" + ax + "\n") != std::string::npos &&
            at.find("Y=" + ay + "\n") != std::string::npos)
            return true;
        Run("xdotool", {"mousemove", ax, ay});
        return false;
    });
}

void XSession::Click(unsigned long window, int x, int y, int button) const {
    MoveTo(window, x, y);
    Run("xdotool", {"click", std::to_string(button)});
}

CBitmap32 XSession::Screenshot() const {
    const std::string file = dir_ / "shot.xwd";
    // Removing the old dump makes a failed xwd give an empty bitmap instead of a stale screen.
    std::filesystem::remove(file);
    Run("xwd", {"-root", "-silent", "-out", file});
    return DecodeXwd(ReadAll(file));
}

CBitmap32 XSession::WindowShot(unsigned long window) const {
    const WindowGeometry g = Geometry(window);
    return Crop(Screenshot(), g.x, g.y, g.width, g.height);
}

bool XSession::WaitScreen(const std::function<bool(const CBitmap32&)>& test, CBitmap32* last,
                          std::chrono::milliseconds deadline) const {
    CBitmap32 shot;
    const bool ok = WaitFor(
        [&] {
            shot = Screenshot();
            // An empty bitmap from a failed dump never reaches test; last receives the final shot
            // even on timeout, so a failing check can still be saved.
            return shot.width > 0 && test(shot);
        },
        deadline);
    if (last) *last = std::move(shot);
    return ok;
}

bool XSession::SavePng(const CBitmap32& image, const std::string& path) {
    // An empty image writes nothing and returns false.
    if (image.width <= 0) return false;
    const std::vector<uint8_t> png = EncodePng(image);
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    return bool(f);
}

size_t CountPixels(const CBitmap32& image, const std::function<bool(uint32_t)>& pred) {
    return size_t(std::count_if(image.pixels.begin(), image.pixels.end(), pred));
}

PixelBox DifferingBox(const CBitmap32& image, uint32_t background, int tolerance) {
    PixelBox box;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const uint32_t p = image.At(x, y);
            bool differs = false;
            // Compares the low three bytes, the colour channels of 0xAARRGGBB, ignoring alpha:
            // against background 0xFF102030 with tolerance 2, pixel 0xFF102034 differs by 4 in
            // blue and counts.
            for (int shift = 0; shift < 24; shift += 8) {
                const int d = int(p >> shift & 0xFF) - int(background >> shift & 0xFF);
                differs |= d > tolerance || d < -tolerance;
            }
            if (!differs) continue;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            // Right and bottom are exclusive; with no differing pixel the box keeps PixelBox's
            // defaults.
            box.right = std::max(box.right, x + 1);
            box.bottom = std::max(box.bottom, y + 1);
        }
    return box;
}

CBitmap32 Crop(const CBitmap32& image, int x, int y, int width, int height) {
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    // The rectangle is clipped to the image: x = -10, width 30 on a 100-wide image gives columns 0
    // to 19; no overlap gives an empty bitmap.
    const int x1 = std::min(image.width, x + width), y1 = std::min(image.height, y + height);
    if (x1 <= x0 || y1 <= y0) return {};
    CBitmap32 out(x1 - x0, y1 - y0);
    for (int j = y0; j < y1; ++j)
        for (int i = x0; i < x1; ++i) out.At(i - x0, j - y0) = image.At(i, j);
    return out;
}

}  // namespace tb::test
