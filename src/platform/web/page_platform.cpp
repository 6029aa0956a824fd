#include "platform/web/page_platform.h"

#include <emscripten/emscripten.h>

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
