#include "system/clipboard.h"

#include <SDL.h>

#include "system/code_page.h"

namespace tb {

namespace {

// The desktop's clipboard once the window system is up; before that, and in headless runs,
// a text held by this process.
bool DesktopClipboard() {
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

// Process-wide like the desktop's clipboard it stands in for.
std::string& LocalClipboard() {
    static std::string text;
    return text;
}

}  // namespace

bool ClipboardHasText() {
    if (!DesktopClipboard()) return !LocalClipboard().empty();
    return SDL_HasClipboardText() == SDL_TRUE;
}

std::string ClipboardText() {
    if (!DesktopClipboard()) return LocalClipboard();
    char* text = SDL_GetClipboardText();  // "" when empty or on failure, never null in SDL2
    if (!text) return {};
    std::string out = Utf8ToGameText(text);
    SDL_free(text);
    return out;
}

void SetClipboardText(std::string_view text) {
    if (!DesktopClipboard()) {
        LocalClipboard() = std::string(text);
        return;
    }
    SDL_SetClipboardText(GameTextToUtf8(text).c_str());
}

}  // namespace tb
