/*
 * Produces the debugger's texts and carries out its commands on a running game. Values are
 * formatted by DebugValueText and DebugVariableLine; built-in variables are read through the
 * engine's getter table, using a temporary instance (id 0, object 0) where no instance is chosen.
 * Watches are compiled when their text first appears or changes and are evaluated on each refresh,
 * with pending errors cleared after both. Run, Pause, Step, Restart and Stop only change the
 * world's flags; AfterStep, called after each step, holds the game while paused and turns a Step
 * request into one more step followed by a pause.
 */
#include "runner/debug_info.h"

#include <cmath>
#include <cstdio>

#include "resources/game.h"
#include "resources/room.h"
#include "runner/runner.h"
#include "script/code.h"
#include "script/interpreter.h"
#include "system/real_text.h"
#include "world/collision.h"
#include "world/instance.h"
#include "world/world.h"

namespace tb {

namespace {

constexpr const char* kCompileError = "COMPILE ERROR";

const std::string kSeparator(32, '_');

// Absolute tolerance of 1e-12, used both for whole numbers and for the decimal tests.
bool Near(double a, double b) {
    return std::fabs(a - b) <= 1e-12;
}

// The value of a built-in variable for `instance` (0 when there is no such variable).
RValue Builtin(Runner& r, CInstance* instance, std::string_view name) {
    RValue v;
    // A name with no getter, or a getter that fails, leaves the default RValue.
    const BuiltinVariable* b = r.engine.builtin_variables.At(r.engine.builtin_variables.Find(name));
    if (b && b->get && !b->get(r, instance, 0, v)) v = RValue();
    return v;
}

// The temporary instance of the watches and of Execute Code: id 0, object 0.
CInstance TemporaryInstance() {
    CInstance t;
    t.id = 0;
    t.object_index = 0;
    return t;
}

std::string Lines(Runner& r, CInstance* instance, std::initializer_list<const char*> names) {
    std::string out;
    for (const char* n : names) out += DebugVariableLine(n, Builtin(r, instance, n));
    return out;
}

std::string Own(Runner& r, const CVariableList& list) {
    std::string out;
    for (const RVariable& v : list.Items())
        out += DebugVariableLine(r.engine.VariableNameOf(v.id), v.value);
    return out;
}

// Only spaces are trimmed, at both ends; an all-blank text is not numeric, while "  12 " parses as
// 12.
bool Numeric(std::string_view text, double& out) {
    size_t a = 0, b = text.size();
    while (a < b && text[a] == ' ') ++a;
    while (b > a && text[b - 1] == ' ') --b;
    return a < b && ParseReal(text.substr(a, b - a), out);
}

}  // namespace

// Strings come back as they are. Non-finite reals use %f; whole reals below 9.2e18 in size print
// as integers; otherwise the first of 2, 4, 6 or 8 decimals that holds the value exactly within
// the tolerance is used, else 10. So 3 gives "3", 2.5 gives "2.50" (250 is whole) and 0.125 gives
// "0.1250" (12.5 is not whole, 1250 is).
std::string DebugValueText(const RValue& v) {
    if (v.IsString()) return v.text.str();
    const double x = v.real;
    char buf[64];
    if (!std::isfinite(x)) {
        std::snprintf(buf, sizeof buf, "%f", x);
        return buf;
    }
    if (Near(x, std::round(x)) && std::fabs(x) < 9.2e18) {
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(std::llround(x)));
        return buf;
    }
    for (int d : {2, 4, 6, 8}) {
        const double scaled = x * std::pow(10.0, d);
        if (Near(scaled, std::round(scaled))) {
            std::snprintf(buf, sizeof buf, "%.*f", d, x);
            return buf;
        }
    }
    std::snprintf(buf, sizeof buf, "%.10f", x);
    return buf;
}

std::string DebugVariableLine(std::string_view name, const RValue& v) {
    std::string line(name);
    line += ':';
    // The name and colon are padded to 20 characters but never cut: "x" becomes "x:" plus 18
    // blanks, then the value.
    if (line.size() < 20) line.resize(20, ' ');
    line += DebugValueText(v);
    line += '\n';
    return line;
}

DebugSession::DebugSession() = default;
DebugSession::~DebugSession() = default;

void DebugSession::AddWatch(std::string expression) {
    watches.push_back({std::move(expression), std::string()});
}

void DebugSession::RefreshWatches(Runner& r) {
    // The caches follow the watch list by index, growing or shrinking with it.
    compiled_.resize(watches.size());
    compiled_text_.resize(watches.size());
    CInstance temp = TemporaryInstance();
    for (size_t i = 0; i < watches.size(); ++i) {
        DebugWatch& w = watches[i];
        // Recompiled only for an empty slot or changed text; a failed compile stays marked as not
        // compiled, so it shows the compile error without retrying until its text changes.
        if (!compiled_[i] || compiled_text_[i] != w.expression) {
            compiled_[i] = std::make_unique<CCode>(w.expression, true);
            compiled_text_[i] = w.expression;
            if (!compiled_[i]->Compile(r.engine)) compiled_[i]->compiled = false;
            r.engine.ClearPending();
        }
        if (!compiled_[i]->compiled) {
            w.value = kCompileError;
            continue;
        }
        RValue result;
        // The temporary instance serves as both self and other.
        Execute(r.engine, &temp, &temp, *compiled_[i], result);
        r.engine.ClearPending();
        w.value = DebugValueText(result);
    }
}

std::string DebugSession::GlobalVariablesText(Runner& r) {
    CInstance temp = TemporaryInstance();
    std::string out =
        Lines(r, &temp,
              {"mouse_x", "mouse_y", "mouse_button", "mouse_lastbutton", "keyboard_key",
               "keyboard_lastkey", "keyboard_lastchar", "keyboard_string"});
    out += kSeparator + "\n";
    out += Lines(r, &temp,
                 {"score", "lives", "health", "room", "room_width", "room_height", "room_speed",
                  "room_persistent", "cursor_sprite"});
    out += kSeparator + "\n";
    out += Lines(r, &temp,
                 {"working_directory", "temp_directory", "program_directory", "secure_mode",
                  "error_occurred", "error_last"});
    out += kSeparator + "\n";
    out += Own(r, r.engine.globals);
    return out;
}

std::string DebugSession::LocalVariablesText(Runner& r, std::string_view typed) {
    CRoom* room = r.engine.room;
    double number = 0;
    // Text that parses as a number is matched against instance ids (rounded to int32), any other
    // text against object names exactly; destroyed instances are skipped and the first match in
    // room order wins.
    const bool by_id = Numeric(typed, number);
    CInstance* found = nullptr;
    for (int i = 0; room && i < room->InstanceCount() && !found; ++i) {
        CInstance* inst = room->GetInstance(i);
        if (!inst || inst->destroyed) continue;
        if (by_id) {
            if (inst->id == RoundToInt32(number)) found = inst;
        } else if (r.game.objects.Exists(inst->object_index) &&
                   r.game.objects.names[size_t(inst->object_index)] == typed) {
            found = inst;
        }
    }
    if (!found) return "NO SUCH INSTANCE EXISTS";
    std::string out = Lines(r, found,
                            {"x", "y", "direction", "speed", "hspeed", "vspeed", "friction",
                             "gravity", "gravity_direction"});
    out += kSeparator + "\n";
    out +=
        Lines(r, found,
              {"id", "object_index", "sprite_index", "image_index", "image_single", "image_speed",
               "image_scale", "mask_index", "solid", "visible", "persistent", "depth"});
    out += kSeparator + "\n";
    out += Lines(r, found, {"path_index", "path_position", "path_orientation", "path_scale"});
    out += kSeparator + "\n";
    out += Own(r, found->variables);
    return out;
}

std::string DebugSession::AllInstancesText(Runner& r) {
    std::string out = "   Id     Object Name    Sprite Name\n";
    out += std::string(36, '_') + "\n";
    CRoom* room = r.engine.room;
    const Game* g = &r.game;
    for (int i = 0; room && i < room->InstanceCount(); ++i) {
        CInstance* inst = room->GetInstance(i);
        if (!inst || inst->destroyed) continue;
        std::string object = g && g->objects.Exists(inst->object_index)
                                 ? g->objects.names[size_t(inst->object_index)]
                                 : std::string();
        std::string sprite = g && g->sprites.Exists(inst->sprite_index)
                                 ? g->sprites.names[size_t(inst->sprite_index)]
                                 : std::string();
        // The first call only measures; the string gets one extra byte for the terminator, which
        // is removed after formatting. Ids take 6 columns and names 14, right-aligned; longer
        // names widen the line.
        const int n =
            std::snprintf(nullptr, 0, "%6d %14s %14s\n", inst->id, object.c_str(), sprite.c_str());
        std::string line(size_t(n > 0 ? n : 0) + 1, '\0');
        std::snprintf(line.data(), line.size(), "%6d %14s %14s\n", inst->id, object.c_str(),
                      sprite.c_str());
        line.pop_back();
        out += line;
    }
    return out;
}

// Each message is followed by a blank line.
void DebugSession::AddMessage(std::string_view text) {
    messages += text;
    messages += "\n\n";
}

std::string DebugSession::SpeedPanel(Runner& r) {
    return std::to_string(r.world.fps) + " fps";
}

std::string DebugSession::InstancesPanel(Runner& r) {
    return std::to_string(r.engine.room ? r.engine.room->InstanceCount() : 0) + " inst";
}

std::string DebugSession::MouseIdPanel(Runner& r) {
    CRoom* room = r.engine.room;
    if (!room) return "";
    const double mx = r.world.input.mouse_x, my = r.world.input.mouse_y;
    // The walk goes from the last instance back, so among overlapping instances the one latest in
    // drawing order is named.
    for (int i = room->InstanceCount() - 1; i >= 0; --i) {
        CInstance* inst = room->GetInstance(i);
        if (inst && !inst->destroyed && ContainsPoint(r.game, *inst, mx, my, true))
            return "mouse id: " + std::to_string(inst->id);
    }
    return "";
}

bool DebugSession::RunningAndPaused(const World& w) {
    return w.running && w.paused;
}

bool DebugSession::CanPause(const World& w) {
    return w.running && !w.paused;
}

bool DebugSession::CanRestartOrStop(const World& w) {
    return w.running;
}

void DebugSession::Run(World& w) {
    if (RunningAndPaused(w)) w.paused = false;
}

void DebugSession::Pause(World& w) {
    if (CanPause(w)) w.paused = true;
}

// Only records the request; AfterStep carries it out.
void DebugSession::Step(World& w) {
    if (RunningAndPaused(w)) step_requested_ = true;
}

// Trace of a Step: while paused, the request lifts the pause inside the wait loop and sets
// pause_after_step_, the loop exits and one step runs, then the next AfterStep pauses again and
// waits.
void DebugSession::AfterStep(World& w, const std::function<void()>& wait_once) {
    if (pause_after_step_) {
        pause_after_step_ = false;
        if (w.running) w.paused = true;
    }
    // The loop must never see the pause: it would return from the game without ending it.
    while (w.running && w.paused) {
        wait_once();
        if (step_requested_ && w.paused) {
            w.paused = false;
            pause_after_step_ = true;
        }
    }
    // A Step requested while not paused is dropped; the pause is also cleared when the game
    // stopped while paused.
    step_requested_ = false;
    w.paused = false;
}

void DebugSession::Restart(World& w) {
    if (!w.running) return;
    // The restart is left to the loop as a pending change; lifting the pause lets the loop reach
    // it.
    w.pending_change = kChangeRestart;
    w.paused = false;
}

// The loop ends and ends the game (with its game-end events) as for any end of running.
void DebugSession::Stop(World& w) {
    if (!w.running) return;
    w.running = false;
    w.paused = false;
}

std::string DebugSession::ExecuteCode(Runner& r, std::string_view code) {
    last_code = std::string(code);
    // Compiled afresh on each call and never cached; run-time errors are left to ExecuteReporting,
    // so only a compile failure returns text.
    CCode unit{std::string(code), false};
    if (!unit.Compile(r.engine)) {
        r.engine.ClearPending();
        return kCompileError;
    }
    CInstance temp = TemporaryInstance();
    RValue result;
    ExecuteReporting(r.engine, &temp, &temp, unit, result);
    return "";
}

bool DebugSession::SetSpeed(Runner& r, std::string_view text) {
    double v = 0;
    // Fails for text that is not a number or when there is no room.
    if (!Numeric(text, v) || !r.engine.room) return false;
    const BuiltinVariable* b =
        r.engine.builtin_variables.At(r.engine.builtin_variables.Find("room_speed"));
    CInstance temp = TemporaryInstance();
    RValue value = RValue::Real(v);
    // The value goes through the room_speed setter, as a game assignment would; false when there
    // is no setter or the setter rejects it.
    return b && b->set && b->set(r, &temp, 0, value);
}

}  // namespace tb
