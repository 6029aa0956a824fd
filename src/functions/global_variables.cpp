// The game-wide built-in variables: they ignore the instance of the access. Values of the
// running game live in the World, room values in the current room; without a world (the
// language alone) their getters give 0 or empty text and their setters refuse.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <type_traits>

#include "functions/builtin_variables.h"
#include "resources/game.h"
#include "resources/room.h"
#include "runner/runner.h"
#include "script/errors.h"
#include "system/date_time.h"
#include "world/events.h"
#include "world/world.h"

namespace tb {

namespace {

// These are the event type and numbers passed to DispatchToAll when lives or health run out.
constexpr int32_t kOtherEvent = 7;
constexpr int32_t kNoMoreLives = 6;
constexpr int32_t kNoMoreHealth = 9;
// instance_id returns this for a position where no instance is found.
constexpr int32_t kNoInstance = -4;

// --- values in and out of the fields' types

double ToReal(bool v) {
    return v ? 1 : 0;
}
double ToReal(int32_t v) {
    return v;
}
double ToReal(double v) {
    return v;
}
RValue ToValue(bool v) {
    return RValue::Real(ToReal(v));
}
RValue ToValue(int32_t v) {
    return RValue::Real(v);
}
RValue ToValue(double v) {
    return RValue::Real(v);
}
RValue ToValue(const std::string& v) {
    return RValue::String(RString(v));
}

// A flag stores whether the rounded value is greater than 0.5.
void Store(bool& field, const RValue& v) {
    field = RoundToInt64(v.real) > 0;
}
void Store(int32_t& field, const RValue& v) {
    // Integer fields store the rounded real value.
    field = RoundToInt32(v.real);
}
void Store(double& field, const RValue& v) {
    field = v.real;
}
void Store(std::string& field, const RValue& v) {
    field = v.text.str();
}

// An array index outside 0 .. 7 means element 0.
size_t Layer(int32_t index) {
    // For example, background_x[9] and background_x[-1] both read and write layer 0.
    return index >= 0 && index < kRoomLayers ? size_t(index) : 0;
}

// --- fields of the world, the current room, its layers and views

// Real 0, or empty text for a text field: what a variable reads without a world or room.
template <class T>
RValue Nothing() {
    // decltype of a member access through a pointer is a reference type, so the cv qualifiers and
    // the reference are removed before the comparison. Without that, a text field would read as
    // real 0.
    if constexpr (std::is_same_v<std::remove_cvref_t<T>, std::string>)
        return RValue::String(RString());
    else
        return RValue::Real(0);
}

template <auto Field>
bool GetWorld(Runner& r, CInstance*, int32_t, RValue& out) {
    out = ToValue(r.world.*Field);
    return true;
}
template <auto Field>
bool SetWorld(Runner& r, CInstance*, int32_t, const RValue& v) {
    Store(r.world.*Field, v);
    return true;
}

template <auto Field>
bool GetRoom(Runner& r, CInstance*, int32_t, RValue& out) {
    // Getters always succeed and give Nothing when there is no room. Setters return false instead,
    // so the write is reported as not done.
    out =
        r.engine.room ? ToValue(r.engine.room->*Field) : Nothing<decltype(r.engine.room->*Field)>();
    return true;
}
template <auto Field>
bool SetRoom(Runner& r, CInstance*, int32_t, const RValue& v) {
    if (!r.engine.room) return false;
    Store(r.engine.room->*Field, v);
    return true;
}

template <auto Field>
bool GetBack(Runner& r, CInstance*, int32_t i, RValue& out) {
    // The index picks the layer through Layer, and with no room the value is real 0.
    out = RValue::Real(r.engine.room ? ToReal(r.engine.room->backgrounds[Layer(i)].*Field) : 0);
    return true;
}
template <auto Field>
bool SetBack(Runner& r, CInstance*, int32_t i, const RValue& v) {
    if (!r.engine.room) return false;
    Store(r.engine.room->backgrounds[Layer(i)].*Field, v);
    return true;
}

template <auto Field>
bool GetView(Runner& r, CInstance*, int32_t i, RValue& out) {
    out = RValue::Real(r.engine.room ? ToReal(r.engine.room->views[Layer(i)].*Field) : 0);
    return true;
}
template <auto Field>
bool SetView(Runner& r, CInstance*, int32_t i, const RValue& v) {
    if (!r.engine.room) return false;
    Store(r.engine.room->views[Layer(i)].*Field, v);
    return true;
}

template <auto Field>
bool GetInput(Runner& r, CInstance*, int32_t, RValue& out) {
    out = ToValue(r.world.input.*Field);
    return true;
}
// The input state takes only its valid range; other values are ignored, not refused.
template <auto Field, int32_t Low, int32_t High>
bool SetInput(Runner& r, CInstance*, int32_t, const RValue& v) {
    // The value is rounded to 64 bits first, so a huge value falls outside the range instead of
    // wrapping into it. For example, setting mouse_button to 4 keeps the old value.
    const int64_t n = RoundToInt64(v.real);
    if (n >= Low && n <= High) r.world.input.*Field = int32_t(n);
    return true;
}

// --- arguments

// argument[i]: an index outside the slots means slot 0.
int ArgumentSlot(int32_t index) {
    // For example, argument[-1] reads and writes the same slot as argument0.
    return index >= 0 && index < kMaxArguments ? index : 0;
}

bool GetArgumentRelative(Runner& r, CInstance*, int32_t, RValue& out) {
    out = RValue::Real(r.world.argument_relative ? 1 : 0);
    return true;
}

bool GetArgument(Runner& r, CInstance*, int32_t index, RValue& out) {
    out = r.engine.arguments.Get(size_t(ArgumentSlot(index)));
    return true;
}
bool SetArgument(Runner& r, CInstance*, int32_t index, const RValue& v) {
    r.engine.arguments[size_t(ArgumentSlot(index))] = v;
    return true;
}

template <int N>
bool GetArgumentN(Runner& r, CInstance*, int32_t, RValue& out) {
    out = r.engine.arguments.Get(N);
    return true;
}
template <int N>
bool SetArgumentN(Runner& r, CInstance*, int32_t, const RValue& v) {
    r.engine.arguments[N] = v;
    return true;
}

// --- rooms

bool GetRoomIndex(Runner& r, CInstance*, int32_t, RValue& out) {
    out = RValue::Real(r.world.room);
    return true;
}
// The change happens at the end of the step; a room that does not exist ends the game.
bool SetRoomIndex(Runner& r, CInstance*, int32_t, const RValue& v) {
    // The function returns true even for a missing room, so the assignment itself is not counted
    // as refused. The room changes only later, through pending_change.
    const int32_t index = RoundToInt32(v.real);
    if (!r.game.rooms.Exists(index)) {
        ShowRuntimeError(r.engine, "Unexisting room number: " + std::to_string(index), true);
        return true;
    }
    r.world.pending_change = index;
    return true;
}

bool GetRoomFirst(Runner& r, CInstance*, int32_t, RValue& out) {
    // The first and last rooms are taken from the room order, not from the lowest and highest room
    // indexes.
    out = RValue::Real(FirstRoom(r.game.room_order));
    return true;
}
bool GetRoomLast(Runner& r, CInstance*, int32_t, RValue& out) {
    out = RValue::Real(LastRoom(r.game.room_order));
    return true;
}

// At least one frame is always shown.
bool SetTransitionSteps(Runner& r, CInstance*, int32_t, const RValue& v) {
    // For example, 0 and -3 both become 1.
    r.world.transition_steps = std::max(RoundToInt32(v.real), 1);
    return true;
}

bool SetRoomSpeed(Runner& r, CInstance*, int32_t, const RValue& v) {
    if (!r.engine.room) return false;
    // The value is rounded to 64 bits, so anything above INT32_MAX is clamped instead of wrapping.
    // 0 and negative values are refused with the error, and the old speed stays.
    const int64_t speed = RoundToInt64(v.real);
    if (speed <= 0) {
        ShowRuntimeError(r.engine, "Trying to set the room speed to a value <= 0.", false);
        return false;
    }
    r.engine.room->Speed = int32_t(speed > INT32_MAX ? INT32_MAX : speed);
    return true;
}

bool GetInstanceCount(Runner& r, CInstance*, int32_t, RValue& out) {
    out = RValue::Real(r.engine.room ? r.engine.room->InstanceCount() : 0);
    return true;
}
bool GetInstanceId(Runner& r, CInstance*, int32_t i, RValue& out) {
    // i is a position among the room's instances, and a position with no instance reads
    // kNoInstance.
    const CInstance* inst = r.engine.room ? r.engine.room->GetInstance(i) : nullptr;
    out = RValue::Real(inst ? inst->id : kNoInstance);
    return true;
}

// The size of the layer's background resource; 0 when it does not exist.
template <auto Field>
bool GetBackSize(Runner& r, CInstance*, int32_t i, RValue& out) {
    const CBackground* b = nullptr;
    // BackgroundIndex names a background resource. An index with none gives null, so the width and
    // height read 0.
    if (r.engine.room)
        b = r.game.backgrounds.Get(r.engine.room->backgrounds[Layer(i)].BackgroundIndex);
    out = RValue::Real(b ? b->*Field : 0);
    return true;
}

// --- score, lives, health

// Lives and health falling from above 0 to 0 or less raise their event in every instance,
// unless the game is already leaving the room.
void RaiseWhenExhausted(World& w, bool exhausted, int32_t number) {
    // kNoChange in pending_change means no room change is waiting.
    if (exhausted && w.pending_change == kNoChange) DispatchToAll(w, kOtherEvent, number);
}

bool SetLives(Runner& r, CInstance*, int32_t, const RValue& v) {
    World& w = r.world;
    const int32_t old = w.lives;
    w.lives = RoundToInt32(v.real);
    // For example, setting lives from 1 to 0 raises the event, but setting them from 0 to -1 does
    // not, because the old value was not above 0.
    RaiseWhenExhausted(w, old > 0 && w.lives <= 0, kNoMoreLives);
    return true;
}

bool SetHealth(Runner& r, CInstance*, int32_t, const RValue& v) {
    World& w = r.world;
    const double old = w.health;
    w.health = v.real;
    // The test !(health > 0) also counts NaN as exhausted, which health <= 0 would not.
    RaiseWhenExhausted(w, old > 0 && !(w.health > 0), kNoMoreHealth);
    return true;
}

// The caption shows the score only once the game has written show_score or scored.
bool SetShowScore(Runner& r, CInstance*, int32_t, const RValue& v) {
    Store(r.world.show_score, v);
    // The flag records that the game wrote show_score, whatever value it wrote.
    r.world.show_score_set = true;
    return true;
}

// --- game, directories and mode

bool GetGameId(Runner& r, CInstance*, int32_t, RValue& out) {
    out = RValue::Real(r.game.game_id);
    return true;
}

bool GetWorkingDirectory(Runner&, CInstance*, int32_t, RValue& out) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::current_path(ec);
    // If the current directory cannot be read, the result is empty text.
    out = RValue::String(RString(ec ? std::string() : p.string()));
    return true;
}

bool GetTempDirectory(Runner& r, CInstance*, int32_t, RValue& out) {
    out = RValue::String(RString(r.files.temp_dir));
    return true;
}

// Found once: the executable does not move while it runs.
const std::string& ProgramDirectory() {
    // A function-local static is set up once, on first use. /proc/self/exe links to the running
    // executable; if it cannot be read, the current directory is used, and if that fails too the
    // text is empty.
    static const std::string dir = [] {
        std::error_code ec;
        std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        std::filesystem::path folder = ec ? std::filesystem::current_path(ec) : exe.parent_path();
        std::string text = ec ? std::string() : folder.string();
        while (text.size() > 1 && (text.back() == '/' || text.back() == '\\')) text.pop_back();
        return text;
    }();
    return dir;
}

bool GetProgramDirectory(Runner&, CInstance*, int32_t, RValue& out) {
    out = RValue::String(RString(ProgramDirectory()));
    return true;
}

bool GetSecureMode(Runner& r, CInstance*, int32_t, RValue& out) {
    out = RValue::Real(r.engine.settings.secure_mode ? 1 : 0);
    return true;
}

// --- input

bool GetMouseX(Runner& r, CInstance*, int32_t, RValue& out) {
    // The stored coordinates are rounded, so the game always sees whole numbers.
    out = RValue::Real(double(RoundToInt64(r.world.input.mouse_x)));
    return true;
}
bool GetMouseY(Runner& r, CInstance*, int32_t, RValue& out) {
    out = RValue::Real(double(RoundToInt64(r.world.input.mouse_y)));
    return true;
}

bool GetLastChar(Runner& r, CInstance*, int32_t, RValue& out) {
    out = RValue::String(RString(r.world.input.keyboard_lastchar));
    return true;
}
bool SetLastChar(Runner& r, CInstance*, int32_t, const RValue& v) {
    const std::string_view text = v.text.view();
    // Only the first byte of the text is kept, and empty text leaves the old character unchanged.
    if (!text.empty()) r.world.input.keyboard_lastchar.assign(1, text.front());
    return true;
}

bool GetKeyboardString(Runner& r, CInstance*, int32_t, RValue& out) {
    out = RValue::String(RString(r.world.input.keyboard_string));
    return true;
}
bool SetKeyboardString(Runner& r, CInstance*, int32_t, const RValue& v) {
    r.world.input.keyboard_string = v.text.str();
    return true;
}

// --- clock

bool GetCurrentTime(Runner& r, CInstance*, int32_t, RValue& out) {
    using namespace std::chrono;
    // A virtual-clock run reads its own clock, so that a replay sees the same times.
    if (r.world.clock.virtual_time) {
        // Integer division by 1000 drops the remainder before the conversion to a real.
        out = RValue::Real(double(r.world.clock.virtual_now / 1000));
        return true;
    }
    // The epoch of steady_clock is unspecified, so this count of milliseconds only measures
    // intervals and is not a time of day.
    out = RValue::Real(
        double(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()));
    return true;
}

enum class Part { kYear, kMonth, kDay, kWeekday, kHour, kMinute, kSecond };

template <Part P>
bool GetCurrent(Runner&, CInstance*, int32_t, RValue& out) {
    // Each read calls LocalNow again, so reading the year and then the hour can straddle a change
    // of day.
    const DatePoint now = LocalNow();
    const CivilDate date = CivilFromDays(now.day);
    // For example, ms 45296000 gives hour 12, minute 34 (754 % 60) and second 56 (45296 % 60).
    const double parts[] = {double(date.year),         double(date.month),
                            double(date.day),          double(Weekday(now.day)),
                            double(now.ms / 3600000),  double(now.ms / 60000 % 60),
                            double(now.ms / 1000 % 60)};
    // int(P) indexes the parts array, so the order of Part must match the order of the array.
    out = RValue::Real(parts[int(P)]);
    return true;
}

// --- the event being run

template <int32_t EventContext::*Field>
bool GetEvent(Runner& r, CInstance*, int32_t, RValue& out) {
    // The value comes from the event currently being run, stored in the engine's event context.
    out = RValue::Real(r.engine.event.*Field);
    return true;
}

// --- errors

bool GetErrorOccurred(Runner& r, CInstance*, int32_t, RValue& out) {
    out = RValue::Real(r.engine.errors.error_occurred ? 1 : 0);
    return true;
}
// Not rounded: 0.5 already counts as true.
bool SetErrorOccurred(Runner& r, CInstance*, int32_t, const RValue& v) {
    r.engine.errors.error_occurred = v.real >= 0.5;
    return true;
}

bool GetErrorLast(Runner& r, CInstance*, int32_t, RValue& out) {
    out = RValue::String(RString(r.engine.errors.last_error));
    return true;
}
bool SetErrorLast(Runner& r, CInstance*, int32_t, const RValue& v) {
    r.engine.errors.last_error = v.text.str();
    return true;
}

// One row of the variable table, giving the name and the access functions the variable table
// registers.
struct Entry {
    const char* name;
    BuiltinGetter get;
    BuiltinSetter set;  // null: read-only
};

// Each macro pairs the getter and setter for the same member pointer, so a field is named only
// once in the table.
#define TB_WORLD(name, field) \
    { name, &GetWorld<&World::field>, &SetWorld<&World::field> }
#define TB_ROOM(name, field) \
    { name, &GetRoom<&CRoom::field>, &SetRoom<&CRoom::field> }
#define TB_BACK(name, field) \
    { name, &GetBack<&CBack::field>, &SetBack<&CBack::field> }
#define TB_VIEW(name, field) \
    { name, &GetView<&CView::field>, &SetView<&CView::field> }

// In their fixed order (a variable's id is its position); a new variable is one line here.
constexpr Entry kVariables[] = {
    {"argument_relative", &GetArgumentRelative, nullptr},
    {"argument", &GetArgument, &SetArgument},
    {"argument0", &GetArgumentN<0>, &SetArgumentN<0>},
    {"argument1", &GetArgumentN<1>, &SetArgumentN<1>},
    {"argument2", &GetArgumentN<2>, &SetArgumentN<2>},
    {"argument3", &GetArgumentN<3>, &SetArgumentN<3>},
    {"argument4", &GetArgumentN<4>, &SetArgumentN<4>},
    {"argument5", &GetArgumentN<5>, &SetArgumentN<5>},
    {"argument6", &GetArgumentN<6>, &SetArgumentN<6>},
    {"argument7", &GetArgumentN<7>, &SetArgumentN<7>},
    {"argument8", &GetArgumentN<8>, &SetArgumentN<8>},
    {"argument9", &GetArgumentN<9>, &SetArgumentN<9>},
    {"argument10", &GetArgumentN<10>, &SetArgumentN<10>},
    {"argument11", &GetArgumentN<11>, &SetArgumentN<11>},
    {"argument12", &GetArgumentN<12>, &SetArgumentN<12>},
    {"argument13", &GetArgumentN<13>, &SetArgumentN<13>},
    {"argument14", &GetArgumentN<14>, &SetArgumentN<14>},
    {"argument15", &GetArgumentN<15>, &SetArgumentN<15>},
    {"room", &GetRoomIndex, &SetRoomIndex},
    {"room_first", &GetRoomFirst, nullptr},
    {"room_last", &GetRoomLast, nullptr},
    TB_WORLD("transition_kind", transition_kind),
    {"transition_steps", &GetWorld<&World::transition_steps>, &SetTransitionSteps},
    TB_WORLD("score", score),
    {"lives", &GetWorld<&World::lives>, &SetLives},
    {"health", &GetWorld<&World::health>, &SetHealth},
    {"game_id", &GetGameId, nullptr},
    {"working_directory", &GetWorkingDirectory, nullptr},
    {"temp_directory", &GetTempDirectory, nullptr},
    {"program_directory", &GetProgramDirectory, nullptr},
    {"instance_count", &GetInstanceCount, nullptr},
    {"instance_id", &GetInstanceId, nullptr},
    {"room_width", &GetRoom<&CRoom::Width>, nullptr},
    {"room_height", &GetRoom<&CRoom::Height>, nullptr},
    TB_ROOM("room_caption", Caption),
    {"room_speed", &GetRoom<&CRoom::Speed>, &SetRoomSpeed},
    TB_ROOM("room_persistent", Persistent),
    TB_ROOM("background_color", Color),
    TB_ROOM("background_showcolor", ShowColor),
    TB_BACK("background_visible", Visible),
    TB_BACK("background_foreground", Foreground),
    TB_BACK("background_htiled", HTiled),
    TB_BACK("background_vtiled", VTiled),
    TB_BACK("background_index", BackgroundIndex),
    TB_BACK("background_blend", Blend),
    TB_BACK("background_x", X),
    TB_BACK("background_y", Y),
    TB_BACK("background_xscale", XScale),
    TB_BACK("background_yscale", YScale),
    TB_BACK("background_hspeed", HSpeed),
    TB_BACK("background_vspeed", VSpeed),
    TB_BACK("background_alpha", Alpha),
    {"background_width", &GetBackSize<&CBackground::Width>, nullptr},
    {"background_height", &GetBackSize<&CBackground::Height>, nullptr},
    TB_ROOM("view_enabled", ViewsEnabled),
    {"view_current", &GetWorld<&World::view_current>, nullptr},
    TB_VIEW("view_visible", Visible),
    TB_VIEW("view_xview", XView),
    TB_VIEW("view_yview", YView),
    TB_VIEW("view_wview", WView),
    TB_VIEW("view_hview", HView),
    TB_VIEW("view_xport", XPort),
    TB_VIEW("view_yport", YPort),
    TB_VIEW("view_wport", WPort),
    TB_VIEW("view_hport", HPort),
    TB_VIEW("view_hborder", HBorder),
    TB_VIEW("view_vborder", VBorder),
    TB_VIEW("view_hspeed", HSpeed),
    TB_VIEW("view_vspeed", VSpeed),
    TB_VIEW("view_object", Object),
    TB_VIEW("view_angle", Angle),
    {"mouse_x", &GetMouseX, nullptr},
    {"mouse_y", &GetMouseY, nullptr},
    {"mouse_button", &GetInput<&InputState::mouse_button>,
     &SetInput<&InputState::mouse_button, 1, 3>},
    {"mouse_lastbutton", &GetInput<&InputState::mouse_lastbutton>,
     &SetInput<&InputState::mouse_lastbutton, 1, 3>},
    {"keyboard_key", &GetInput<&InputState::keyboard_key>,
     &SetInput<&InputState::keyboard_key, 0, 255>},
    {"keyboard_lastkey", &GetInput<&InputState::keyboard_lastkey>,
     &SetInput<&InputState::keyboard_lastkey, 0, 255>},
    {"keyboard_lastchar", &GetLastChar, &SetLastChar},
    {"keyboard_string", &GetKeyboardString, &SetKeyboardString},
    TB_WORLD("cursor_sprite", cursor_sprite),
    {"show_score", &GetWorld<&World::show_score>, &SetShowScore},
    TB_WORLD("show_lives", show_lives),
    TB_WORLD("show_health", show_health),
    TB_WORLD("caption_score", caption_score),
    TB_WORLD("caption_lives", caption_lives),
    TB_WORLD("caption_health", caption_health),
    {"fps", &GetWorld<&World::fps>, nullptr},
    {"current_time", &GetCurrentTime, nullptr},
    {"current_year", &GetCurrent<Part::kYear>, nullptr},
    {"current_month", &GetCurrent<Part::kMonth>, nullptr},
    {"current_day", &GetCurrent<Part::kDay>, nullptr},
    {"current_weekday", &GetCurrent<Part::kWeekday>, nullptr},
    {"current_hour", &GetCurrent<Part::kHour>, nullptr},
    {"current_minute", &GetCurrent<Part::kMinute>, nullptr},
    {"current_second", &GetCurrent<Part::kSecond>, nullptr},
    {"event_type", &GetEvent<&EventContext::type>, nullptr},
    {"event_number", &GetEvent<&EventContext::number>, nullptr},
    {"event_object", &GetEvent<&EventContext::object>, nullptr},
    {"event_action", &GetEvent<&EventContext::action>, nullptr},
    {"secure_mode", &GetSecureMode, nullptr},
    {"error_occurred", &GetErrorOccurred, &SetErrorOccurred},
    {"error_last", &GetErrorLast, &SetErrorLast},
};

#undef TB_WORLD
#undef TB_ROOM
#undef TB_BACK
#undef TB_VIEW

}  // namespace

// Walks kVariables in order and passes each getter and setter through unchanged, so a null setter
// makes the variable read-only.
void RegisterGlobalVariables(ScriptEngine& engine) {
    BuiltinVariableTable& table = engine.builtin_variables;
    for (const Entry& e : kVariables) table.Register(e.name, e.get, e.set);
}

}  // namespace tb
