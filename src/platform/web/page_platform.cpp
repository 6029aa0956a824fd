#include "platform/web/page_platform.h"

#include <emscripten/emscripten.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "graphics/graphics.h"
#include "platform/graphics_stages.h"
#include "runner/runner.h"
#include "world/world.h"

namespace tb {

bool PagePlatform::PrepareGraphics(Runner& r) {
    return tb::PrepareGraphics(r, r.graphics);
}

void PagePlatform::AttachWorld(Runner& r, World& w) {
    Graphics& g = r.graphics;
    if (g.device.Exists()) {
        std::string frames = r.options.frames_dir;
        if (!frames.empty()) {
            std::error_code ec;
            std::filesystem::create_directories(frames, ec);
        }
        WorldHooks& h = w.hooks;
        h.show_frame = [&w, &g, frames = std::move(frames)] { ShowFrame(w, g, frames); };
        h.show_window = [&g] {
            g.game_window.SetVisible(true);
            g.game_window.Repaint();
        };
        h.set_cursor = [&r, &g](bool game) { SetCursorForGame(r, g, game); };
    }
    WebPlatform::AttachWorld(r, w);
}

void PagePlatform::Pump() {
    emscripten_sleep(0);
}

}  // namespace tb

// Every sleep of the runner (the frame wait, a script's sleep) gives the browser its main thread
// for the time: the C library's own sleep would spin on it, and the page would stand still.
extern "C" int nanosleep(const struct timespec* req, struct timespec* rem) {
    if (!req || req->tv_nsec < 0 || req->tv_nsec > 999999999L || req->tv_sec < 0) {
        errno = EINVAL;
        return -1;
    }
    emscripten_sleep(unsigned(req->tv_sec * 1000 + req->tv_nsec / 1000000));
    if (rem) *rem = {};
    return 0;
}
