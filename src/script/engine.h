// The script language: names, built-ins, constants, globals, argument slots, errors, the
// event context, the value stack and the random generator. The runner owns one and hands
// itself to every built-in the code calls.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/errors.h"
#include "script/random.h"
#include "script/registry.h"
#include "script/value.h"
#include "script/value_stack.h"
#include "script/variables.h"

namespace tb {

struct Game;
class CRoom;
struct CInstance;
class CCode;
class Runner;

struct ScriptSettings {
    bool uninitialized_as_zero = false;
    bool display_errors = true;
    bool write_errors = false;
    bool abort_on_error = false;
    bool secure_mode = false;  // the error log may be written only beside the game
};

// Where the code being run comes from, for error messages and event_* variables.
struct EventContext {
    int32_t object = -1;  // object index, or time line index for type 100000
    int32_t type = 0;
    int32_t number = 0;
    int32_t action = 0;
};
constexpr int32_t kTimeLineEventType = 100000;

enum class ErrorChoice { kAbort, kIgnore };

// What the platform supplies to the language.
struct ScriptHost {
    // The error window: adds the text to its list and asks; headless it writes the text to
    // standard error and ignores. Null: ignore.
    std::function<ErrorChoice(std::string_view text, bool fatal)> show_error;
    std::function<void(std::string_view)> message_box;    // constants' message boxes
    std::function<void(std::string_view)> debug_message;  // show_debug_message, besides stdout
    // The game window's handle as a number; null: 0 (no window).
    std::function<double()> window_handle;
};

// argument0 .. argument15 of the running script: a script call points them at its own fresh
// frame instead of saving and restoring the caller's. `top` bounds the slots that may differ
// from real 0 (every writable access raises it), so a call resets only those. A call run in
// the interpreter's own loop leaves the slots past `top` as it found them (dirty): they read
// real 0 all the same, and become so before anything else sees the frame.
class ArgumentSlots {
  public:
    static constexpr size_t kCount = 16;
    ArgumentSlots() : values_(base_.data()) {}
    ArgumentSlots(const ArgumentSlots&) = delete;
    ArgumentSlots& operator=(const ArgumentSlots&) = delete;

    RValue& operator[](size_t i) {
        if (i >= top_) {
            Settle();
            top_ = i + 1;
        }
        return values_[i];
    }
    const RValue& operator[](size_t i) const { return Get(i); }
    const RValue& Get(size_t i) const { return i < top_ ? values_[i] : zero_; }
    size_t size() const { return kCount; }

    // For the interpreter's calls: the frame in use (made clean) and its bound.
    RValue* values() {
        Settle();
        return values_;
    }
    size_t top() const { return top_; }
    void Enter(RValue* frame, size_t top, bool dirty = false) {
        values_ = frame;
        top_ = top;
        dirty_ = dirty;
    }
    // The interpreter's loop: the frame as it is.
    RValue* frame() const { return values_; }
    bool dirty() const { return dirty_; }

  private:
    void Settle() {
        if (!dirty_) return;
        for (size_t i = top_; i < kCount; ++i) values_[i].SetReal(0);
        dirty_ = false;
    }
    inline static const RValue zero_{};
    std::array<RValue, kCount> base_;
    RValue* values_;
    size_t top_ = 0;
    bool dirty_ = false;
};

class ScriptEngine {
  public:
    // The built-in constants and empty globals; the owner registers the built-in functions
    // and variables.
    explicit ScriptEngine(Runner& owner);
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    // --- names, as the compiler resolves them
    // A built-in variable's id when the name is one, else the user variable id.
    int32_t VariableIdOf(std::string_view name);
    std::string VariableNameOf(int32_t id) const;
    // Scripts first, then extension functions, then built-ins; -1 when none.
    int32_t FindFunction(std::string_view name) const;
    // The exact count, -1 for 0 to 16, kNoSuchFunction outside every range.
    int32_t ArgumentCount(int32_t id) const;
    // A resource name (object, sprite, sound, background, path, font, time line, script,
    // room) as its index, else a constant.
    bool LookupValueName(std::string_view name, RValue& out) const;

    // --- user constants (the settings' and the extension packages')
    bool DefineUserConstant(std::string_view name, std::string_view value_text);
    bool DefineUserConstants();  // every constant of game->settings, in order

    // --- errors
    void ClearPending() { errors.pending = false; }
    // Records the first error since the last clear, composed against the unit's text.
    void ReportError(const CCode& code, int32_t position, std::string_view text);
    // Records an already composed message (run-time faults outside any unit).
    void ReportPending(std::string_view message);

    void ResetGlobals();  // new empty globals and globalvar table (start-up, game start)
    // The live instance with that id that is not destroyed, or null (two remembered
    // positions make repeated lookups cheap).
    CInstance* FindInstance(int32_t id);

    Runner& runner;         // handed to every built-in function and variable
    Game* game = nullptr;   // the program: scripts, objects and every resource name
    CRoom* room = nullptr;  // the instances the code addresses: the running room's copy
    ScriptSettings settings;
    ScriptHost host;

    VariableNames names;
    BuiltinVariableTable builtin_variables;
    FunctionRegistry functions;
    ConstantTable constants;
    CVariableList globals;
    GlobalVarTable globalvar;
    ArgumentSlots arguments;  // argument0 .. argument15
    ErrorState errors;
    EventContext event;
    int call_depth = 0;
    ValueStack value_stack;  // the interpreter's call arguments
    RandomGenerator random;  // the runner's one generator

  private:
    int remembered_[2] = {0, 0};
};

// What the language asks of the subsystems above it, defined by the engine's owner (the
// runner): calls, not hooks, since the owner is always there.
// Extension function `index` (id - 500000); false with the pending error set when it failed.
bool CallExtensionFunction(ScriptEngine& engine, int index, CInstance* self, CInstance* other,
                           int argc, const RValue* args, RValue& result);
void AbortGame(ScriptEngine& engine);   // a fatal error ends the game at the loop's next check
void ClearInput(ScriptEngine& engine);  // after the error window or a dialog: nothing held

}  // namespace tb
