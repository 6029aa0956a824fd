/*
 * Walks a compiled Program's node tree to run script code: Execute builds a Ctx holding the
 * engine, self and other, the node and kid arrays and fresh local slots, then runs the root. Eval
 * turns expression nodes into an RValue and returns false on failure, while Exec runs statement
 * nodes and returns a status (kNormal, kBreak, kContinue, kExit or kError) that each loop and
 * construct consumes or passes upward. Variable nodes are resolved by Place into a specifier and
 * element key before exec's SpecifierRead or SpecifierWrite. Script calls go through RunScript,
 * which swaps in fresh argument slots and re-enters Execute, so engine.call_depth bounds the
 * recursion.
 */
#include "script_reference.h"

#include <array>
#include <span>
#include <string>
#include <vector>

#include "resources/game.h"
#include "resources/room.h"
#include "script/execution.h"
#include "script/interpreter.h"
#include "script/operators.h"
#include "script/program.h"
#include "world/instance.h"

namespace tb::reference {
namespace {

using exec::Ctx;
using exec::Fail;
using exec::kBreak;
using exec::kContinue;
using exec::kError;
using exec::kExit;
using exec::kNormal;

// Declared ahead because the helpers below and these three call each other recursively.
bool Eval(Ctx& c, int32_t index, RValue& out);
int Exec(Ctx& c, int32_t index, RValue& result);
bool RunScript(ScriptEngine& e, int index, CInstance* self, CInstance* other, RValue& result,
               const RValue* args, int argc);

// Lets statement-level code, which returns an int status, report through Fail and always yield
// kError whatever Fail returns.
int FailStatement(Ctx& c, int32_t position, const char* text) {
    Fail(c, position, text);
    return kError;
}

// Evaluates one subscript, rounds it with RoundToInt64 and accepts it only within [0,
// kArrayDimension); a string subscript is rejected before any rounding.
bool Index(Ctx& c, int32_t index, int64_t& out) {
    RValue v;
    if (!Eval(c, index, v)) return false;
    const int32_t pos = c.nodes[index].position;
    if (v.IsString()) return Fail(c, pos, "Wrong type of array index");
    out = RoundToInt64(v.real);
    if (out < 0) return Fail(c, pos, "Negative array index");
    if (out >= kArrayDimension) return Fail(c, pos, "Array index >= 32000");
    return true;
}

// The specifier and element key of any variable node, evaluated in order.
bool Place(Ctx& c, const XNode& n, int64_t& specifier, int32_t& key) {
    // Unsubscripted variables always use element key 0.
    key = 0;
    // Non-indexed nodes carry a specifier that FixedSpecifier derives from the node alone, with
    // nothing evaluated.
    if (n.op != XOp::kIndexed) {
        specifier = exec::FixedSpecifier(n);
        return true;
    }
    // A fixed specifier is stored in the node; otherwise child a is evaluated first, so its side
    // effects come before those of the subscripts.
    if (n.fixed) {
        specifier = n.specifier;
    } else {
        RValue s;
        if (!Eval(c, n.a, s)) return false;
        if (s.IsString()) return Fail(c, c.nodes[n.a].position, "Wrong type of variable index");
        specifier = RoundToInt64(s.real);
    }
    // Two subscripts are flattened row-major: i = 1, j = 5 gives key kArrayDimension + 5, and
    // since both are below kArrayDimension, distinct pairs give distinct keys.
    if (n.b >= 0) {
        int64_t i = 0, j = 0;
        if (!Index(c, n.b, i)) return false;
        if (n.c >= 0 && !Index(c, n.c, j)) return false;
        key = int32_t(n.c >= 0 ? i * kArrayDimension + j : i);
    }
    return true;
}

// A false SpecifierRead hands over to UnknownVariable, whose return value decides whether the read
// succeeds.
bool Read(Ctx& c, const XNode& n, RValue& out) {
    int64_t specifier;
    int32_t key;
    if (!Place(c, n, specifier, key)) return false;
    if (exec::SpecifierRead(c, n, specifier, key, out)) return true;
    return exec::UnknownVariable(c, n, key, out);
}

// Arguments are evaluated left to right into a fixed array of kMaxArguments, so n.count must not
// exceed it; the first failing argument stops the call before anything runs.
bool Call(Ctx& c, const XNode& n, RValue& out) {
    ScriptEngine& e = c.engine;
    std::array<RValue, kMaxArguments> args;
    for (int32_t i = 0; i < n.count; ++i)
        if (!Eval(c, c.kids[n.first + i], args[size_t(i)])) return false;
    switch (n.op) {
        case XOp::kCallBuiltin: {
            // The result is preset to 0, so an out-of-range builtin id or an empty handler still
            // succeeds and yields 0.
            out.SetReal(0);
            if (n.id < 0 || n.id >= e.functions.Count()) return true;
            if (BuiltinFunction handler = e.functions.At(n.id).handler)
                handler(e.runner, c.self, c.other, n.count, out, args.data());
            return true;
        }
        case XOp::kCallScript:
            // Checked here so the failure is positioned at the call node; Execute repeats the
            // check for its own entry.
            if (e.call_depth >= kMaxCallDepth) return Fail(c, n.position, kRecursionMessage);
            return RunScript(e, n.id, c.self, c.other, out, args.data(), n.count);
        // Any other call node is an extension call; its value goes through a temporary, so out is
        // left untouched when the call fails.
        default: {
            RValue r;
            if (!CallExtensionFunction(e, n.id, c.self, c.other, n.count, args.data(), r))
                return false;
            out = std::move(r);
            return true;
        }
    }
}

// Dispatches on node kind; variable kinds all share Read and the three call kinds share Call.
bool Eval(Ctx& c, int32_t index, RValue& out) {
    const XNode& n = c.nodes[index];
    switch (n.op) {
        case XOp::kConst:
            out = n.value;
            return true;
        case XOp::kLocal:
        case XOp::kUnprefixed:
        case XOp::kSelfBuiltin:
        case XOp::kArgument:
        case XOp::kSelf:
        case XOp::kOther:
        case XOp::kGlobal:
        case XOp::kFixed:
        case XOp::kIndexed:
            return Read(c, n, out);
        case XOp::kCallBuiltin:
        case XOp::kCallScript:
        case XOp::kCallExtension:
            return Call(c, n, out);
        case XOp::kUnary:
            if (!Eval(c, n.a, out)) return false;
            if (const char* msg = ApplyUnary(n.sub, out))
                return Fail(c, c.nodes[n.a].position, msg);
            return true;
        case XOp::kBinary: {
            // Both operands always, left into the target first.
            if (!Eval(c, n.a, out)) return false;
            RValue right;
            if (!Eval(c, n.b, right)) return false;
            // ApplyBinary combines into out in place; an error message is reported at the right
            // operand's position.
            if (const char* msg = ApplyBinary(n.sub, out, right))
                return Fail(c, c.nodes[n.b].position, msg);
            return true;
        }
        default:
            // Statement-only nodes reaching here are rejected.
            return Fail(c, n.position, "(Sub-)expression expected.");
    }
}

// Maps a compound-assignment code to its binary operator, e.g. kOpMulAssign to kOpTimes; every
// code not listed falls to kOpBitXor.
int32_t CompoundOperator(int32_t assign) {
    switch (assign) {
        case kOpAddAssign:
            return kOpPlus;
        case kOpSubAssign:
            return kOpMinus;
        case kOpMulAssign:
            return kOpTimes;
        case kOpDivAssign:
            return kOpDivide;
        case kOpOrAssign:
            return kOpBitOr;
        case kOpAndAssign:
            return kOpBitAnd;
        default:
            return kOpBitXor;
    }
}

// Order is target place (specifier and subscripts), then the right side, then for compound forms
// the current value, so subscript side effects happen before the right side's.
int Assign(Ctx& c, const XNode& n, RValue& result) {
    const XNode& target = c.nodes[n.a];
    int64_t specifier;
    int32_t key;
    if (!Place(c, target, specifier, key)) return kError;
    RValue value;
    if (!Eval(c, n.b, value)) return kError;
    if (n.sub == kOpAssign) {
        // The caller's result slot also receives the assigned value.
        result = value;
    } else {
        // Compound forms read the old value exactly as Read does, falling back to UnknownVariable.
        if (!exec::SpecifierRead(c, target, specifier, key, result) &&
            !exec::UnknownVariable(c, target, key, result))
            return kError;
        if (const char* msg = ApplyBinary(CompoundOperator(n.sub), result, value))
            return FailStatement(c, c.nodes[n.b].position, msg);
    }
    // Only a refused or oversized write is an error; every other outcome counts as normal.
    switch (exec::SpecifierWrite(c, target, specifier, key, result)) {
        case exec::kWriteRefused:
            return FailStatement(c, n.position, "Cannot assign to the variable");
        case exec::kWriteTooLarge:
            return FailStatement(c, n.position, exec::kOutOfMemory);
        default:
            return kNormal;
    }
}

// Strings are rejected with the caller's message; the number is returned raw and callers apply
// their own 0.5 threshold.
bool Condition(Ctx& c, int32_t index, const char* message, double& out) {
    RValue v;
    if (!Eval(c, index, v)) return false;
    if (v.IsString()) return Fail(c, c.nodes[index].position, message);
    out = v.real;
    return true;
}

// The body for one instance: self becomes it, other the previous self.
int Visit(Ctx& c, CInstance* inst, int32_t body, RValue& result) {
    // The outer pair is saved and put back whatever status the body returns, so nested with
    // statements unwind correctly.
    CInstance* self = c.self;
    CInstance* other = c.other;
    c.other = self;
    c.self = inst;
    const int r = Exec(c, body, result);
    c.self = self;
    c.other = other;
    return r;
}

int WithOne(Ctx& c, CInstance* inst, int32_t body, RValue& result) {
    // A continue just ends the single visit; break, exit and error pass through unchanged to the
    // enclosing construct.
    const int r = Visit(c, inst, body, result);
    return r == kContinue ? kNormal : r;
}

// The first `n` entries of a list read afresh at every step (`at` gives null past its end).
template <class At>
int WithEach(Ctx& c, size_t n, At at, int32_t body, RValue& result) {
    // n is taken once, so entries added during the loop are never reached, while a shrinking list
    // ends the loop through past_end.
    for (size_t i = 0; i < n; ++i) {
        bool past_end = false;
        CInstance* inst = at(i, past_end);
        if (past_end) break;
        // Empty or destroyed entries are skipped without running the body.
        if (!inst || inst->destroyed) continue;
        const int r = Visit(c, inst, body, result);
        if (r == kNormal || r == kContinue) continue;
        // Break ends the whole iteration normally; exit and error stop it and are returned.
        return r == kBreak ? kNormal : r;
    }
    return kNormal;
}

// The target is rounded to an integer and chosen by value: -7 and -5 are errors, -4 runs nothing,
// -2 runs once for other, -1 and -6 once for self, -3 for every room instance.
int With(Ctx& c, const XNode& n, RValue& result) {
    RValue t;
    if (!Eval(c, n.a, t)) return kError;
    const int32_t pos = c.nodes[n.a].position;
    if (t.IsString()) return FailStatement(c, pos, "Object id expected");
    const int64_t target = RoundToInt64(t.real);
    ScriptEngine& e = c.engine;
    switch (target) {
        case -7:
            return FailStatement(c, pos, "Cannot use local in with statement.");
        case -5:
            return FailStatement(c, pos, "Cannot use global in with statement.");
        case -4:
            return kNormal;
        case -2:
            return WithOne(c, c.other, n.b, result);
        case -1:
        case -6:
            return WithOne(c, c.self, n.b, result);
        case -3: {
            // With no room there is nothing to visit, so the body is skipped.
            if (!e.room) return kNormal;
            CRoom* room = e.room;
            return WithEach(
                c, room->instances.size(),
                [room](size_t i, bool& past_end) -> CInstance* {
                    // The room's list is re-read at every step because the body may add or remove
                    // instances.
                    past_end = i >= room->instances.size();
                    return past_end ? nullptr : room->instances[i].get();
                },
                n.b, result);
        }
        default:
            break;
    }
    // Values at or above kScriptIdBase are looked up as single instance ids; an unknown id skips
    // the body.
    if (target >= kScriptIdBase) {
        CInstance* inst = exec::InstanceById(e, target);
        return inst ? WithOne(c, inst, n.b, result) : kNormal;
    }
    // Remaining non-negative values are used as an object index through InstancesOfFamily; any
    // other negative value, such as -8, does nothing.
    if (target < 0 || !e.room) return kNormal;
    CRoom* room = e.room;
    const int32_t object = int32_t(target);
    return WithEach(
        c, room->InstancesOfFamily(object).size(),
        [room, object](size_t i, bool& past_end) -> CInstance* {
            // The family list is fetched afresh each step for the same reason as the room list
            // above.
            std::span<CInstance* const> list = room->InstancesOfFamily(object);
            past_end = i >= list.size();
            return past_end ? nullptr : list[i];
        },
        n.b, result);
}

int Switch(Ctx& c, const XNode& n, RValue& result) {
    // Kid 0 is the switched value; the remaining kids are statements interleaved with case and
    // default markers.
    const int32_t* k = c.kids + n.first;
    RValue value;
    if (!Eval(c, k[0], value)) return kError;
    int32_t start = -1;
    // Labels are scanned in order and evaluated only until the first hit, so a default placed
    // before a matching case wins.
    for (int32_t i = 1; i < n.count && start < 0; ++i) {
        const XNode& s = c.nodes[k[i]];
        if (s.op == XOp::kDefault) {
            start = i;
        } else if (s.op == XOp::kCase) {
            RValue label;
            if (!Eval(c, s.a, label)) return kError;
            // A match needs the same kind: strings compare by text, numbers by exact equality, so
            // 1 never matches "1".
            const bool match = value.IsString() == label.IsString() &&
                               (value.IsString() ? value.text.view() == label.text.view()
                                                 : value.real == label.real);
            if (match) start = i;
        }
    }
    if (start < 0) return kNormal;
    // Execution falls through later labels; break ends the switch normally, while continue, exit
    // and error go to the enclosing construct.
    for (int32_t i = start + 1; i < n.count; ++i) {
        const XOp op = c.nodes[k[i]].op;
        if (op == XOp::kCase || op == XOp::kDefault) continue;
        const int r = Exec(c, k[i], result);
        if (r == kNormal) continue;
        return r == kBreak ? kNormal : r;
    }
    return kNormal;
}

int Block(Ctx& c, const XNode& n, RValue& result) {
    // Kids run in order and the first non-normal status is returned at once, skipping the rest.
    for (int32_t i = 0; i < n.count; ++i) {
        const int r = Exec(c, c.kids[n.first + i], result);
        if (r != kNormal) return r;
    }
    return kNormal;
}

int Exec(Ctx& c, int32_t index, RValue& result) {
    const XNode& n = c.nodes[index];
    switch (n.op) {
        case XOp::kAssign:
            return Assign(c, n, result);
        case XOp::kCallBuiltin:
        case XOp::kCallScript:
        case XOp::kCallExtension:
            // A call used as a statement leaves its value in the result slot.
            return Call(c, n, result) ? kNormal : kError;
        case XOp::kBlock:
            return Block(c, n, result);
        case XOp::kIf: {
            double v = 0;
            if (!Condition(c, n.a, "Expression expected", v)) return kError;
            // Truth means strictly above 0.5, so a condition of exactly 0.5 skips the then-branch.
            if (v > 0.5) return Exec(c, n.b, result);
            return n.c >= 0 ? Exec(c, n.c, result) : kNormal;
        }
        case XOp::kWhile:
            for (;;) {
                double v = 0;
                if (!Condition(c, n.a, "Boolean expression expected", v)) return kError;
                // Here the loop continues unless the value is below 0.5, so 0.5 counts as true for
                // while although if treats it as false.
                if (v < 0.5) return kNormal;
                const int r = Exec(c, n.b, result);
                if (r == kNormal || r == kContinue) continue;
                return r == kBreak ? kNormal : r;
            }
        // The body runs before the test, and the loop stops once the condition reaches 0.5, the
        // reverse of while.
        case XOp::kDo:
            for (;;) {
                const int r = Exec(c, n.a, result);
                if (r == kBreak) return kNormal;
                if (r != kNormal && r != kContinue) return r;
                double v = 0;
                if (!Condition(c, n.b, "Boolean expression expected", v)) return kError;
                if (v >= 0.5) return kNormal;
            }
        // Child a is the initialiser, b the condition, d the body and c the step; a continue still
        // runs the step.
        case XOp::kFor: {
            RValue scratch;  // the header's own result slot
            // Initialiser and step write into scratch, so only the body updates the caller's
            // result.
            int r = Exec(c, n.a, scratch);
            if (r != kNormal) return r;
            for (;;) {
                double v = 0;
                if (!Condition(c, n.b, "Expression expected", v)) return kError;
                if (v < 0.5) return kNormal;
                r = Exec(c, n.d, result);
                if (r == kBreak) return kNormal;
                if (r != kNormal && r != kContinue) return r;
                r = Exec(c, n.c, scratch);
                if (r != kNormal) return r;
            }
        }
        case XOp::kRepeat: {
            double v = 0;
            if (!Condition(c, n.a, "Repeat count must be a number", v)) return kError;
            // The count is evaluated once; a count of zero or below runs the body no times.
            const int64_t count = RoundToInt64(v);
            for (int64_t i = 0; i < count; ++i) {
                const int r = Exec(c, n.b, result);
                if (r == kNormal || r == kContinue) continue;
                return r == kBreak ? kNormal : r;
            }
            return kNormal;
        }
        case XOp::kExit:
            return kExit;
        case XOp::kBreak:
            return kBreak;
        case XOp::kContinue:
            return kContinue;
        case XOp::kReturn:
            // The returned value goes into result and kExit unwinds every loop and block up to
            // Execute.
            return Eval(c, n.a, result) ? kExit : kError;
        case XOp::kWith:
            return With(c, n, result);
        case XOp::kSwitch:
            return Switch(c, n, result);
        case XOp::kCase:
            return FailStatement(c, n.position,
                                 "Case statement only allowed inside switch statement.");
        case XOp::kDefault:
            return FailStatement(c, n.position,
                                 "Default statement only allowed inside switch statement.");
        case XOp::kVar:
            // Declarations have no run-time effect here.
            return kNormal;
        case XOp::kGlobalVar:
            for (int32_t i = 0; i < n.count; ++i) {
                const int32_t id = c.kids[n.first + i];
                // Ids below kFirstUserVariable are skipped; the others are declared in both
                // globalvar and globals.
                if (id < kFirstUserVariable) continue;
                c.engine.globalvar.Declare(id);
                c.engine.globals.Declare(id);
            }
            return kNormal;
        default:
            return FailStatement(c, n.position, "Statement expected.");
    }
}

// On failure the result becomes the string "ERROR" so callers still see a defined value.
bool RunOrMark(ScriptEngine& e, CInstance* self, CInstance* other, const CCode& code,
               RValue& result) {
    if (reference::Execute(e, self, other, code, result)) return true;
    result = RValue::String(RString("ERROR"));
    return false;
}

// Fresh argument slots for the call, the caller's pointed back to afterwards.
bool RunScript(ScriptEngine& e, int index, CInstance* self, CInstance* other, RValue& result,
               const RValue* args, int argc) {
    // An unknown script index fails here without reporting a message.
    const CCode* code = ScriptCode(e, index);
    if (!code) return false;
    std::array<RValue, kMaxArguments> slots;
    // Arguments are copied, so the callee cannot alter the caller's array; slots past argc keep
    // default values.
    for (int i = 0; i < argc; ++i) slots[size_t(i)] = args[i];
    // The caller's slot pointer and top are saved so they can be put back after the call, on
    // success or failure.
    RValue* caller = e.arguments.values();
    const size_t caller_top = e.arguments.top();
    e.arguments.Enter(slots.data(), size_t(argc));
    const bool ok = RunOrMark(e, self, other, *code, result);
    e.arguments.Enter(caller, caller_top);
    // Each failing level prefixes the pending message with its script name, so nested failures
    // read outermost first.
    if (!ok) e.errors.pending_message.insert(0, "In script " + e.game->scripts.Name(index) + ":\r");
    return ok;
}

}  // namespace

// Public entry point: validates the code, runs the root and reports success, treating any status
// but kError as success.
bool Execute(ScriptEngine& engine, CInstance* self, CInstance* other, const CCode& code,
             RValue& result) {
    // Pending error state is cleared before anything else, so a new message refers only to this
    // run.
    engine.ClearPending();
    if (!code.compiled || !code.program) {
        engine.ReportError(code, 0, "Internal Error: Executing non-compiled code.");
        return false;
    }
    // Constant code returns its stored value before the instance and depth checks.
    if (code.kind == kCodeConstant) {
        result = code.constant;
        return true;
    }
    if (!self || !other) {
        engine.ReportError(code, 0, "Internal Error: Executing code for nil instance.");
        return false;
    }
    if (engine.call_depth >= kMaxCallDepth) {
        engine.ReportError(code, 0, kRecursionMessage);
        return false;
    }
    const Program& p = *code.program;
    // One extra slot beyond local_count is allocated.
    std::vector<exec::LocalSlot> locals(size_t(p.local_count) + 1);
    Ctx c{engine, self, other, &code, p.nodes.data(), p.kids.data(), locals.data()};
    // Depth rises only after all checks pass and falls again on every path after evaluation.
    ++engine.call_depth;
    bool ok;
    if (code.kind == kCodeExpression) {
        ok = Eval(c, p.root, result);
    } else {
        const XNode& root = p.nodes[size_t(p.root)];
        // Program code must have a block root; exit, break and continue at top level all count as
        // success.
        ok = root.op == XOp::kBlock ? Block(c, root, result) != kError
                                    : Fail(c, root.position, "This is not a program.");
    }
    --engine.call_depth;
    return ok;
}

}  // namespace tb::reference
