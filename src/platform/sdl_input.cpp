/*
 * Turns SDL events into the game's InputEvent stream: keys become the virtual-key codes of
 * VirtualKeyOf, typed text becomes code-page characters, and mouse positions are mapped into
 * region coordinates. Up to two joysticks are kept in fixed slots. Pump drains SDL's queue once
 * per call and appends events in arrival order. Cursor moves are held back and sent just before
 * the next key, button, wheel or close event, and once more at the end, so a burst of motion
 * yields at most one MouseMove per flush. Joystick state is read once, after the queue is empty.
 * Events of other windows go to foreign_event, and non-input window events go to window_event.
 */
#include "platform/sdl_input.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "dialogs/dialogs.h"
#include "graphics/graphics.h"
#include "runner/runner.h"
#include "system/code_page.h"
#include "world/world.h"

namespace tb {

namespace {

// The result is indexed by the keypad digit, and 0 means the scancode is not one of the keypad
// keys handled here, so VirtualKeyOf goes on to its own table.
int32_t KeypadKey(SDL_Scancode s, bool numlock) {
    // Without Num Lock the keypad is the block of arrows and page keys (5 is Clear).
    static constexpr int32_t kOff[10] = {45, 35, 40, 34, 37, 12, 39, 36, 38, 33};
    if (s == SDL_SCANCODE_KP_0) return numlock ? 96 : kOff[0];
    if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_9) {
        // Keypad 7 gives d = 7: with Num Lock that is 96 + 7 = 103; without it, kOff[7] = 36, the
        // same code VirtualKeyOf gives Home.
        const int d = 1 + (s - SDL_SCANCODE_KP_1);
        return numlock ? 96 + d : kOff[d];
    }
    // Without Num Lock the period gives 46, the code Delete gets below.
    if (s == SDL_SCANCODE_KP_PERIOD) return numlock ? 110 : 46;
    return 0;
}

// Only kind and code are set; callers fill x, y, id, info or position afterwards.
InputEvent Event(InputEventKind kind, int32_t code = 0) {
    InputEvent e;
    e.kind = kind;
    e.code = code;
    return e;
}

// Any other SDL button gives 0, and Pump drops the press entirely, position included.
int32_t MouseButton(uint8_t sdl_button) {
    switch (sdl_button) {
        case SDL_BUTTON_LEFT:
            return 1;
        case SDL_BUTTON_RIGHT:
            return 2;
        case SDL_BUTTON_MIDDLE:
            return 3;
        default:
            return 0;
    }
}

// Directions run clockwise from up in steps of 4500, so SDL_HAT_RIGHTDOWN gives 13500.
uint32_t HatHundredths(uint8_t hat) {
    switch (hat) {
        case SDL_HAT_UP:
            return 0;
        case SDL_HAT_RIGHTUP:
            return 4500;
        case SDL_HAT_RIGHT:
            return 9000;
        case SDL_HAT_RIGHTDOWN:
            return 13500;
        case SDL_HAT_DOWN:
            return 18000;
        case SDL_HAT_LEFTDOWN:
            return 22500;
        case SDL_HAT_LEFT:
            return 27000;
        case SDL_HAT_LEFTUP:
            return 31500;
        default:
            // Centred, and any combination not listed, gives 65535.
            return 65535;
    }
}

}  // namespace

// The checks run in order and the first match wins, so a letter keycode overrides the scancode and
// the keypad is settled before the general switch.
int32_t VirtualKeyOf(int32_t scancode, int32_t keycode, bool numlock) {
    const auto s = SDL_Scancode(scancode);
    // Letters follow the layout; keys that type no Latin letter keep their position.
    if (keycode >= SDLK_a && keycode <= SDLK_z) return 'A' + (keycode - SDLK_a);
    // Reached when the keycode is not a Latin letter, as on non-Latin layouts, so the physical
    // position decides.
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return 'A' + (s - SDL_SCANCODE_A);
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) return '1' + (s - SDL_SCANCODE_1);
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12) return 112 + (s - SDL_SCANCODE_F1);
    if (s >= SDL_SCANCODE_F13 && s <= SDL_SCANCODE_F24) return 124 + (s - SDL_SCANCODE_F13);
    // KP_ENTER, the keypad operators and Num Lock are not handled there and fall through to the
    // switch.
    if (const int32_t k = KeypadKey(s, numlock)) return k;
    switch (s) {
        case SDL_SCANCODE_0:
            return '0';
        case SDL_SCANCODE_BACKSPACE:
            return 8;
        case SDL_SCANCODE_TAB:
            return 9;
        case SDL_SCANCODE_CLEAR:
            return 12;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            return 13;
        case SDL_SCANCODE_PAUSE:
            return 19;
        case SDL_SCANCODE_CAPSLOCK:
            return 20;
        case SDL_SCANCODE_ESCAPE:
            return 27;
        case SDL_SCANCODE_SPACE:
            return 32;
        case SDL_SCANCODE_PAGEUP:
            return 33;
        case SDL_SCANCODE_PAGEDOWN:
            return 34;
        case SDL_SCANCODE_END:
            return 35;
        case SDL_SCANCODE_HOME:
            return 36;
        case SDL_SCANCODE_LEFT:
            return 37;
        case SDL_SCANCODE_UP:
            return 38;
        case SDL_SCANCODE_RIGHT:
            return 39;
        case SDL_SCANCODE_DOWN:
            return 40;
        case SDL_SCANCODE_PRINTSCREEN:
            return 44;
        case SDL_SCANCODE_INSERT:
            return 45;
        case SDL_SCANCODE_DELETE:
            return 46;
        case SDL_SCANCODE_HELP:
            return 47;
        case SDL_SCANCODE_LGUI:
            return 91;
        case SDL_SCANCODE_RGUI:
            return 92;
        case SDL_SCANCODE_APPLICATION:
            return 93;
        case SDL_SCANCODE_KP_MULTIPLY:
            return 106;
        case SDL_SCANCODE_KP_PLUS:
            return 107;
        case SDL_SCANCODE_KP_MINUS:
            return 109;
        case SDL_SCANCODE_KP_DIVIDE:
            return 111;
        case SDL_SCANCODE_NUMLOCKCLEAR:
            return 144;
        case SDL_SCANCODE_SCROLLLOCK:
            return 145;
        case SDL_SCANCODE_LSHIFT:
            return 160;
        case SDL_SCANCODE_RSHIFT:
            return 161;
        case SDL_SCANCODE_LCTRL:
            return 162;
        case SDL_SCANCODE_RCTRL:
            return 163;
        case SDL_SCANCODE_LALT:
            return 164;
        case SDL_SCANCODE_RALT:
            return 165;
        case SDL_SCANCODE_SEMICOLON:
            return 186;
        case SDL_SCANCODE_EQUALS:
            return 187;
        case SDL_SCANCODE_COMMA:
            return 188;
        case SDL_SCANCODE_MINUS:
            return 189;
        case SDL_SCANCODE_PERIOD:
            return 190;
        case SDL_SCANCODE_SLASH:
            return 191;
        case SDL_SCANCODE_GRAVE:
            return 192;
        case SDL_SCANCODE_LEFTBRACKET:
            return 219;
        case SDL_SCANCODE_BACKSLASH:
        case SDL_SCANCODE_NONUSHASH:
            return 220;
        case SDL_SCANCODE_RIGHTBRACKET:
            return 221;
        case SDL_SCANCODE_APOSTROPHE:
            return 222;
        case SDL_SCANCODE_NONUSBACKSLASH:
            return 226;
        default:
            return 0;
    }
}

// SDL_GetScancodeFromName gives SDL_SCANCODE_UNKNOWN for names it does not know, and those give 0.
int32_t VirtualKeyOfScancodeName(const char* name, bool numlock) {
    const SDL_Scancode s = SDL_GetScancodeFromName(name);
    // SDL's default layout: the letter keys type their letters.
    const int32_t key =
        s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z ? SDLK_a + (s - SDL_SCANCODE_A) : 0;
    return s == SDL_SCANCODE_UNKNOWN ? 0 : VirtualKeyOf(s, key, numlock);
}

// DecodeUtf8 reports how many bytes it consumed, and 0 means the input is malformed there.
void GameCharacters(std::string_view utf8, std::vector<int32_t>& out) {
    for (size_t i = 0; i < utf8.size();) {
        uint32_t cp = 0;
        const size_t n = DecodeUtf8(utf8, i, cp);
        if (n == 0) {  // malformed: dropped a byte at a time
            ++i;
            continue;
        }
        i += n;
        // Control characters come as keys, not as typed text.
        const int byte = ByteOfCodePoint(cp);
        // Results below 0x20, which includes any negative result, and 0x7F are skipped; Key
        // supplies Backspace, Tab, Return, Escape and Ctrl+letters as Char instead.
        if (byte >= 0x20 && byte != 0x7F) out.push_back(byte);
    }
}

// --- the window's events

struct SdlInput::Impl {
    // Stays true until the constructor says otherwise; headless, Pump hands on only window events.
    bool headless = true;
    // True only if the joystick subsystem came up, and only then does the destructor shut it down.
    bool joystick_system = false;
    SDL_Window* window = nullptr;
    uint32_t window_id = 0;
    const Graphics* graphics = nullptr;
    // Set when Pump first sends the Num Lock state, so that state is sent once.
    bool started = false;
    // The cursor position not handed on yet, and the last one handed on.
    bool move_pending = false;
    double move_x = 0, move_y = 0;
    // False until the first MouseMove goes out, so the first position is sent even if it equals
    // last_x and last_y.
    bool moved = false;
    double last_x = 0, last_y = 0;
    struct Stick {
        SDL_Joystick* joystick = nullptr;
        SDL_JoystickID id = -1;
        // Set by any axis, hat or button event of this stick and by opening it; Positions reads
        // the stick only when this is set.
        bool changed = false;
        // The last position sent, so an unchanged state sends nothing.
        JoystickPosition last;
    };
    std::array<Stick, 2> sticks;
    // Reused for each text event to avoid a fresh vector per event.
    std::vector<int32_t> chars;

    // While no window is set, events of every window count as ours.
    bool Ours(uint32_t id) const { return !window || id == window_id; }

    // Only records the latest position; nothing is sent until FlushMove, so several motion events
    // in one pump collapse into one.
    void Move(int x, int y) {
        double rx = x, ry = y;
        if (graphics) {
            const WindowState& ws = graphics->window;
            // SDL gives client-area coordinates, and ToRegion takes them offset by the client
            // origin.
            ws.ToRegion(ws.client_x + x, ws.client_y + y, rx, ry);
        }
        move_pending = true;
        move_x = rx;
        move_y = ry;
    }
    // The cursor wherever it is (also outside the window, or the headless one the game
    // sets), through the client area into the region.
    void Cursor() {
        // Runs after the event loop, so when the game window is attached its polled position
        // replaces whatever the motion events left, including positions outside the window.
        if (!graphics || !graphics->game_window.Attached()) return;
        int32_t sx = 0, sy = 0;
        graphics->game_window.MouseScreen(sx, sy);
        move_pending = true;
        graphics->window.ToRegion(sx, sy, move_x, move_y);
    }
    // Called before each key, button, wheel and close event, so a move is always reported ahead of
    // the click or key that followed it.
    void FlushMove(std::vector<InputEvent>& out) {
        if (!move_pending) return;
        move_pending = false;
        // The pending flag is cleared even when nothing is sent, so a repeat of the same position
        // is dropped.
        if (moved && move_x == last_x && move_y == last_y) return;
        moved = true;
        last_x = move_x;
        last_y = move_y;
        InputEvent e = Event(InputEventKind::MouseMove);
        e.x = move_x;
        e.y = move_y;
        out.push_back(e);
    }

    // The instance id is compared only for open slots, because an empty slot keeps id -1.
    int Slot(SDL_JoystickID id) const {
        for (int i = 0; i < 2; ++i)
            if (sticks[size_t(i)].joystick && sticks[size_t(i)].id == id) return i;
        return -1;
    }
    // device is SDL's device index, not an instance id; the stick goes into the first empty slot,
    // and with both slots full the device is ignored.
    void Added(int device, std::vector<InputEvent>& out) {
        for (int i = 0; i < 2; ++i) {
            Stick& s = sticks[size_t(i)];
            if (s.joystick) {
                // SDL can report a device that is already open, and a second open would take the
                // other slot.
                if (SDL_JoystickGetDeviceInstanceID(device) == s.id) return;  // opened already
                continue;
            }
            s.joystick = SDL_JoystickOpen(device);
            // If the open fails, no event is sent and the slot stays empty.
            if (!s.joystick) return;
            s.id = SDL_JoystickInstanceID(s.joystick);
            s.changed = true;
            // Resetting last and setting changed make Positions read the new stick on this pump; a
            // JoystickMove follows only if its state differs from a default JoystickPosition.
            s.last = JoystickPosition();
            InputEvent e = Event(InputEventKind::JoystickInfo);
            e.id = i;
            e.info.present = true;
            // Axes are capped at 6, buttons at 32 and the name at 32 characters, the same limits
            // Positions uses; a null name becomes empty.
            e.info.axis_count = std::clamp(SDL_JoystickNumAxes(s.joystick), 0, 6);
            e.info.button_count = std::clamp(SDL_JoystickNumButtons(s.joystick), 0, 32);
            e.info.has_pov = SDL_JoystickNumHats(s.joystick) > 0;
            const char* name = SDL_JoystickName(s.joystick);
            e.info.name = std::string(name ? name : "").substr(0, 32);
            out.push_back(e);
            return;
        }
    }
    void Removed(SDL_JoystickID id, std::vector<InputEvent>& out) {
        const int i = Slot(id);
        if (i < 0) return;
        Stick& s = sticks[size_t(i)];
        SDL_JoystickClose(s.joystick);
        // Resetting the slot frees it for the next device; the info event carries only the slot
        // id, with the other fields at their defaults.
        s = Stick();
        InputEvent e = Event(InputEventKind::JoystickInfo);
        e.id = i;
        out.push_back(e);
    }
    // One read of the whole state replaces the many SDL motion events of a pump, so a burst of
    // axis events yields at most one JoystickMove per stick.
    void Positions(std::vector<InputEvent>& out) {
        for (int i = 0; i < 2; ++i) {
            Stick& s = sticks[size_t(i)];
            if (!s.joystick || !s.changed) continue;
            s.changed = false;
            JoystickPosition p;
            const int axes = std::min(SDL_JoystickNumAxes(s.joystick), 6);
            for (int a = 0; a < axes; ++a)
                p.axes[size_t(a)] = uint32_t(int32_t(SDL_JoystickGetAxis(s.joystick, a)) + 32768);
            const int buttons = std::min(SDL_JoystickNumButtons(s.joystick), 32);
            for (int b = 0; b < buttons; ++b)
                if (SDL_JoystickGetButton(s.joystick, b)) p.buttons |= 1u << b;
            if (SDL_JoystickNumHats(s.joystick) > 0)
                p.pov = HatHundredths(SDL_JoystickGetHat(s.joystick, 0));
            // Events that change nothing, such as a button pressed and released between two pumps,
            // send nothing.
            if (p == s.last) continue;
            s.last = p;
            InputEvent e = Event(InputEventKind::JoystickMove);
            e.id = i;
            e.position = p;
            out.push_back(e);
        }
    }

    void Key(const SDL_KeyboardEvent& k, std::vector<InputEvent>& out) {
        const uint16_t mod = k.keysym.mod;
        // The Num Lock modifier bit decides the keypad codes for each key event, so the state is
        // read when the key happens.
        const int32_t vk = VirtualKeyOf(k.keysym.scancode, k.keysym.sym, mod & KMOD_NUM);
        if (vk == 0) return;
        // Key releases are sent for every mapped key, including the F4 of Alt+F4.
        if (k.type == SDL_KEYUP) {
            out.push_back(Event(InputEventKind::KeyUp, vk));
            return;
        }
        // 115 is F4 (112 + 3 from VirtualKeyOf); with Alt held the press becomes a single AltF4
        // event, and auto-repeats send nothing.
        if (vk == 115 && (mod & KMOD_ALT)) {
            if (!k.repeat) out.push_back(Event(InputEventKind::AltF4));
            return;
        }
        out.push_back(Event(InputEventKind::KeyDown, vk));
        // The characters of keys that type no text.
        int32_t c = 0;
        // Backspace, Tab, Return and Escape send their own code as a character; Ctrl with a letter
        // and no Alt sends 1 to 26 (Ctrl+A: 65 - 64 = 1).
        if (vk == 8 || vk == 9 || vk == 13 || vk == 27)
            c = vk;
        else if ((mod & KMOD_CTRL) && !(mod & KMOD_ALT) && vk >= 'A' && vk <= 'Z')
            c = vk - 64;
        if (c) out.push_back(Event(InputEventKind::Char, c));
    }
};

// Headless, no SDL subsystem is started, so the destructor has nothing to shut down.
SdlInput::SdlInput(bool headless) : impl_(std::make_unique<Impl>()) {
    impl_->headless = headless;
    if (headless) return;
    // SDL_InitSubSystem returns 0 on success.
    impl_->joystick_system = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    // Without this, SDL would not queue joystick events and Pump would never see sticks added or
    // moved.
    if (impl_->joystick_system) SDL_JoystickEventState(SDL_ENABLE);
}

// The sticks are closed before the subsystem is shut down.
SdlInput::~SdlInput() {
    for (Impl::Stick& s : impl_->sticks)
        if (s.joystick) SDL_JoystickClose(s.joystick);
    if (impl_->joystick_system) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

void SdlInput::SetWindow(void* sdl_window, const Graphics* graphics) {
    impl_->window = static_cast<SDL_Window*>(sdl_window);
    // With no window the id is 0, which Ours never consults because a null window accepts every
    // id.
    impl_->window_id = impl_->window ? SDL_GetWindowID(impl_->window) : 0;
    impl_->graphics = graphics;
}

// Pump uses a nonzero result to send events of other windows to foreign_event.
uint32_t SdlEventWindow(const SDL_Event& e) {
    switch (e.type) {
        case SDL_WINDOWEVENT:
            return e.window.windowID;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            return e.key.windowID;
        case SDL_TEXTINPUT:
            return e.text.windowID;
        case SDL_TEXTEDITING:
            return e.edit.windowID;
        case SDL_MOUSEMOTION:
            return e.motion.windowID;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            return e.button.windowID;
        case SDL_MOUSEWHEEL:
            return e.wheel.windowID;
        default:
            return 0;
    }
}

bool SdlInput::HasWindow() const {
    // True only with a window set on a non-headless input.
    return impl_->window != nullptr && !impl_->headless;
}

void SdlInput::Pump(std::vector<InputEvent>& out) {
    Impl& m = *impl_;
    // Without video or joysticks initialised there is no event queue to poll, and nothing is sent,
    // not even the Num Lock state.
    const bool events = SDL_WasInit(SDL_INIT_VIDEO) || m.joystick_system;
    if (!m.started && !m.headless && events) {
        m.started = true;
        // The first pump reports the Num Lock state so the game starts with the right keypad mode.
        out.push_back(Event(InputEventKind::NumLock, (SDL_GetModState() & KMOD_NUM) ? 1 : 0));
    }
    SDL_Event e;
    while (events && SDL_PollEvent(&e)) {
        // Only while a window is set: events of another window go to foreign_event and skip all
        // handling here, so they never reach window_event.
        if (foreign_event) {
            const uint32_t id = SdlEventWindow(e);
            if (id != 0 && m.window && id != m.window_id) {
                foreign_event(&e);
                continue;
            }
        }
        const bool window = e.type == SDL_WINDOWEVENT;
        // Window events of other windows are dropped here when no foreign_event is set.
        if (window && !m.Ours(e.window.windowID)) continue;
        if (m.headless) {
            // No input arrives headless; the window still follows its own events.
            if (window && window_event) window_event(&e);
            continue;
        }
        switch (e.type) {
            case SDL_QUIT:
                // Any pending move goes out before Close, so the close is the last event of the
                // pump.
                m.FlushMove(out);
                out.push_back(Event(InputEventKind::Close));
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    m.FlushMove(out);
                    out.push_back(Event(InputEventKind::Close));
                } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                           e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    out.push_back(Event(InputEventKind::Focus,
                                        e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED));
                }
                // Every window event of our window reaches window_event, including close and
                // focus.
                if (window_event) window_event(&e);
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                if (!m.Ours(e.key.windowID)) break;
                // Any pending move goes out before the key event.
                m.FlushMove(out);
                m.Key(e.key, out);
                break;
            case SDL_TEXTINPUT: {
                if (!m.Ours(e.text.windowID)) break;
                // Cleared because GameCharacters appends.
                m.chars.clear();
                GameCharacters(e.text.text, m.chars);
                for (int32_t c : m.chars) out.push_back(Event(InputEventKind::Char, c));
                break;
            }
            case SDL_MOUSEMOTION:
                // Motion is only recorded; FlushMove sends it later.
                if (m.Ours(e.motion.windowID)) m.Move(e.motion.x, e.motion.y);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                if (!m.Ours(e.button.windowID)) break;
                const int32_t b = MouseButton(e.button.button);
                if (!b) break;
                // The click position replaces any pending motion and is flushed first, so the game
                // sees the cursor where the button was pressed.
                m.Move(e.button.x, e.button.y);
                m.FlushMove(out);
                out.push_back(Event(e.type == SDL_MOUSEBUTTONDOWN ? InputEventKind::MouseDown
                                                                  : InputEventKind::MouseUp,
                                    b));
                break;
            }
            case SDL_MOUSEWHEEL: {
                if (!m.Ours(e.wheel.windowID)) break;
                int y = e.wheel.y;
                // With a flipped direction SDL reports the opposite sign, so y is negated to keep
                // up as WheelUp.
                if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
                m.FlushMove(out);
                // One event per SDL wheel event, whatever its size; a zero y sends nothing.
                if (y > 0) out.push_back(Event(InputEventKind::WheelUp));
                if (y < 0) out.push_back(Event(InputEventKind::WheelDown));
                break;
            }
            case SDL_JOYDEVICEADDED:
                m.Added(e.jdevice.which, out);
                break;
            case SDL_JOYDEVICEREMOVED:
                m.Removed(e.jdevice.which, out);
                break;
            case SDL_JOYAXISMOTION:
            case SDL_JOYHATMOTION:
            case SDL_JOYBUTTONDOWN:
            case SDL_JOYBUTTONUP: {
                // The instance id is read through jaxis for all four kinds; events of sticks not
                // in a slot are ignored.
                const int i = m.Slot(e.jaxis.which);
                if (i >= 0) m.sticks[size_t(i)].changed = true;
                break;
            }
            default:
                break;
        }
    }
    // Cursor, then the flush, then Positions: the polled cursor becomes the last move of the pump,
    // and joystick events come after all queued events.
    m.Cursor();
    m.FlushMove(out);
    m.Positions(out);
}

bool SdlInput::Ask(std::string_view text) {
    // A std::string copy gives the message box a null-terminated text, which a string_view need
    // not have.
    const std::string t(text);
    // Headless or without video, the message is written out and the answer is Yes.
    if (impl_->headless || !SDL_WasInit(SDL_INIT_VIDEO)) {
        WriteHeadlessMessage(text);
        return true;
    }
    // Enter picks Yes (1) and Escape picks No (0).
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
    };
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.window = impl_->window;
    box.title = "Tamberlo Player";
    box.message = t.c_str();
    box.numbuttons = 2;
    box.buttons = buttons;
    int answer = 0;
    // If the box cannot be shown, the answer is Yes.
    if (SDL_ShowMessageBox(&box, &answer) != 0) return true;
    return answer == 1;
}

// --- the runner's stages

}  // namespace tb
