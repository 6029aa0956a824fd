/*
 * Resolves script variable reads and writes through specifier codes that name where a variable
 * lives: a local, a global, self, other, the room's instances, one instance by id, or every
 * instance of a family. It also runs compiled units. Execute checks the code and the call depth,
 * sizes the locals, and hands a Ctx to RunUnit, which passes it to the register machine.
 * CallScript and CallCode copy arguments into a value-stack frame, which ArgumentScope installs as
 * the engine's argument slots for the length of the call. A failing script call puts the script's
 * name in front of the pending message and leaves the text ERROR as its result.
 */
#include "script/interpreter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "resources/game.h"
#include "resources/room.h"
#include "script/code.h"
#include "script/engine.h"
#include "script/execution.h"
#include "script/operators.h"
#include "script/program.h"
#include "world/instance.h"

namespace tb {
namespace exec {

// Reports at the node's position in the running code and returns false, so any bool path can end
// with `return Fail(...)`.
TB_COLD bool Fail(Ctx& c, int32_t position, std::string_view text) {
    c.engine.ReportError(*c.code, position, text);
    return false;
}

// --- storage places

bool LocalRead(const LocalSlot& s, int32_t key, RValue& out) {
    // An undefined slot reads as not found, which lets the caller report an unknown variable.
    if (!s.defined()) return false;
    // Key 0 is the plain value, kept apart from the array rows.
    if (key == 0) {
        out = s.value;
        return true;
    }
    // A key packs row and column as row * kArrayDimension + col, so key kArrayDimension * 2 + 3
    // reads row 2, column 3.
    const size_t row = size_t(key / kArrayDimension), col = size_t(key % kArrayDimension);
    // An element past the end of the row list or of its row reads as missing and never grows the
    // slot.
    if (row >= s.rows.size() || col >= s.rows[row].size()) return false;
    out = s.rows[row][col];
    return true;
}

// Grows the row list and then the row just far enough to reach key, and returns the element.
// Growth is not bounded here; the element count it keeps is what LocalCanCreate checks.
TB_NOINLINE RValue& GrowLocalPlace(LocalSlot& s, int32_t key) {
    const size_t row = size_t(key / kArrayDimension), col = size_t(key % kArrayDimension);
    if (s.rows.size() < row + 1) s.rows.resize(row + 1);
    ElementRow& r = s.rows[row];
    if (r.size() < col + 1) {
        // Only new columns are counted, not added empty rows. For example, a row of size 2 written
        // at column 5 adds 4 elements.
        s.elements += col + 1 - r.size();
        r.resize(col + 1);
    }
    return r[col];
}

bool LocalCanCreate(const LocalSlot& s, int32_t key) {
    // Keys of 0 or below never add elements here, so they always pass.
    if (key <= 0) return true;
    // A write inside existing storage (growth 0) passes even when the slot is already at
    // kMaxArrayElements.
    const size_t growth = ArrayGrowth(s.rows, key);
    return growth == 0 || s.elements + growth <= kMaxArrayElements;
}

bool ListRead(const CVariableList& list, int32_t id, int32_t key, RValue& out) {
    // On a miss, out is left untouched.
    const RValue* v = list.Find(id, key);
    if (!v) return false;
    out = *v;
    return true;
}

bool InstanceRead(ScriptEngine& e, CInstance* inst, int32_t id, int32_t key, RValue& out) {
    // Ids below kBuiltinVariableLimit are built-in variables served by the engine's getter table.
    // A missing entry or a missing getter reads as not found. All other ids live in the instance's
    // own variable list.
    if (id < kBuiltinVariableLimit) {
        const BuiltinVariable* b = e.builtin_variables.At(id);
        return b && b->get && b->get(e.runner, inst, key, out);
    }
    return ListRead(inst->variables, id, key, out);
}

int InstanceWrite(ScriptEngine& e, CInstance* inst, int32_t id, int32_t key, const RValue& v) {
    // A built-in id goes through its setter. No setter, or a setter that returns false, gives
    // kWriteRefused. A user variable is bounded by CanCreate before Slot creates it.
    if (id < kBuiltinVariableLimit) {
        const BuiltinVariable* b = e.builtin_variables.At(id);
        return b && b->set && b->set(e.runner, inst, key, v) ? kWriteDone : kWriteRefused;
    }
    if (!inst->variables.CanCreate(id, key)) return kWriteTooLarge;
    inst->variables.Slot(id, key) = v;
    return kWriteDone;
}

// Skips null and destroyed entries; returns nullptr when none is left.
CInstance* FirstLive(std::span<CInstance* const> list) {
    for (CInstance* inst : list)
        if (inst && !inst->destroyed) return inst;
    return nullptr;
}

CInstance* FirstLiveInRoom(const CRoom& room) {
    for (const auto& inst : room.instances)
        if (inst && !inst->destroyed) return inst.get();
    return nullptr;
}

CInstance* InstanceById(ScriptEngine& e, int64_t specifier) {
    // A value above the int32 range can't be an id, and rejecting it keeps the narrowing cast
    // exact.
    if (specifier > std::numeric_limits<int32_t>::max()) return nullptr;
    return e.FindInstance(int32_t(specifier));
}

// Reads through any specifier; false when the read fails.
bool SpecifierRead(Ctx& c, const XNode& n, int64_t specifier, int32_t key, RValue& out) {
    ScriptEngine& e = c.engine;
    // FixedSpecifier produces -7 for a local, -6 for an unprefixed name, -5 for a global, -2 for
    // other and -1 for self. -3 and -4 are handled only in these switches.
    switch (specifier) {
        case -7:
            // A node without a local slot (slot < 0) reads as not found.
            return n.slot >= 0 && LocalRead(c.locals[n.slot], key, out);
        case -6:
            // An unprefixed name is global when globalvar declared it; otherwise it is a variable
            // of self.
            if (e.globalvar.IsGlobal(n.id)) return ListRead(e.globals, n.id, key, out);
            return InstanceRead(e, c.self, n.id, key, out);
        case -5:
            return ListRead(e.globals, n.id, key, out);
        case -4:
            return false;
        case -3: {
            // Reads the first live instance in the current room. With no room, or no live
            // instance, the read fails.
            CInstance* inst = e.room ? FirstLiveInRoom(*e.room) : nullptr;
            return inst && InstanceRead(e, inst, n.id, key, out);
        }
        case -2:
            return InstanceRead(e, c.other, n.id, key, out);
        case -1:
            return InstanceRead(e, c.self, n.id, key, out);
        default:
            break;
    }
    // Any other negative code is not a place.
    if (specifier < -7) return false;
    CInstance* inst = nullptr;
    // At or above kScriptIdBase the value is one instance's id. Below it, the value is a family,
    // and the read takes the family's first live instance in the room.
    if (specifier >= kScriptIdBase) {
        inst = InstanceById(e, specifier);
    } else if (e.room) {
        inst = FirstLive(e.room->InstancesOfFamily(int32_t(specifier)));
    }
    return inst && InstanceRead(e, inst, n.id, key, out);
}

// Writes through any specifier; a WriteResult (the last one of several instances).
int SpecifierWrite(Ctx& c, const XNode& n, int64_t specifier, int32_t key, const RValue& v) {
    ScriptEngine& e = c.engine;
    switch (specifier) {
        case -7: {
            LocalSlot& s = c.locals[n.slot];
            // A write creates the element it needs, bounded by LocalCanCreate.
            if (!LocalCanCreate(s, key)) return kWriteTooLarge;
            LocalPlace(s, key) = v;
            return kWriteDone;
        }
        case -6:
            // Uses the same globalvar rule as SpecifierRead.
            if (e.globalvar.IsGlobal(n.id)) {
                if (!e.globals.CanCreate(n.id, key)) return kWriteTooLarge;
                e.globals.Slot(n.id, key) = v;
                return kWriteDone;
            }
            return InstanceWrite(e, c.self, n.id, key, v);
        case -5:
            if (!e.globals.CanCreate(n.id, key)) return kWriteTooLarge;
            e.globals.Slot(n.id, key) = v;
            return kWriteDone;
        case -4:
            return kWriteRefused;
        case -2:
            return InstanceWrite(e, c.other, n.id, key, v);
        case -1:
            return InstanceWrite(e, c.self, n.id, key, v);
        case -3: {
            // Writes to every live instance in the room. With no room nothing is written, and the
            // result is still kWriteDone.
            int result = kWriteDone;
            if (!e.room) return result;
            // Re-read every step: a setter may change the list.
            for (size_t i = 0; i < e.room->instances.size(); ++i) {
                CInstance* inst = e.room->instances[i].get();
                // The result is that of the last instance written, so a refusal by an earlier
                // instance is replaced by a later success.
                if (inst && !inst->destroyed) result = InstanceWrite(e, inst, n.id, key, v);
            }
            return result;
        }
        default:
            break;
    }
    if (specifier < -7) return kWriteRefused;
    if (specifier >= kScriptIdBase) {
        CInstance* inst = InstanceById(e, specifier);
        // An id with no instance is a no-op that still reports done.
        return inst ? InstanceWrite(e, inst, n.id, key, v) : kWriteDone;
    }
    int result = kWriteDone;
    if (!e.room) return result;
    // The family list is fetched again on every step, so a change made by a setter is seen. The
    // loop ends once the index passes the list's current size.
    for (size_t i = 0;; ++i) {
        std::span<CInstance* const> list = e.room->InstancesOfFamily(int32_t(specifier));
        if (i >= list.size()) break;
        CInstance* inst = list[i];
        if (inst && !inst->destroyed) result = InstanceWrite(e, inst, n.id, key, v);
    }
    return result;
}

// Returns a pointer to a value that already exists, for updating it in place, or nullptr. It never
// creates storage. A local element is looked up only in the first row.
RValue* SpecifierPlace(Ctx& c, const XNode& n, int64_t specifier, int32_t key) {
    ScriptEngine& e = c.engine;
    CInstance* inst = nullptr;
    switch (specifier) {
        case -7: {
            if (n.slot < 0) return nullptr;
            LocalSlot& s = c.locals[n.slot];
            if (!s.defined()) return nullptr;
            if (key == 0) return &s.value;
            if (!s.rows.empty() && size_t(key) < s.rows[0].size()) return &s.rows[0][size_t(key)];
            return nullptr;
        }
        case -6:
        case -5:
            if (specifier == -5 || e.globalvar.IsGlobal(n.id))
                return const_cast<RValue*>(e.globals.Find(n.id, key));
            inst = c.self;
            break;
        case -2:
            inst = c.other;
            break;
        case -1:
            inst = c.self;
            break;
        default:
            // Built-in ids are refused at the end of the function, as is a missing instance.
            if (specifier < kScriptIdBase) return nullptr;  // several instances or none
            inst = InstanceById(e, specifier);
            break;
    }
    // A built-in variable has no stored value to point at, so it gives nullptr.
    if (!inst || n.id < kBuiltinVariableLimit) return nullptr;
    return const_cast<RValue*>(inst->variables.Find(n.id, key));
}

TB_COLD bool UnknownVariable(Ctx& c, const XNode& n, int32_t key, RValue& out) {
    // With this setting on, a missing variable reads as real 0 instead of failing.
    if (c.engine.settings.uninitialized_as_zero) {
        out.SetReal(0);
        return true;
    }
    std::string text = "Unknown variable " + c.engine.VariableNameOf(n.id);
    // A non-zero key may mean the variable exists but the index does not, so the message names
    // both.
    if (key != 0) text += " or array index out of bounds";
    return Fail(c, n.position, text);
}

// Maps a node's operator to the code that SpecifierRead and SpecifierWrite take, so fixed targets
// can share the general paths. kFixed carries its own code.
int64_t FixedSpecifier(const XNode& n) {
    switch (n.op) {
        case XOp::kLocal:
            return -7;
        case XOp::kUnprefixed:
            return -6;
        case XOp::kOther:
            return -2;
        case XOp::kGlobal:
            return -5;
        case XOp::kFixed:
            return n.specifier;
        default:  // self, its built-in variables and arguments
            return -1;
    }
}

// Reads a node's plain value (key 0). Fixed targets take direct paths; computed ones go through
// SpecifierRead. Any miss goes to UnknownVariable.
bool ReadVariable(Ctx& c, const XNode& n, RValue& out) {
    ScriptEngine& e = c.engine;
    bool found;
    int32_t key = 0;
    switch (n.op) {
        case XOp::kLocal:
            found = LocalRead(c.locals[n.slot], 0, out);
            break;
        case XOp::kUnprefixed: {
            // A globalvar name wins over a variable of self with the same id.
            const CVariableList& list = e.globalvar.IsGlobal(n.id) ? e.globals : c.self->variables;
            const RValue* v = list.Find(n.id, 0);
            found = v != nullptr;
            if (found) out = *v;
            break;
        }
        case XOp::kSelf:
            // kSelf looks only in the variable list and skips InstanceRead's built-in getter test.
            found = ListRead(c.self->variables, n.id, 0, out);
            break;
        case XOp::kSelfBuiltin:
            found = InstanceRead(e, c.self, n.id, 0, out);
            break;
        case XOp::kArgument:
            // An argument read never takes the unknown-variable path.
            out = e.arguments.Get(size_t(n.slot));
            return true;
        case XOp::kOther:
            found = InstanceRead(e, c.other, n.id, 0, out);
            break;
        case XOp::kGlobal:
            found = ListRead(e.globals, n.id, 0, out);
            break;
        default:
            found = SpecifierRead(c, n, n.specifier, 0, out);
            break;
    }
    if (TB_LIKELY(found)) return true;
    return UnknownVariable(c, n, key, out);
}

// Counts one nested execution for the recursion limit.
struct DepthGuard {
    // The count drops on every exit from the scope, including the bad_alloc unwind in Execute.
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
};

// Units with up to this many locals keep them in a stack array instead of a vector.
constexpr int kInlineLocals = 4;

// The callee's argument slots are the call's own frame; the caller's are only pointed away
// from, and pointed back to whatever happens.
struct ArgumentScope {
    // The constructor saves the caller's slot pointer and top, then points the slots at the frame
    // with argc entries. The destructor passes the callee's final top to frame.Limit and restores
    // the caller's pointer and top.
    ArgumentSlots& slots;
    ValueStack::Frame& frame;
    RValue* caller;
    size_t caller_top;
    ArgumentScope(ArgumentSlots& s, ValueStack::Frame& f, int argc)
        : slots(s), frame(f), caller(s.values()), caller_top(s.top()) {
        s.Enter(f.data(), size_t(argc));
    }
    ~ArgumentScope() {
        frame.Limit(slots.top());
        slots.Enter(caller, caller_top);
    }
};

// `frame` holds 16 values, the first argc of them the arguments, the rest real 0; it
// becomes the callee's argument slots for the duration of the call.
bool CallScriptSlots(ScriptEngine& engine, int index, CInstance* self, CInstance* other,
                     RValue& result, ValueStack::Frame& frame, int argc) {
    // An unknown script index fails without a message and without changing result.
    const CCode* code = ScriptCode(engine, index);
    if (!code) return false;
    bool ok;
    {
        ArgumentScope scope(engine.arguments, frame, argc);
        // The scope closes before the message is built, so the caller's arguments are back in
        // place by then.
        ok = ExecuteOrMark(engine, self, other, *code, result);
    }
    if (!ok) {
        // Each level inserts at the front. A failure inside inner, called from outer, reads "In
        // script outer:" followed by "In script inner:".
        engine.errors.pending_message.insert(
            0, "In script " + engine.game->scripts.Name(index) + ":\r");
    }
    return ok;
}

// Declared ahead because CallScriptLean calls it before its definition.
bool RunUnit(ScriptEngine& engine, CInstance* self, CInstance* other, const CCode& code,
             LocalSlot* locals, RValue& result);

// A script call from running code: the steps of CallScriptSlots and Execute for a compiled
// program without locals, minus the checks the running caller already guarantees (its self
// and other exist, the depth was checked at the call). Anything else takes the general path.
TB_NOINLINE bool CallScriptLean(Ctx& c, const XNode& n, RValue& out, ValueStack::Frame& frame) {
    ScriptEngine& e = c.engine;
    const CCode* code = ScriptCode(e, n.id);
    // Any unit that isn't a compiled program without locals, and any call lacking self or other,
    // goes through CallScriptSlots and Execute's full checks.
    if (!code || !code->compiled || !code->program || code->kind != kCodeProgram ||
        code->program->local_count != 0 || !c.self || !c.other)
        return CallScriptSlots(e, n.id, c.self, c.other, out, frame, n.count);
    // Clears stale errors, as Execute does on entry, so a failure reports only its own message.
    e.ClearPending();
    bool ok;
    {
        ArgumentScope scope(e.arguments, frame, n.count);
        DepthGuard guard(e.call_depth);
        ok = RunUnit(e, c.self, c.other, *code, nullptr, out);
    }
    if (ok) return true;
    // Matches ExecuteOrMark and CallScriptSlots: the result becomes ERROR and the script's name
    // goes in front of the message.
    out = RValue::String(RString("ERROR"));
    e.errors.pending_message.insert(0, "In script " + e.game->scripts.Name(n.id) + ":\r");
    return false;
}

bool RunUnit(ScriptEngine& engine, CInstance* self, CInstance* other, const CCode& code,
             LocalSlot* locals, RValue& result) {
    const Program& p = *code.program;
    // locals may be null for a unit without locals.
    Ctx c{engine, self, other, &code, p.nodes.data(), p.kids.data(), locals};
    // Only an expression unit may have a root other than a block.
    if (code.kind != kCodeExpression) {
        const XNode& root = p.nodes[size_t(p.root)];
        if (root.op != XOp::kBlock) return Fail(c, root.position, "This is not a program.");
    }
    return RunMachine(c, result);
}

#if defined(__GNUC__)
// Kept out of line so the array of slots takes stack space only in units that use it, not in
// Execute's frame.
__attribute__((noinline))
#endif
bool RunWithInlineLocals(ScriptEngine& engine, CInstance* self, CInstance* other,
                         const CCode& code, RValue& result) {
    std::array<LocalSlot, kInlineLocals> locals;
    return RunUnit(engine, self, other, code, locals.data(), result);
}

}  // namespace exec

using namespace exec;

bool Execute(ScriptEngine& engine, CInstance* self, CInstance* other, const CCode& code,
             RValue& result) {
    // Stale pending errors are cleared, so a failure reports only its own.
    engine.ClearPending();
    if (!code.compiled || !code.program) {
        engine.ReportError(code, 0, "Internal Error: Executing non-compiled code.");
        return false;
    }
    // A constant unit returns its value before the instance and depth checks, so it runs even with
    // a nil self.
    if (code.kind == kCodeConstant) {
        result = code.constant;
        return true;
    }
    if (!self || !other) {
        engine.ReportError(code, 0, "Internal Error: Executing code for nil instance.");
        return false;
    }
    // Checked before the guard raises the depth, so a call made at depth kMaxCallDepth fails.
    if (engine.call_depth >= kMaxCallDepth) {
        engine.ReportError(code, 0, kRecursionMessage);
        return false;
    }
    DepthGuard guard(engine.call_depth);
    const Program& p = *code.program;

    // The locals live for this execution only; small frames stay on the stack, and units
    // without locals (most scripts) reserve none.
    try {
        if (p.local_count == 0) return RunUnit(engine, self, other, code, nullptr, result);
        if (p.local_count <= kInlineLocals)
            return RunWithInlineLocals(engine, self, other, code, result);
        // Larger units get one default slot per local on the heap, freed when this execution
        // returns.
        std::vector<LocalSlot> locals(size_t(p.local_count));
        return RunUnit(engine, self, other, code, locals.data(), result);
    } catch (const std::bad_alloc&) {
        // Memory ran out below our own bounds (an address-space limit, a full machine): the
        // code fails as a bounded allocation does, and the runner goes on.
        engine.ClearPending();
        // Any partial pending message is dropped first, so only the out-of-memory report remains.
        engine.ReportError(code, 0, kOutOfMemory);
        return false;
    }
}

bool ExecuteReporting(ScriptEngine& engine, CInstance* self, CInstance* other, const CCode& code,
                      RValue& result) {
    if (Execute(engine, self, other, code, result)) return true;
    // Only a pending error is shown. The message is copied because ClearPending empties it.
    if (engine.errors.pending) {
        const std::string message = engine.errors.pending_message;
        engine.ClearPending();
        ShowRuntimeError(engine, message, false);
    }
    return false;
}

bool ExecuteOrMark(ScriptEngine& engine, CInstance* self, CInstance* other, const CCode& code,
                   RValue& result) {
    if (Execute(engine, self, other, code, result)) return true;
    // Any failure leaves the text ERROR as the result.
    result = RValue::String(RString("ERROR"));
    return false;
}

bool InstanceGet(ScriptEngine& engine, CInstance* instance, int32_t id, int32_t key, RValue& out) {
    // A null instance fails. InstanceSet is true only for kWriteDone, so a refused write and a
    // too-large write both give false.
    return instance && InstanceRead(engine, instance, id, key, out);
}

bool InstanceSet(ScriptEngine& engine, CInstance* instance, int32_t id, int32_t key,
                 const RValue& value) {
    return instance && InstanceWrite(engine, instance, id, key, value) == kWriteDone;
}

const CCode* ScriptCode(ScriptEngine& engine, int index) {
    CScript* script = engine.game ? engine.game->scripts.Get(index) : nullptr;
    if (!script) return nullptr;
    if (!script->Code()) {  // the prepare sequence compiles every script; code run earlier
        // Compiled on first use and stored on the script, so later calls reuse it.
        auto code = std::make_shared<CCode>(script->GetScriptText(), false);
        code->Compile(engine);
        script->SetCode(std::move(code));
    }
    return script->Code();
}

bool CallScript(ScriptEngine& engine, int index, CInstance* self, CInstance* other, RValue& result,
                const RValue* args, int argc) {
    // The frame holds kMaxArguments values on the engine's value stack. argc is clamped into
    // 0..kMaxArguments, so a negative count copies nothing and any arguments past the limit are
    // dropped.
    ValueStack::Frame frame(engine.value_stack, kMaxArguments);
    RValue* slots = frame.data();
    argc = std::clamp(argc, 0, kMaxArguments);
    for (int i = 0; i < argc; ++i) slots[i] = args[i];
    return CallScriptSlots(engine, index, self, other, result, frame, argc);
}

bool CallCode(ScriptEngine& engine, const CCode& code, CInstance* self, CInstance* other,
              RValue& result, const RValue* args, int argc) {
    ValueStack::Frame frame(engine.value_stack, kMaxArguments);
    RValue* slots = frame.data();
    argc = std::clamp(argc, 0, kMaxArguments);
    for (int i = 0; i < argc; ++i) slots[i] = args[i];
    // Like CallScript without the script lookup or the name prefix; the arguments stay installed
    // until ExecuteOrMark returns.
    ArgumentScope scope(engine.arguments, frame, argc);
    return ExecuteOrMark(engine, self, other, code, result);
}

}  // namespace tb
