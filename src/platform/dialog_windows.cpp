/*
 * Draws the game's dialogs with Dear ImGui on top of a DialogHost: message and input boxes, pop-up
 * menus, a colour picker, a file chooser, the highscore table, the game-information page and
 * splash screens. Each public method first checks that a dialog can be shown, fills a DialogSpec
 * with size, position, caption and placement, and hands a per-frame lambda to the host's RunModal
 * or OpenModeless. The lambda draws one frame and returns kDialogOpen to stay open, or a result
 * code that closes the window. Text crosses between the game's code page and UTF-8 at that
 * boundary. Windows that can outlive their call keep their data in shared_ptr captures.
 */
#include "platform/dialog_windows.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

#include "platform/dialog_host.h"
#include "platform/sdl_input.h"
#include "platform/video_decoder.h"
#include "resources/game_info.h"
#include "system/code_page.h"
#include "system/file_bytes.h"

namespace tb {

// Fits a picture into a panel and centres it. A positive scale is used as given; otherwise the
// picture is scaled as large as fits while keeping its aspect ratio. Example: a 400x300 picture in
// an 800x800 panel with scale 0 gives s = min(800/300, 800/400) = 2, so 800x600 at x 0, y 100.
SplashPlacement PlaceSplash(int picture_w, int picture_h, int panel_w, int panel_h, double scale) {
    SplashPlacement p;
    // An empty or negative picture size returns the default-constructed placement instead of
    // dividing by zero.
    if (picture_w < 1 || picture_h < 1) return p;
    double s = scale;
    // Written as !(s > 0) so that zero, negative and NaN scales all fall back to fitting.
    if (!(s > 0)) s = std::min(double(panel_h) / picture_h, double(panel_w) / picture_w);
    p.w = int(std::lround(picture_w * s));
    p.h = int(std::lround(picture_h * s));
    // With a given scale the picture can be larger than the panel, so the offsets can be negative
    // and the picture is cropped evenly on both sides.
    p.x = (panel_w - p.w) / 2;
    p.y = (panel_h - p.h) / 2;
    return p;
}

namespace {

// Script colours keep red in the low byte; this moves that byte to bits 16-23 and blue down to the
// low byte, with full alpha. Example: 0x123456 becomes 0xFF563412. The script's high byte is
// dropped.
uint32_t Argb(int32_t script_color) {
    uint32_t c = uint32_t(script_color);
    return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

// Reads the same script layout, red low, and packs it for ImGui with opaque alpha. The script's
// high byte is ignored.
ImU32 ImColor32(int32_t script_color) {
    uint32_t c = uint32_t(script_color);
    return IM_COL32(c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF, 255);
}

// Font points at 96 dots per inch.
float Pixels(double points) {
    // A point is 1/72 inch, so 12 pt gives 16 px. Sizes are clamped to at least one pixel, so zero
    // or negative sizes still give a drawable font.
    return float(std::max(1.0, points * 96.0 / 72.0));
}

// Only the bold and italic bits of the style are read; other style bits have no effect on dialog
// fonts.
DialogFont FontOf(const MessageFont& f) {
    return DialogFont{f.name, Pixels(f.size), (f.style & kFontBold) != 0,
                      (f.style & kFontItalic) != 0};
}

// Game text (the game's code page, CR line breaks) as UTF-8 with LF line breaks.
std::string Display(std::string_view text) {
    // The conversion runs first, so the scan below sees UTF-8 bytes, where '\r' cannot occur
    // inside a multi-byte sequence.
    std::string out = GameTextToUtf8(text);
    // Turns CR LF into LF and a lone CR into LF. Example: "a\r\nb\rc" becomes "a\nb\nc". After an
    // erase, out[i] is the '\n', and the loop steps past it.
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] != '\r') continue;
        if (i + 1 < out.size() && out[i + 1] == '\n')
            out.erase(i, 1);
        else
            out[i] = '\n';
    }
    return out;
}

// Typed UTF-8 back to the game's code page.
std::string GameText(std::string_view utf8) {
    // GameCharacters turns the UTF-8 text into one code per character, and each code is stored as
    // a single byte of the result.
    std::vector<int32_t> codes;
    GameCharacters(utf8, codes);
    std::string out;
    for (int32_t c : codes) out += char(c);
    return out;
}

bool Pressed(int scancode) {
    // ImGui is given the SDL scancode as its key index. With repeat off, this is true only in the
    // frame the key goes down, so holding a key does not fire the action again.
    return ImGui::IsKeyPressed(scancode, false);
}

// Pressed this frame, or repeating while held (arrow keys move on).
bool Repeated(int scancode) {
    // With repeat on, ImGui reports the key again at its repeat rate while it is held, so held
    // arrows keep stepping through a menu.
    return ImGui::IsKeyPressed(scancode, true);
}

// Underlines the shortcut letter of a caption drawn at (x, y): the marked one ("&x"), or else
// the first occurrence of the assigned letter.
void UnderlineShortcut(const DialogFont& font, uint32_t argb, float x, float y,
                       std::string_view caption, char shortcut) {
    // A zero shortcut means the caption has no key, and nothing is drawn.
    if (!shortcut) return;
    std::string text;
    size_t at = std::string::npos;
    // Removes the '&' markers and records where the marked letter lands in the stripped text. "&&"
    // yields a literal '&', and a trailing '&' is kept. Example: "Save &As" becomes "Save As" with
    // at = 5. If there are several markers, the last one wins.
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size()) {
            ++i;
            if (caption[i] != '&') at = text.size();
        }
        text += caption[i];
    }
    // The fallback compares each letter, lower-cased, with the shortcut, so only a lower-case
    // shortcut can match here.
    if (at == std::string::npos)
        for (size_t i = 0; i < text.size() && at == std::string::npos; ++i)
            if (std::tolower(static_cast<unsigned char>(text[i])) == shortcut) at = i;
    // If the letter appears nowhere in the caption, there is nothing to underline.
    if (at == std::string::npos) return;
    float before = 0, letter = 0, h = 0;
    // Both widths are measured on UTF-8 text, as the caption is drawn, so the line starts under
    // the letter even when earlier characters are multi-byte.
    dialog::Measure(font, 0, GameTextToUtf8(text.substr(0, at)), before, h);
    dialog::Measure(font, 0, GameTextToUtf8(text.substr(at, 1)), letter, h);
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 o = ImGui::GetWindowPos();
    // Positions are relative to the window, so the window origin is added. The line sits one pixel
    // below the font's pixel height.
    const float base = o.y + y + font.pixels + 1;
    // The ARGB value is split back into ImGui's channel order, with alpha taken from its top byte.
    list->AddLine(ImVec2(o.x + x + before, base), ImVec2(o.x + x + before + letter, base),
                  IM_COL32(argb >> 16 & 0xFF, argb >> 8 & 0xFF, argb & 0xFF, argb >> 24), 1.0f);
}

// The file chooser's name and type fields, right of their labels.
constexpr float kFileFieldX = 105;

bool EnterPressed() {
    // Accepts the main Return key and the keypad Enter key.
    return Pressed(SDL_SCANCODE_RETURN) || Pressed(SDL_SCANCODE_KP_ENTER);
}

// The letters and digits pressed this frame with Ctrl held, as lower-case characters.
std::string CtrlLetters() {
    std::string out;
    // Without Ctrl held nothing is reported, so plain typing never triggers Ctrl shortcuts.
    if (!ImGui::GetIO().KeyCtrl) return out;
    // SDL numbers A to Z in consecutive scancodes, so A plus i is the i-th letter.
    for (int i = 0; i < 26; ++i)
        if (Pressed(SDL_SCANCODE_A + i)) out += char('a' + i);
    for (int i = 0; i < 10; ++i)
        if (Pressed(i == 0 ? SDL_SCANCODE_0 : SDL_SCANCODE_1 + i - 1)) out += char('0' + i);
    return out;
}

// Places an invisible button at a window-relative position and reports clicked, hovered and held
// for it. The size is kept at least 1x1 because InvisibleButton does not accept a zero size. The
// id must be unique within the window.
int MouseClicked(float x, float y, float w, float h, const char* id, bool& hovered, bool& held) {
    ImGui::SetCursorPos(ImVec2(x, y));
    bool clicked = ImGui::InvisibleButton(id, ImVec2(std::max(w, 1.0f), std::max(h, 1.0f)));
    hovered = ImGui::IsItemHovered();
    held = ImGui::IsItemActive();
    return clicked;
}

// The ImGui front end for dialogs. host_ runs the windows and measures text, and game_ reports the
// game window's client rectangle. masked_* cache message pictures with their transparent colour
// removed, rebuilt only when the pictures' generation changes.
class DialogWindows : public DialogFrontend {
  public:
    // host_ is kept as a reference, so the host must outlive this object. game_ may be empty, and
    // then every dialog opens outside the game window.
    DialogWindows(DialogHost& host, GameWindowRect game) : host_(host), game_(std::move(game)) {}

    // A dialog can be shown: inside the game window, or in the host's own window.
    bool Usable() { return host_.GameWindowShown() || host_.Available(); }

    bool Screen(int& w, int& h) {
        // If the host cannot report a screen size, 1024x768 is assumed. The return value then only
        // says whether a dialog can be shown at all.
        if (host_.ScreenSize(w, h)) return true;
        w = 1024;
        h = 768;
        return Usable();
    }

    // Shows a message or input box. Layout runs twice: the first pass fixes the label width, the
    // text is wrapped to it and measured, and the second pass uses the real text height and edit
    // height. Buttons return 1 to 3, keys return whatever MessageKeyResult gives, and closing the
    // window returns 0. An empty result means the box could not be shown or ended without a
    // result.
    std::optional<DialogAnswer> Message(const MessageRequest& r) override {
        if (!Usable()) return std::nullopt;
        const MessageSettings& s = *r.settings;
        int sw = 0, sh = 0;
        Screen(sw, sh);
        // Inside the game window the window is centred in it, and a set position is a screen
        // position made relative to its client area.
        int gx = 0, gy = 0, gw = 0, gh = 0;
        // The game window counts only if it is shown, a callback exists and the callback succeeds;
        // otherwise the box is placed on the screen.
        const bool in_game = host_.GameWindowShown() && game_ && game_(gx, gy, gw, gh);
        if (in_game) {
            sw = gw;
            sh = gh;
        }
        const std::string text = Display(r.text) + " ";
        const DialogFont text_font = FontOf(s.text_font);
        const DialogFont button_font = FontOf(s.button_font);
        const DialogFont input_font = FontOf(s.input_font);
        // The text height and edit height are still unknown, so zero is passed; this pass is used
        // only for label_w.
        MessageLayout first = LayoutMessage(s, 0, r.input, 0, sw, sh);
        float tw = 0, th = 0;
        host_.MeasureText(text_font, float(first.label_w), text, tw, th);
        // The edit box is its font's pixel height plus 8 pixels of padding.
        const int edit_h = int(input_font.pixels) + 8;
        MessageLayout l = LayoutMessage(s, int(std::ceil(th)), r.input, edit_h, sw, sh);

        DialogSpec spec;
        // Without a caption there is also no border, so the window is bare.
        spec.caption = s.caption_shown ? GameTextToUtf8(s.caption) : std::string();
        spec.border = s.caption_shown;
        spec.client_width = l.client_w;
        spec.client_height = l.client_h;
        spec.x = l.window_x;
        spec.y = l.window_y;
        spec.alpha = s.alpha;
        spec.close_result = 0;
        spec.in_game = in_game;
        if (in_game) {
            // A negative setting stays -1. Otherwise the screen position is made relative to the
            // game's client area and clamped to 0. Example: s.x 300 with the client area at gx 100
            // gives 200.
            spec.x = s.x < 0 ? -1 : std::max(0, s.x - gx);
            spec.y = s.y < 0 ? -1 : std::max(0, s.y - gy);
        }
        const MessagePictures& pic = s.pictures;
        // The cache must be current before the references below are taken into it.
        MaskPictures(pic);
        // A reference into masked_back_ or into the settings: both must stay unchanged while the
        // box is open.
        const CBitmap32& back = pic.background_transparent ? masked_back_ : pic.background;
        // The picture covers the whole window: no panel under it, so that its transparent
        // colour and the window's alpha show the game itself.
        spec.see_through = back.exists;

        // The edit buffer holds UTF-8 while the box is open and is converted back to the game's
        // code page only in the answer.
        std::string edit = GameTextToUtf8(r.default_text);
        // Focus is requested only on the first frame. Requesting it every frame would pull the
        // keyboard back into the edit box continuously.
        bool focus = true;
        int result = host_.RunModal(spec, [&]() -> int {
            if (back.exists)
                dialog::Image(&back, pic.generation, back.pixels.data(), back.width, back.height, 0,
                              0, float(l.client_w), float(l.client_h));
            dialog::Text(text_font, Argb(s.text_font.color), float(l.label_x), float(l.label_y),
                         float(l.label_w), text);
            // Up to three buttons. An empty caption leaves its slot out, and a click on slot i
            // returns i + 1.
            for (int i = 0; i < 3; ++i) {
                const std::string& caption = r.captions[size_t(i)];
                if (caption.empty()) continue;
                bool hovered = false, held = false;
                const float x = float(l.button_left[size_t(i)]), y = float(l.button_top);
                // Each slot has its own ImGui id, so clicks and hovering are tracked per button.
                const char* ids[] = {"##b1", "##b2", "##b3"};
                bool clicked =
                    MouseClicked(x, y, float(l.button_w), float(l.button_h), ids[i], hovered, held);
                // Picture index 0 is normal, 1 is under the mouse, and 2 is pressed while the
                // mouse is still over the button.
                const size_t state = held && hovered ? 2 : hovered ? 1 : 0;
                const CBitmap32& b =
                    pic.buttons_masked ? masked_buttons_[state] : pic.buttons[state];
                if (b.exists)
                    dialog::Image(&b, pic.generation, b.pixels.data(), b.width, b.height, x, y,
                                  float(l.button_w), float(l.button_h));
                std::string shown;
                // Strips the '&' markers the same way as UnderlineShortcut, so the drawn caption
                // and the underline position agree.
                for (size_t k = 0; k < caption.size(); ++k) {
                    if (caption[k] == '&' && k + 1 < caption.size()) ++k;
                    shown += caption[k];
                }
                shown = GameTextToUtf8(shown);
                float cw = 0, ch = 0;
                dialog::Measure(button_font, 0, shown, cw, ch);
                // Under the mouse, the caption is drawn in the mouse colour instead of the button
                // font's colour.
                int32_t color = hovered ? s.mouse_color : s.button_font.color;
                const float tx = x + (float(l.button_w) - cw) / 2;
                const float ty = y + (float(l.button_h) - ch) / 2;
                dialog::Text(button_font, Argb(color), tx, ty, 0, shown);
                UnderlineShortcut(button_font, Argb(color), tx, ty, caption,
                                  ParseShortcutCaption(caption).shortcut);
                // Returning here ends the frame early; the remaining buttons are not drawn, but
                // the box closes anyway.
                if (clicked) return i + 1;
            }
            if (r.input) {
                ImGui::SetCursorPos(ImVec2(float(l.edit_x), float(l.edit_y)));
                ImGui::PushItemWidth(float(l.edit_w));
                ImGui::PushStyleColor(ImGuiCol_FrameBg, ImColor32(s.input_color));
                ImGui::PushStyleColor(ImGuiCol_Text, ImColor32(s.input_font.color));
                if (focus) ImGui::SetKeyboardFocusHere();
                focus = false;
                // AutoSelectAll selects the default text when the box gains focus, so typing
                // replaces it.
                ImGui::InputText("##edit", &edit, ImGuiInputTextFlags_AutoSelectAll);
                ImGui::PopStyleColor(2);
                ImGui::PopItemWidth();
            }
            MessageKey k;
            // Escape maps to 27 and Enter to 13. Enter is checked second, so it wins if both are
            // pressed in the same frame.
            if (Pressed(SDL_SCANCODE_ESCAPE)) k.key = 27;
            if (EnterPressed()) k.key = 13;
            if (k.key) return MessageKeyResult(r.captions, r.input, k);
            // Each Ctrl+letter pressed this frame is tried in turn; the first one that maps to a
            // non-negative result closes the box.
            for (char c : CtrlLetters()) {
                int32_t v = MessageKeyResult(r.captions, r.input, {0, c, true});
                if (v >= 0) return v;
            }
            // Plain characters act as shortcuts only when there is no edit box, where they would
            // be typed text, and when Ctrl is not held. Non-ASCII characters are skipped.
            if (!r.input && !ImGui::GetIO().KeyCtrl) {
                for (ImWchar c : ImGui::GetIO().InputQueueCharacters) {
                    if (c >= 128) continue;
                    int32_t v = MessageKeyResult(r.captions, false, {0, char(c), false});
                    if (v >= 0) return v;
                }
            }
            return kDialogOpen;
        });
        // kDialogOpen back from the host means the window ended without a result, so there is no
        // answer.
        if (result == kDialogOpen) return std::nullopt;
        DialogAnswer a{r.input ? DialogKind::Input : DialogKind::Message, result, {}};
        // Only input boxes carry text, converted from the UTF-8 buffer back to the game's code
        // page.
        if (r.input) a.text = GameText(edit);
        return a;
    }

    // Shows a pop-up menu and returns the chosen item's number. -1 means no selectable items or a
    // cancelled menu; an empty result means the menu could not be shown. With at_mouse, the given
    // position is replaced by the pointer's screen position.
    std::optional<int32_t> Menu(const std::vector<MenuItem>& items, int32_t x, int32_t y,
                                bool at_mouse) override {
        if (!Usable()) return std::nullopt;
        bool any =
            std::any_of(items.begin(), items.end(), [](const MenuItem& m) { return !m.separator; });
        // A menu of only separators is treated as cancelled, so the step lambda below always finds
        // an item.
        if (!any) return -1;
        if (at_mouse) {
            // Where the window under the pointer last saw it; the global query can lag behind.
            if (SDL_Window* under = SDL_GetMouseFocus()) {
                int wx = 0, wy = 0;
                // Window-relative mouse coordinates plus the window's position give a screen
                // position.
                SDL_GetMouseState(&x, &y);
                SDL_GetWindowPosition(under, &wx, &wy);
                x += wx;
                y += wy;
            } else {
                SDL_GetGlobalMouseState(&x, &y);
            }
        }
        int gx = 0, gy = 0, gw = 0, gh = 0;
        const bool in_game = host_.GameWindowShown() && game_ && game_(gx, gy, gw, gh);
        if (in_game) {
            // Screen coordinates become coordinates in the game's client area, where in-game
            // windows are placed.
            x -= gx;
            y -= gy;
        }
        const DialogFont font{"Tahoma", 13, false, false};
        // The menu is at least 60 pixels wide plus margins, however short its captions are.
        float widest = 60;
        std::vector<std::string> shown;
        for (const MenuItem& m : items) {
            shown.push_back(GameTextToUtf8(MenuCaptionText(m.caption)));
            float w = 0, h = 0;
            host_.MeasureText(font, 0, shown.back(), w, h);
            widest = std::max(widest, w);
        }
        const int item_h = 20, sep_h = 9;
        // 4 pixels of padding at the top, plus 4 more added at the bottom. Example: three items
        // and one separator give 4 + 60 + 9 = 73, so the client height is 77.
        int height = 4;
        for (const MenuItem& m : items) height += m.separator ? sep_h : item_h;
        DialogSpec spec;
        spec.border = false;
        // Captions are drawn 20 pixels in, and the same margin is left on the right.
        spec.client_width = int(widest) + 40;
        spec.client_height = height + 4;
        spec.x = std::max(0, x);
        spec.y = std::max(0, y);
        // Closing the window yields this sentinel, the same one Escape returns, and it is turned
        // into -1 at the end. An item numbered 1000000 would therefore read as cancelled.
        spec.close_result = 1000000;
        spec.in_game = in_game;
        if (in_game) {
            // Kept inside the game window, as a pop-up menu stays on its screen.
            spec.x = std::max(0, std::min(spec.x, gw - spec.client_width));
            spec.y = std::max(0, std::min(spec.y, gh - spec.client_height));
        }
        // The highlighted item: the mouse's, or the one the arrow keys moved to; -1 for none.
        int selected = -1;
        ImVec2 last_mouse(-1, -1);
        // Moves cyclically from an index by one step, skipping separators. With no selection, it
        // starts just before the first item when stepping down and just after the last when
        // stepping up. Example with n = 4: from 0, stepping -1 gives ((0 - 1) % 4 + 4) % 4 = 3.
        // The added n keeps C++'s negative remainder in range.
        auto step = [&](int from, int by) {
            const int n = int(items.size());
            int i = from >= 0 ? from : by > 0 ? -1 : n;
            for (int k = 0; k < n; ++k) {
                i = ((i + by) % n + n) % n;
                if (!items[size_t(i)].separator) return i;
            }
            return from;
        };
        int result = host_.RunModal(spec, [&]() -> int {
            ImDrawList* list = ImGui::GetWindowDrawList();
            ImVec2 o = ImGui::GetWindowPos();
            // A grey frame around the whole client area, since the window has no border.
            list->AddRect(o, ImVec2(o.x + spec.client_width, o.y + spec.client_height),
                          IM_COL32(120, 120, 120, 255));
            // The mouse takes the highlight only when it moves, so that it does not fight the
            // arrow keys while it rests over an item.
            const ImVec2 mouse = ImGui::GetIO().MousePos;
            const bool mouse_moved = mouse.x != last_mouse.x || mouse.y != last_mouse.y;
            last_mouse = mouse;
            // Rows advance by the same heights used to size the window, so the last row ends 4
            // pixels above the bottom.
            float top = 4;
            int chosen = -1;
            for (size_t i = 0; i < items.size(); ++i) {
                const MenuItem& m = items[i];
                if (m.separator) {
                    float mid = top + sep_h / 2.0f;
                    list->AddLine(ImVec2(o.x + 4, o.y + mid),
                                  ImVec2(o.x + spec.client_width - 4, o.y + mid),
                                  IM_COL32(160, 160, 160, 255));
                    top += sep_h;
                    continue;
                }
                bool hovered = false, held = false;
                std::string id = "##item" + std::to_string(i);
                bool clicked = MouseClicked(2, top, float(spec.client_width - 4), float(item_h),
                                            id.c_str(), hovered, held);
                // A resting mouse keeps the keyboard's highlight, while a moving mouse over a row
                // takes it.
                if (hovered && mouse_moved) selected = int(i);
                const bool lit = selected == int(i);
                if (lit)
                    list->AddRectFilled(ImVec2(o.x + 2, o.y + top),
                                        ImVec2(o.x + spec.client_width - 2, o.y + top + item_h),
                                        IM_COL32(51, 153, 255, 255));
                const uint32_t color = lit ? 0xFFFFFFFFu : 0xFF000000u;
                dialog::Text(font, color, 20, top + 3, 0, shown[i]);
                UnderlineShortcut(font, color, 20, top + 3, m.caption, m.shortcut);
                if (clicked && hovered) chosen = m.number;  // a click, not keyboard navigation
                top += item_h;
            }
            // A mouse choice is checked before any key, so it wins when both happen in the same
            // frame.
            if (chosen >= 0) return chosen;
            if (Pressed(SDL_SCANCODE_ESCAPE)) return 1000000;
            if (Repeated(SDL_SCANCODE_DOWN)) selected = step(selected, 1);
            if (Repeated(SDL_SCANCODE_UP)) selected = step(selected, -1);
            // Home and End start from "nothing selected", so they land on the first and last
            // selectable items.
            if (Pressed(SDL_SCANCODE_HOME)) selected = step(-1, 1);
            if (Pressed(SDL_SCANCODE_END)) selected = step(-1, -1);
            // Enter or Space picks only when an item is highlighted; with nothing highlighted they
            // do nothing.
            if (selected >= 0 && (EnterPressed() || Pressed(SDL_SCANCODE_SPACE)))
                return items[size_t(selected)].number;
            for (ImWchar c : ImGui::GetIO().InputQueueCharacters) {
                // Non-ASCII characters become 0, and the l check keeps 0 from ever matching an
                // item with no shortcut.
                char l = char(std::tolower(c < 128 ? int(c) : 0));
                for (const MenuItem& m : items)
                    if (!m.separator && l && m.shortcut == l) return m.number;
            }
            return kDialogOpen;
        });
        if (result == kDialogOpen) return std::nullopt;
        // The close and Escape sentinel becomes -1; any other value is an item number.
        return result == 1000000 ? -1 : result;
    }

    // Lets the user pick a colour with ImGui's picker. Returns the colour in script layout, red in
    // the low byte, or -1 on cancel or close. An empty result means it could not be shown or ended
    // without a result.
    std::optional<int32_t> Color(int32_t initial) override {
        if (!Usable()) return std::nullopt;
        // Example: 0x0080FF gives red 1.0, green about 0.5 and blue 0.0.
        float rgb[3] = {float(initial & 0xFF) / 255, float(initial >> 8 & 0xFF) / 255,
                        float(initial >> 16 & 0xFF) / 255};
        DialogSpec spec;
        // The picker is always requested inside the game window; its position is left at the
        // DialogSpec default.
        spec.in_game = true;
        spec.caption = "Color";
        spec.client_width = 300;
        spec.client_height = 330;
        // Closing the window counts as Cancel.
        spec.close_result = 0;
        int result = host_.RunModal(spec, [&]() -> int {
            ImGui::SetCursorPos(ImVec2(10, 10));
            ImGui::PushItemWidth(280);
            ImGui::ColorPicker3("##color", rgb,
                                ImGuiColorEditFlags_NoSidePreview | ImGuiColorEditFlags_DisplayRGB);
            ImGui::PopItemWidth();
            if (dialog::Button("OK", 130, 295, 75, 25, nullptr, true)) return 1;
            if (dialog::Button("Cancel", 215, 295, 75, 25, nullptr)) return 0;
            if (Pressed(SDL_SCANCODE_ESCAPE)) return 0;
            return kDialogOpen;
        });
        if (result == kDialogOpen) return std::nullopt;
        if (result == 0) return -1;
        // Channels are clamped to 0..1 and rounded. Example: (1, 0.5, 0) gives 255 + 128 * 256 =
        // 33023, because lround(127.5) is 128.
        auto byte = [](float v) { return int32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
        return byte(rgb[0]) + byte(rgb[1]) * 256 + byte(rgb[2]) * 65536;
    }

    // Browses folders for a file to open or save, or for a folder. Returns the chosen path, an
    // empty string on cancel or when no name is given, or nothing if the dialog could not be
    // shown. Folder contents are re-read only when the reload flag is set.
    std::optional<std::string> ChooseFile(const FileRequest& r) override {
        if (!Usable()) return std::nullopt;
        namespace fs = std::filesystem;
        const bool dirs = r.kind == FileRequest::kDirectory;
        std::vector<FileFilter> filters = ParseFileFilter(r.filter);
        // An empty or unparsable filter still leaves one entry, so filters[filter] below is always
        // valid.
        if (filters.empty()) filters.push_back({"All Files", {"*.*"}});
        int filter = 0;
        std::string folder = r.start_dir;
        std::string name;
        if (dirs) {
            std::error_code ec;
            // In folder mode an existing start_name directory replaces start_dir and is made
            // absolute. A failed check leaves start_dir, since ec absorbs the error.
            if (!r.start_name.empty() && fs::is_directory(r.start_name, ec))
                folder = fs::absolute(r.start_name, ec).string();
        } else {
            name = GameTextToUtf8(r.start_name);
        }
        std::vector<FolderEntry> entries;
        // Starts true so the first frame lists the folder; afterwards only navigation or a filter
        // change sets it again.
        bool reload = true;
        DialogSpec spec;
        spec.in_game = true;
        spec.caption = GameTextToUtf8(r.caption);
        spec.client_width = 520;
        spec.client_height = 400;
        spec.close_result = 0;
        int result = host_.RunModal(spec, [&]() -> int {
            if (reload) {
                entries = ListFolder(
                    folder, dirs ? std::vector<std::string>() : filters[size_t(filter)].patterns,
                    dirs);
                reload = false;
            }
            ImGui::SetCursorPos(ImVec2(10, 10));
            ImGui::TextUnformatted(GameTextToUtf8(folder).c_str());
            ImGui::SetCursorPos(ImVec2(10, 32));
            ImGui::BeginChild("##entries", ImVec2(500, 270), true);
            // A double click on ".." goes up one level. An empty parent, as for a bare relative
            // name, falls back to the root "/".
            if (ImGui::Selectable("..", false, ImGuiSelectableFlags_AllowDoubleClick) &&
                ImGui::IsMouseDoubleClicked(0)) {
                folder = fs::path(folder).parent_path().string();
                if (folder.empty()) folder = "/";
                reload = true;
            }
            for (const FolderEntry& e : entries) {
                std::string label = (e.folder ? "[" + e.name + "]" : e.name);
                bool selected = !e.folder && e.name == name;
                if (ImGui::Selectable(GameTextToUtf8(label).c_str(), selected,
                                      ImGuiSelectableFlags_AllowDoubleClick)) {
                    // A single click on a folder does nothing; a double click enters it and lists
                    // it on the next frame.
                    if (e.folder && ImGui::IsMouseDoubleClicked(0)) {
                        folder = (fs::path(folder) / e.name).string();
                        reload = true;
                    } else if (!e.folder) {
                        // A single click on a file copies its name into the name field, and a
                        // double click also accepts it.
                        name = GameTextToUtf8(e.name);
                        if (ImGui::IsMouseDoubleClicked(0)) {
                            // The child region must be closed before returning from inside it, or
                            // ImGui's Begin/End pairing would be left unbalanced.
                            ImGui::EndChild();
                            return 1;
                        }
                    }
                }
            }
            ImGui::EndChild();
            if (!dirs) {
                // The labels' column is wide enough for the longer label, with a gap.
                ImGui::SetCursorPos(ImVec2(10, 312));
                ImGui::TextUnformatted("File name:");
                ImGui::SetCursorPos(ImVec2(kFileFieldX, 310));
                ImGui::PushItemWidth(240);
                ImGui::InputText("##name", &name);
                ImGui::PopItemWidth();
                ImGui::SetCursorPos(ImVec2(10, 342));
                ImGui::TextUnformatted("Files of type:");
                ImGui::SetCursorPos(ImVec2(kFileFieldX, 340));
                ImGui::PushItemWidth(240);
                std::string current = GameTextToUtf8(filters[size_t(filter)].description);
                if (ImGui::BeginCombo("##filter", current.c_str())) {
                    for (size_t i = 0; i < filters.size(); ++i)
                        if (ImGui::Selectable(GameTextToUtf8(filters[i].description).c_str(),
                                              int(i) == filter)) {
                            // Choosing another file type re-lists the folder with that type's
                            // patterns.
                            filter = int(i);
                            reload = true;
                        }
                    ImGui::EndCombo();
                }
                ImGui::PopItemWidth();
            }
            // The accept button's label depends on the kind of request.
            const char* ok = r.kind == FileRequest::kSave ? "&Save" : dirs ? "OK" : "&Open";
            if (dialog::Button(ok, 355, 310, 75, 25, nullptr, true)) return 1;
            if (dialog::Button("Cancel", 435, 310, 75, 25, nullptr)) return 0;
            if (Pressed(SDL_SCANCODE_ESCAPE)) return 0;
            return kDialogOpen;
        });
        if (result == kDialogOpen) return std::nullopt;
        // Cancel and close both give an empty string, as does accepting with no name.
        if (result == 0) return std::string();
        if (dirs) return folder;
        if (name.empty()) return std::string();
        // The typed UTF-8 name is converted back to the game's code page. A relative name is
        // joined to the current folder, and an absolute one is kept. Example: folder "/games" and
        // "save1.sav" give "/games/save1.sav".
        fs::path chosen(GameText(name));
        if (chosen.is_relative()) chosen = fs::path(folder) / chosen;
        return chosen.string();
    }

    // Shows the highscore table and, when r.new_rank is above 0, lets the player type a name on
    // that row. Returns the typed name in the game's code page, which is empty when nothing was
    // typed. Escape, Enter and closing the window all end it.
    std::optional<std::string> Highscore(const HighscoreRequest& r) override {
        if (!Usable()) return std::nullopt;
        const HighscoreSettings& s = *r.settings;
        DialogSpec spec;
        spec.in_game = true;
        spec.caption = GameTextToUtf8(s.caption);
        spec.border = s.border;
        spec.client_width = 360;
        spec.client_height = 400;
        spec.close_result = 0;
        const DialogFont font{s.font.name, Pixels(s.font.size), (s.font.style & kFontBold) != 0,
                              (s.font.style & kFontItalic) != 0};
        std::string typed;
        // Grows with each call. It is passed to dialog::Image as the background's version, so each
        // call shows its background as a new version even when the bitmap's address repeats.
        static int version = 0;
        const int back_version = ++version;
        host_.RunModal(spec, [&]() -> int {
            ImDrawList* list = ImGui::GetWindowDrawList();
            ImVec2 o = ImGui::GetWindowPos();
            // The window colour fills the whole client area first, so a background with gaps shows
            // it.
            list->AddRectFilled(o, ImVec2(o.x + 360, o.y + 400), ImColor32(s.window_color));
            if (r.background)
                dialog::Image(r.background, back_version, r.background->pixels.data(),
                              r.background->width, r.background->height, 0, 0, 360, 400);
            for (int rank = 1; rank <= kHighscoreRanks; ++rank) {
                const bool fresh = rank == r.new_rank;
                const uint32_t col = Argb(fresh ? s.new_color : s.other_color);
                // Rows are 32 pixels apart, starting at 48. Rank numbers are right-aligned to x 41
                // and scores to x 337. Example: a "1." that is 10 pixels wide starts at x 31.
                const float y = float(48 + 32 * (rank - 1));
                const ScoreEntry& e = r.entries[size_t(rank - 1)];
                std::string number = std::to_string(rank) + ".";
                float w = 0, h = 0;
                dialog::Measure(font, 0, number, w, h);
                dialog::Text(font, col, 8 + 33 - w, y, 0, number);
                // The new entry's row shows the name as typed so far, followed by a "|" caret.
                std::string name = fresh ? GameTextToUtf8(typed) + "|" : GameTextToUtf8(e.name);
                dialog::Text(font, col, 48, y, 0, name);
                std::string score = std::to_string(e.score);
                dialog::Measure(font, 0, score, w, h);
                dialog::Text(font, col, 264 + 73 - w, y, 0, score);
            }
            dialog::Text(font, Argb(s.other_color), 112, 376, 0, GameTextToUtf8(s.escape));
            // Enter or Escape ends the table whether or not a name was typed.
            if (Pressed(SDL_SCANCODE_ESCAPE) || EnterPressed()) return 1;
            if (r.new_rank > 0) {
                // Backspace reaches HighscoreKey as key code 8 with no character.
                if (Pressed(SDL_SCANCODE_BACKSPACE)) HighscoreKey(typed, 8, 0);
                std::string utf8;
                // Typed characters are gathered as UTF-8 and converted to the game's code page,
                // one byte per character, before they are added to the name.
                for (ImWchar c : ImGui::GetIO().InputQueueCharacters) AppendUtf8(utf8, c);
                for (char c : GameText(utf8)) HighscoreKey(typed, 0, c);
            }
            return kDialogOpen;
        });
        return typed;
    }

    // Shows the game-information page as rich text. Returns false when no window can be shown.
    // Inside the game window, or with the freeze flag set, it blocks until closed; otherwise it
    // opens a modeless window and returns the host's answer.
    bool GameInformation(const GameInfo& info, const RichDocument& doc) override {
        if (!Usable()) return false;
        int gx = 0, gy = 0, gw = 0, gh = 0;
        const bool in_game =
            info.InGameWindow && host_.GameWindowShown() && game_ && game_(gx, gy, gw, gh);
        if (!in_game && !host_.Available()) return false;
        int sw = 0, sh = 0;
        Screen(sw, sh);
        DialogSpec spec;
        spec.caption = GameTextToUtf8(info.InfoCaption);
        spec.border = info.InfoBorder;
        // Example: a width of 2000 on a 1024-wide screen becomes 1024, and a width of 20 becomes
        // 50.
        spec.client_width = std::clamp(info.InfoWidth, 50, std::max(50, sw));
        spec.client_height = std::clamp(info.InfoHeight, 50, std::max(50, sh));
        // A negative left or top centres the window on the screen on that axis.
        spec.x = info.InfoLeft < 0 ? (sw - spec.client_width) / 2 : info.InfoLeft;
        spec.y = info.InfoTop < 0 ? (sh - spec.client_height) / 2 : info.InfoTop;
        if (in_game) {
            // Covering the game window's client area.
            spec.in_game = true;
            // Inside the game the page fills the client area exactly, replacing the size and
            // position worked out above.
            spec.x = spec.y = 0;
            spec.client_width = gw;
            spec.client_height = gh;
            spec.border = false;
        }
        // The frame owns what it draws: a modeless window outlives this call.
        auto page = std::make_shared<RichDocument>(doc);
        const int32_t color = info.InfoColor;
        // Everything is captured by value, so the frame stays valid after this method returns.
        auto frame = [page, color, w = spec.client_width, h = spec.client_height]() -> int {
            ImDrawList* list = ImGui::GetWindowDrawList();
            ImVec2 o = ImGui::GetWindowPos();
            list->AddRectFilled(o, ImVec2(o.x + float(w), o.y + float(h)), ImColor32(color));
            ImGui::SetCursorPos(ImVec2(0, 0));
            ImGui::PushStyleColor(ImGuiCol_ChildBg, ImColor32(color));
            ImGui::BeginChild("##info", ImVec2(float(w), float(h)), false,
                              ImGuiWindowFlags_HorizontalScrollbar);
            // DrawRichText returns the bottom of the text. The dummy item just below it makes the
            // child region's content that tall, so scrolling reaches the last line.
            float height = DrawRichText(*page, 6, 4, float(w) - 24);
            ImGui::SetCursorPos(ImVec2(0, height + 8));
            ImGui::Dummy(ImVec2(1, 1));
            ImGui::EndChild();
            ImGui::PopStyleColor();
            // Escape closes the page with result 0.
            if (Pressed(SDL_SCANCODE_ESCAPE)) return 0;
            return kDialogOpen;
        };
        // In the game window and with the freeze flag the game waits; otherwise the game goes
        // on while the window is open.
        if (in_game || info.InfoFreeze) {
            host_.RunModal(spec, frame);
            return true;
        }
        // Modeless: the game keeps running while the page is open.
        return host_.OpenModeless(spec, frame);
    }

    // Shows a picture, video or rich-text file as a splash. Returns nothing when no window can be
    // shown, false when the file cannot be loaded, and true once it has been shown or opened.
    // Everything a frame needs is moved into a shared View, so a modeless splash can run after
    // this call returns.
    std::optional<bool> Splash(const SplashRequest& r) override {
        if (!Usable()) return std::nullopt;
        const SplashSettings& s = *r.settings;
        int gx = 0, gy = 0, gw = 0, gh = 0;
        const bool in_game =
            s.main && !s.fullscreen && host_.GameWindowShown() && game_ && game_(gx, gy, gw, gh);
        if (!in_game && !host_.Available()) return std::nullopt;
        int sw = 0, sh = 0;
        Screen(sw, sh);
        DialogSpec spec;
        spec.caption = GameTextToUtf8(s.caption);
        spec.border = s.border;
        // Sizes are kept at least 1, so a zero or negative setting still gives a window.
        spec.client_width = std::max(1, s.w);
        spec.client_height = std::max(1, s.h);
        spec.continuous = true;
        if (s.fullscreen) {
            spec.fullscreen = true;
            spec.border = false;
            spec.x = spec.y = 0;
            // Fullscreen covers the screen size found above, with no border, and ignores the set
            // size.
            spec.client_width = sw;
            spec.client_height = sh;
        } else if (in_game) {
            spec.in_game = true;
            spec.border = false;
            spec.x = spec.y = 0;
            spec.client_width = gw;
            spec.client_height = gh;
        }

        // Everything the frames use lives in the view: a modeless splash outlives this call.
        struct View {
            // The current picture: a still image, or the video frame shown last.
            CBitmap32 picture;
            VideoDecoder video;
            RichDocument text;
            // When the next video frame is due, in seconds since video_start.
            double next_time = 0;
            bool ended = false;
            // Raised with every new video frame, so dialog::Image is told the picture changed.
            int frame_version = 0;
            // start drives the close timer, and video_start drives frame timing; only video_start
            // is reset when a video loops.
            std::chrono::steady_clock::time_point start, video_start;
            // The video's sound, stopped when the splash goes.
            std::function<int(std::unique_ptr<PcmSource>)> play;
            std::function<void(int)> stop;
            std::string file;
            // The handle returned by play; -1 means no sound is playing.
            int sound = -1;
            bool shown = false;
            void StartSound() {
                // Stops any sound first, so a video that loops never has two copies of its sound
                // playing.
                StopSound();
                if (!play) return;
                if (std::unique_ptr<PcmSource> src = OpenVideoSound(file))
                    sound = play(std::move(src));
            }
            void StopSound() {
                if (sound >= 0 && stop) stop(sound);
                sound = -1;
            }
            // When the last owner of the View goes away, its sound stops with it.
            ~View() { StopSound(); }
        };
        auto v = std::make_shared<View>();
        v->file = r.file;
        if (r.kind == SplashRequest::kVideo) {
            // Only videos get the sound callbacks; other kinds leave play empty, so StartSound
            // does nothing.
            v->play = r.play_sound;
            v->stop = r.stop_sound;
        }
        if (r.kind == SplashRequest::kImage) {
            v->picture = DecodePictureFile(r.file);
            // An image that fails to decode ends the call with false before any window opens.
            if (!v->picture.exists) return false;
        } else if (r.kind == SplashRequest::kVideo) {
            if (!v->video.Open(r.file)) return false;
            // The first frame is decoded now, so a video with no frames fails early and its size
            // is known for adapt below.
            if (!v->video.Next(v->picture, v->next_time)) return false;
        } else {
            std::vector<uint8_t> bytes;
            if (!ReadFileBytes(r.file, bytes)) return false;
            // Any other kind reads the file as rich text.
            v->text = ParseRichText(
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        }
        // Adapt makes the window the size of the placed picture. Example: 640x480 in 320x320 with
        // scale 0 gives s = min(320/480, 320/640) = 0.5, so a 320x240 window.
        if (v->picture.exists && s.adapt && !in_game && !s.fullscreen) {
            SplashPlacement p = PlaceSplash(v->picture.width, v->picture.height, spec.client_width,
                                            spec.client_height, s.scale);
            spec.client_width = std::max(1, p.w);
            spec.client_height = std::max(1, p.h);
        }
        // A negative position is centred on the screen, using the size after adapting.
        if (!in_game && spec.x < 0 && !s.fullscreen) spec.x = (sw - spec.client_width) / 2;
        if (!in_game && spec.y < 0 && !s.fullscreen) spec.y = (sh - spec.client_height) / 2;
        // The cursor is hidden now and shown again by restore_cursor once the splash is over.
        if (!s.cursor) SDL_ShowCursor(SDL_DISABLE);

        using Clock = std::chrono::steady_clock;

        const SplashSettings settings = s;  // a later splash_set_* does not change this one
        const SplashRequest::Kind kind = r.kind;
        const int32_t delay_ms = r.delay_ms;
        const bool loop = r.loop;
        const int cw = spec.client_width, ch = spec.client_height;
        // Runs once per frame. It returns 0 to close when the delay has passed, the video has
        // ended, or a stop key or click comes; otherwise it keeps the splash open.
        auto frame = [v, settings, kind, delay_ms, loop, cw, ch]() -> int {
            const SplashSettings& s = settings;
            // Timing starts at the first frame actually drawn rather than at creation, so a splash
            // that waits to be shown loses none of its time.
            if (!v->shown) {
                // The close timer, the video and its sound start with the first frame shown.
                v->shown = true;
                v->start = v->video_start = Clock::now();
                v->StartSound();
            }
            const double elapsed = std::chrono::duration<double>(Clock::now() - v->start).count();
            // The delay applies to pictures and text; a video closes when it ends instead.
            // Example: a delay of 3000 closes the splash once 3 s have passed.
            if (delay_ms > 0 && kind != SplashRequest::kVideo && elapsed * 1000 >= delay_ms)
                return 0;
            ImDrawList* list = ImGui::GetWindowDrawList();
            ImVec2 o = ImGui::GetWindowPos();
            list->AddRectFilled(o, ImVec2(o.x + float(cw), o.y + float(ch)), ImColor32(s.color));
            if (kind == SplashRequest::kVideo) {
                const double t =
                    std::chrono::duration<double>(Clock::now() - v->video_start).count();
                // Decodes until the next frame is in the future. When behind, several frames are
                // decoded in one pass and only the newest is shown. When the video ends, a looping
                // video rewinds, resets its clock and restarts its sound; otherwise the splash
                // ends.
                while (!v->ended && v->next_time <= t) {
                    CBitmap32 f;
                    double when = 0;
                    if (v->video.Next(f, when)) {
                        v->picture = std::move(f);
                        v->next_time = when;
                        ++v->frame_version;
                    } else if (loop && v->video.Rewind()) {
                        v->video_start = Clock::now();
                        v->next_time = 0;
                        v->StartSound();
                        // Leaves the loop after a rewind, so this frame shows the last picture and
                        // the first new frame is decoded on the next pass.
                        break;
                    } else {
                        v->ended = true;
                    }
                }
                if (v->ended) return 0;
            }
            if (v->picture.exists) {
                // Placement is worked out again every frame from the current picture size and
                // scale, centred in the window.
                SplashPlacement p =
                    PlaceSplash(v->picture.width, v->picture.height, cw, ch, s.scale);
                // The View's address, together with frame_version, identifies the picture to
                // dialog::Image, so every new frame replaces the previous one.
                dialog::Image(v.get(), v->frame_version, v->picture.pixels.data(), v->picture.width,
                              v->picture.height, float(p.x), float(p.y), float(p.w), float(p.h));
            } else {
                // Without a picture the splash is rich text in a scrolling child region, drawn as
                // on the information page.
                ImGui::SetCursorPos(ImVec2(0, 0));
                ImGui::BeginChild("##text", ImVec2(float(cw), float(ch)));
                float height = DrawRichText(v->text, 6, 4, float(cw) - 24);
                ImGui::SetCursorPos(ImVec2(0, height + 8));
                ImGui::Dummy(ImVec2(1, 1));
                ImGui::EndChild();
            }
            // Escape closes only if the settings allow a key stop, and a left or right click only
            // if they allow a mouse stop.
            if (s.stop_key && Pressed(SDL_SCANCODE_ESCAPE)) return 0;
            if (s.stop_mouse && (ImGui::IsMouseClicked(0) || ImGui::IsMouseClicked(1))) return 0;
            return kDialogOpen;
        };
        // Captures only the flag, so it can run after this method returns.
        auto restore_cursor = [cursor = s.cursor] {
            if (!cursor) SDL_ShowCursor(SDL_ENABLE);
        };
        // In the game window the game waits; in its own window it waits only when the splash
        // interrupts the game.
        if (in_game || s.interrupt) {
            host_.RunModal(spec, frame);
            restore_cursor();
            return true;
        }
        // If the modeless window does not open, the cursor is shown again at once; otherwise the
        // restore is handed to the host together with the frame.
        if (!host_.OpenModeless(spec, frame, restore_cursor)) restore_cursor();
        return true;
    }

  private:
    // Lays the paragraphs out word by word (each run in its own face and size), wrapping at
    // `width`; returns the height used.
    static float DrawRichText(const RichDocument& doc, float left, float top, float width) {
        // One measured word or tab of a line. style points into the document, so the document must
        // outlive the drawing.
        struct Piece {
            std::string text;
            const RichStyle* style;
            float w, h;
        };
        // y moves down one line at a time, and its final value is the height returned.
        float y = top;
        for (const RichParagraph& p : doc.paragraphs) {
            std::vector<Piece> line;
            float line_w = 0;
            // An empty line is as tall as its paragraph's first run, or 10 pt if there are no
            // runs, times 1.2. Example: 10 pt gives 13.33 px, times 1.2 makes 16 px.
            float empty_h = Pixels(p.runs.empty() ? 10 : p.runs.front().style.size) * 1.2f;
            auto flush = [&](bool last) {
                float h = 0;
                for (const Piece& pc : line) h = std::max(h, pc.h);
                if (line.empty()) h = empty_h;
                float x = left;
                if (p.align == RichAlign::Center) x = left + (width - line_w) / 2;
                if (p.align == RichAlign::Right) x = left + width - line_w;
                float gap = 0;
                if (p.align == RichAlign::Justify && !last && line.size() > 1)
                    gap = (width - line_w) / float(line.size() - 1);
                for (const Piece& pc : line) {
                    const RichStyle& st = *pc.style;
                    DialogFont f{st.font, Pixels(st.size), st.bold, st.italic};
                    dialog::Text(f, Argb(st.color), x, y + (h - pc.h), 0, pc.text, st.underline);
                    x += pc.w + gap;
                }
                y += h;
                line.clear();
                line_w = 0;
            };
            for (const RichRun& run : p.runs) {
                DialogFont f{run.style.font, Pixels(run.style.size), run.style.bold,
                             run.style.italic};
                // Splits the run into pieces, each either a word with the blanks that follow it or
                // a single tab.
                size_t i = 0;
                while (i < run.text.size()) {
                    // A word with its following blanks, or one tab.
                    size_t j = i;
                    if (run.text[j] == '\t') {
                        ++j;
                    } else {
                        while (j < run.text.size() && run.text[j] != ' ' && run.text[j] != '\t')
                            ++j;
                        while (j < run.text.size() && run.text[j] == ' ') ++j;
                    }
                    std::string word = run.text.substr(i, j - i);
                    i = j;
                    float w = 0, h = 0;
                    if (word == "\t") {
                        const float tab = 48;
                        float at = line_w;
                        // A tab advances to the next multiple of 48 pixels. Example: at line_w 50
                        // it is 96 - 50 = 46 wide; at 0 it is a full 48. It is drawn as a blank.
                        w = (std::floor(at / tab) + 1) * tab - at;
                        h = f.pixels;
                        word = " ";
                    } else {
                        dialog::Measure(f, 0, word, w, h);
                    }
                    // Wraps before a piece that would overflow. A piece wider than the whole width
                    // still goes on an empty line by itself.
                    if (line_w + w > width && !line.empty()) flush(false);
                    line.push_back({word, &run.style, w, h});
                    line_w += w;
                }
            }
            // Every paragraph ends with a flush, so even an empty paragraph takes up one line.
            flush(true);
        }
        return y;
    }

    // The message pictures with their transparent colour taken out, made again when the
    // settings' pictures change.
    void MaskPictures(const MessagePictures& pic) {
        // Rebuilt only when the pictures' generation changes. The cache starts at -1, so the first
        // call builds it, unless a generation of -1 is ever used.
        if (masked_generation_ == pic.generation) return;
        masked_generation_ = pic.generation;
        // When masking is off, the cache holds empty bitmaps, and Message draws the settings' own
        // pictures instead.
        masked_back_ = pic.background_transparent ? MaskedPicture(pic.background) : CBitmap32();
        for (size_t i = 0; i < 3; ++i)
            masked_buttons_[i] = pic.buttons_masked ? MaskedPicture(pic.buttons[i]) : CBitmap32();
    }

    DialogHost& host_;
    // The callback that fills in the game window's client rectangle; it may be empty.
    GameWindowRect game_;
    // The generation that masked_back_ and masked_buttons_ were built from.
    int32_t masked_generation_ = -1;
    CBitmap32 masked_back_;
    // One masked picture per button state: normal, under the mouse and pressed.
    std::array<CBitmap32, 3> masked_buttons_;
};

}  // namespace

// Returns the ImGui front end as a shared DialogFrontend. The host is held by reference and must
// outlive the result.
std::shared_ptr<DialogFrontend> MakeDialogWindows(DialogHost& host, GameWindowRect game_window) {
    return std::make_shared<DialogWindows>(host, std::move(game_window));
}

}  // namespace tb
