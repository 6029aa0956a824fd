// Keyboard, mouse and joystick functions. The state is the one the window's messages filled
// at the last check; the functions that process messages run that check first.
#include "world/input.h"

#include "functions/register.h"
#include "runner/runner.h"
#include "world/input_system.h"
#include "world/world.h"

namespace tb {

namespace {

using Args = const RValue*;

// Script arguments arrive as reals; key codes, button numbers and joystick numbers are rounded to
// a 32-bit integer here.
int32_t Int(Args args, int i = 0) {
    return RoundToInt32(args[i].real);
}

// Script booleans are the reals 1 and 0.
void Bool(RValue& result, bool b) {
    result.SetReal(b ? 1 : 0);
}

// False both when there is no input system and when the system reports that nothing more can
// arrive; WaitFor uses this to give up instead of looping.
bool CanArrive(const World& w) {
    return w.input.system && w.input.system->CanArrive();
}

// The game's own key press or release: it reaches the game as the window's would, a press
// with the character it types.
void GenerateKey(World& w, int32_t key, bool down) {
    // Codes outside 0 .. 255 are dropped, matching the 256-entry key arrays.
    if (key < 0 || key > 255) return;
    InputEvent e;
    e.kind = down ? InputEventKind::KeyDown : InputEventKind::KeyUp;
    e.code = key;
    // Only the press carries the typing flag; a release types nothing.
    e.types = down;
    // Without message processing nothing would ever take it.
    if (InputSystem* s = w.input.system) s->Generate(e);
}

// The waits for a key or a button check the messages every 50 ms until `done`; they end
// early when nothing can arrive any more (no window, or a replay that has nothing left for
// this step), where the original would wait for ever, and on a stop request (as Esc would:
// the run then stops at the step boundary).
template <class Done>
void WaitFor(World& w, Done&& done) {
    const std::function<bool()>& stop = w.hooks.stop_requested;
    // Messages are processed before `done` is tested, so an event already queued ends the wait
    // without any sleep; the sleep is given the same stop hook as the test.
    for (;;) {
        ProcessMessages(w);
        if (done() || !CanArrive(w) || (stop && stop())) return;
        w.clock.Wait(50000, {}, stop);
    }
}

#define INPUT_FN(name)                                                                 \
    void name(Runner& r, CInstance*, CInstance*, int, [[maybe_unused]] RValue& result, \
              [[maybe_unused]] Args args)

// --- keyboard

template <std::array<bool, 256> InputState::*Keys>
INPUT_FN(KeyboardCheck) {
    // The template parameter picks the held, pressed or released array, so one body serves all
    // three keyboard_check variants registered below.
    Bool(result, CheckKey(r.world.input.*Keys, Int(args)));
}

INPUT_FN(keyboard_check_direct) {
    Bool(result, CheckKeyDirect(r.world.input, Int(args)));
}

INPUT_FN(keyboard_key_press) {
    GenerateKey(r.world, Int(args), true);
}

INPUT_FN(keyboard_key_release) {
    GenerateKey(r.world, Int(args), false);
}

INPUT_FN(keyboard_set_map) {
    SetKeyMap(r.world.input, Int(args, 0), Int(args, 1));
}

INPUT_FN(keyboard_get_map) {
    const int32_t key = Int(args);
    result.SetReal(KeyMapOf(r.world.input, key));
}

INPUT_FN(keyboard_unset_map) {
    ResetKeyMap(r.world.input);
}

INPUT_FN(keyboard_get_numlock) {
    Bool(result, r.world.input.numlock);
}

INPUT_FN(keyboard_set_numlock) {
    // IsTrue turns the argument into the wanted state; when it already matches nothing is sent,
    // otherwise a press and a release of the Num Lock key are generated to toggle it.
    if (r.world.input.numlock == IsTrue(args[0].real)) return;
    GenerateKey(r.world, kKeyNumLock, true);
    GenerateKey(r.world, kKeyNumLock, false);
}

INPUT_FN(keyboard_clear) {
    // Pending messages are taken in first, so a press already queued is cleared now instead of
    // setting the key again at the next check.
    ProcessMessages(r.world);
    const int32_t key = Int(args);
    if (key < 0 || key > 255) return;
    InputState& in = r.world.input;
    in.key_held[size_t(key)] = in.key_pressed[size_t(key)] = in.key_released[size_t(key)] = false;
}

INPUT_FN(keyboard_wait) {
    World& w = r.world;
    // Zeroed first so a key from before the call does not end the wait at once; the loop then ends
    // on the first key the messages record.
    w.input.keyboard_lastkey = 0;
    WaitFor(w, [&w] { return w.input.keyboard_lastkey != 0; });
}

// --- mouse

template <std::array<bool, 4> InputState::*Buttons>
INPUT_FN(MouseCheck) {
    // As with keyboard_check, the member pointer selects the held, pressed or released array.
    Bool(result, CheckMouse(r.world.input.*Buttons, Int(args)));
}

INPUT_FN(mouse_clear) {
    ProcessMessages(r.world);
    const int32_t b = Int(args);
    // Buttons are 1 .. 3 in the 4-entry arrays; slot 0 is never cleared here.
    if (b < 1 || b > 3) return;
    InputState& in = r.world.input;
    in.mouse_held[size_t(b)] = in.mouse_pressed[size_t(b)] = in.mouse_released[size_t(b)] = false;
}

INPUT_FN(mouse_wait) {
    World& w = r.world;
    // Same as keyboard_wait, with the last mouse button in place of the last key.
    w.input.mouse_lastbutton = 0;
    WaitFor(w, [&w] { return w.input.mouse_lastbutton != 0; });
}

INPUT_FN(io_clear) {
    ProcessMessages(r.world);
    // Messages go first so queued events are absorbed before everything is cleared.
    ClearAll(r.world);
}

INPUT_FN(io_handle) {
    ProcessMessages(r.world);
}

// --- joysticks (the state of the last check; a joystick that is not there fails)

const JoystickInfo* Joystick(Runner& r, Args args) {
    // The script's joystick number goes through JoystickIndex to pick a slot; a slot whose present
    // flag is off counts as no joystick.
    const JoystickInfo& info = r.world.input.joystick_info[size_t(JoystickIndex(Int(args)))];
    return info.present ? &info : nullptr;
}

const JoystickPosition& Position(Runner& r, Args args) {
    return r.world.input.joystick[size_t(JoystickIndex(Int(args)))];
}

INPUT_FN(joystick_exists) {
    Bool(result, Joystick(r, args) != nullptr);
}

INPUT_FN(joystick_direction) {
    if (!Joystick(r, args)) {
        // A missing joystick answers 101 rather than a direction.
        result.SetReal(101);
        return;
    }
    const JoystickPosition& p = Position(r, args);
    result.SetReal(JoystickDirection(p.axes[0], p.axes[1]));
}

INPUT_FN(joystick_name) {
    const JoystickInfo* j = Joystick(r, args);
    // Names are cut to their first 32 characters; a missing joystick gives an empty string.
    result = RValue::String(RString(j ? j->name.substr(0, 32) : std::string()));
}

INPUT_FN(joystick_axes) {
    const JoystickInfo* j = Joystick(r, args);
    result.SetReal(j ? j->axis_count : 0);
}

INPUT_FN(joystick_buttons) {
    const JoystickInfo* j = Joystick(r, args);
    result.SetReal(j ? j->button_count : 0);
}

INPUT_FN(joystick_has_pov) {
    const JoystickInfo* j = Joystick(r, args);
    Bool(result, j && j->has_pov);
}

INPUT_FN(joystick_check_button) {
    const int32_t b = Int(args, 1);
    // Buttons are numbered 1 .. 32 and stored as a bit mask with button b in bit b - 1, e.g.
    // button 3 tests bit 2, value 4; when the joystick is absent or b is out of range the result
    // is left as the caller passed it.
    if (!Joystick(r, args) || b < 1 || b > 32) return;
    Bool(result, (Position(r, args).buttons >> (b - 1)) & 1u);
}

template <size_t Axis>
INPUT_FN(JoystickAxis) {
    // Raw axis values map linearly onto -1 .. 1: 0 gives -1, 32767 gives 0 and 65534 gives 1; with
    // no joystick the result is left untouched.
    if (Joystick(r, args)) result.SetReal(Position(r, args).axes[Axis] / 32767.0 - 1);
}

INPUT_FN(joystick_pov) {
    if (!Joystick(r, args)) {
        result.SetReal(-1);
        return;
    }
    // The hat reports hundredths of a degree, so 9000 becomes 90, while 65535 becomes 655.35,
    // above 360, and reads as -1.
    const double degrees = Position(r, args).pov / 100.0;
    // The centred hat reports 65535.
    result.SetReal(degrees > 360 ? -1 : degrees);
}

#undef INPUT_FN

}  // namespace

void RegisterInputFunctions(FunctionRegistry& r) {
    // Keyboard and mouse checks register one template instance per state array; the joystick axis
    // functions register JoystickAxis with indices 0 .. 5 in x, y, z, r, u, v order.
    r.Register("keyboard_check", &KeyboardCheck<&InputState::key_held>, 1);
    r.Register("keyboard_check_pressed", &KeyboardCheck<&InputState::key_pressed>, 1);
    r.Register("keyboard_check_released", &KeyboardCheck<&InputState::key_released>, 1);
    r.Register("keyboard_check_direct", &keyboard_check_direct, 1);
    r.Register("keyboard_key_press", &keyboard_key_press, 1);
    r.Register("keyboard_key_release", &keyboard_key_release, 1);
    r.Register("keyboard_set_map", &keyboard_set_map, 2);
    r.Register("keyboard_get_map", &keyboard_get_map, 1);
    r.Register("keyboard_unset_map", &keyboard_unset_map, 0);
    r.Register("keyboard_get_numlock", &keyboard_get_numlock, 0);
    r.Register("keyboard_set_numlock", &keyboard_set_numlock, 1);
    r.Register("keyboard_clear", &keyboard_clear, 1);
    r.Register("keyboard_wait", &keyboard_wait, 0);
    r.Register("mouse_check_button", &MouseCheck<&InputState::mouse_held>, 1);
    r.Register("mouse_check_button_pressed", &MouseCheck<&InputState::mouse_pressed>, 1);
    r.Register("mouse_check_button_released", &MouseCheck<&InputState::mouse_released>, 1);
    r.Register("mouse_clear", &mouse_clear, 1);
    r.Register("mouse_wait", &mouse_wait, 0);
    r.Register("io_clear", &io_clear, 0);
    r.Register("io_handle", &io_handle, 0);
    r.Register("joystick_exists", &joystick_exists, 1);
    r.Register("joystick_direction", &joystick_direction, 1);
    r.Register("joystick_name", &joystick_name, 1);
    r.Register("joystick_axes", &joystick_axes, 1);
    r.Register("joystick_buttons", &joystick_buttons, 1);
    r.Register("joystick_has_pov", &joystick_has_pov, 1);
    r.Register("joystick_check_button", &joystick_check_button, 2);
    r.Register("joystick_xpos", &JoystickAxis<0>, 1);
    r.Register("joystick_ypos", &JoystickAxis<1>, 1);
    r.Register("joystick_zpos", &JoystickAxis<2>, 1);
    r.Register("joystick_rpos", &JoystickAxis<3>, 1);
    r.Register("joystick_upos", &JoystickAxis<4>, 1);
    r.Register("joystick_vpos", &JoystickAxis<5>, 1);
    r.Register("joystick_pov", &joystick_pov, 1);
}

}  // namespace tb
