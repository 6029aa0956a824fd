// The execution context of the register machine, the `var` locals and the storage places of
// variables: what the machine and the helpers around it share (the tests' reference
// evaluator uses them too).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "script/operators.h"
#include "script/program.h"
#include "script/value.h"
#include "script/value_stack.h"
#include "script/variables.h"

#if defined(__GNUC__)
#define TB_COLD __attribute__((cold, noinline))
#define TB_NOINLINE __attribute__((noinline))
#define TB_LIKELY(x) __builtin_expect(!!(x), 1)
#else
#define TB_COLD
#define TB_NOINLINE
#define TB_LIKELY(x) (x)
#endif

namespace tb {

class ScriptEngine;
struct CInstance;
class CCode;

namespace exec {

enum Completion : int { kNormal = 0, kError = -1, kExit = -2, kBreak = -3, kContinue = -4 };

// The kind of a local's scalar while the local is not defined: the machine's real fast paths
// test the kind alone and so send unset locals the slow way without a separate check.
constexpr int32_t kKindUnset = 2;

// One `var` local of an execution: the scalar (element key 0) and the array rows.
struct LocalSlot {
    LocalSlot() { value.kind = kKindUnset; }
    RValue value;
    std::vector<ElementRow> rows;
    size_t elements = 0;  // in all rows

    bool defined() const { return value.kind != kKindUnset; }
    // An unset scalar's real is left as it was: it becomes 0 here.
    void Define() {
        if (value.kind == kKindUnset) {
            value.kind = kKindReal;
            value.real = 0;
        }
    }
};

// Bytes between two operands of each kind (MKind) in their arrays: the temporaries, the locals,
// the constants' nodes and the argument slots.
inline constexpr uint32_t kOperandStride[] = {sizeof(RValue), sizeof(LocalSlot), sizeof(XNode),
                                              sizeof(RValue)};

struct Ctx {
    ScriptEngine& engine;
    CInstance* self;
    CInstance* other;
    const CCode* code;
    // The entry unit's; the machine reads the running unit's through its view.
    const XNode* nodes;
    const int32_t* kids;
    LocalSlot* locals;
};

bool Fail(Ctx& c, int32_t position, std::string_view text);

bool LocalRead(const LocalSlot& s, int32_t key, RValue& out);
bool LocalCanCreate(const LocalSlot& s, int32_t key);
RValue& GrowLocalPlace(LocalSlot& s, int32_t key);

// A local's element, created when missing; an element of the first row that exists already
// is found without growing anything.
inline RValue& LocalPlace(LocalSlot& s, int32_t key) {
    s.Define();
    if (key == 0) return s.value;
    if (TB_LIKELY(key < kArrayDimension && !s.rows.empty() && size_t(key) < s.rows[0].size()))
        return s.rows[0][size_t(key)];
    return GrowLocalPlace(s, key);
}

// How a write went: refused (the variable cannot be written) or its array would grow past
// kMaxArrayElements.
enum WriteResult { kWriteRefused = 0, kWriteDone = 1, kWriteTooLarge = 2 };
constexpr const char* kOutOfMemory = "Out of memory.";

bool SpecifierRead(Ctx& c, const XNode& n, int64_t specifier, int32_t key, RValue& out);
int SpecifierWrite(Ctx& c, const XNode& n, int64_t specifier, int32_t key, const RValue& v);
// The existing storage of a user variable (or local) that a specifier names as one place, else
// null (a built-in, a missing variable, or a specifier that writes to several instances).
RValue* SpecifierPlace(Ctx& c, const XNode& n, int64_t specifier, int32_t key);
CInstance* InstanceById(ScriptEngine& e, int64_t specifier);
// The specifier of a variable node that has no indices and needs no evaluation.
int64_t FixedSpecifier(const XNode& n);
// A variable node without indices (not kIndexed).
bool ReadVariable(Ctx& c, const XNode& n, RValue& out);
bool UnknownVariable(Ctx& c, const XNode& n, int32_t key, RValue& out);

// A script call with its 16 argument slots in `frame`.
bool CallScriptLean(Ctx& c, const XNode& n, RValue& out, ValueStack::Frame& frame);

// Out of line: inlined, each use would keep stack room for the text it lets go.
TB_NOINLINE inline void StoreRealOverText(RValue& v, double d) {
    v.SetReal(d);
}
// SetReal without touching the text when there is none (the usual case for temporaries).
inline void StoreReal(RValue& v, double d) {
    if (TB_LIKELY(v.text.empty())) {
        v.kind = kKindReal;
        v.real = d;
    } else {
        StoreRealOverText(v, d);
    }
}

// Operators on two reals computed in place; false sends the pair to ApplyBinary (strings,
// division by zero, and the rarer operators).
inline bool RealBinary(int32_t op, double l, double r, double& out) {
    switch (op) {
        case kOpPlus:
            out = l + r;
            return true;
        case kOpMinus:
            out = l - r;
            return true;
        case kOpTimes:
            out = l * r;
            return true;
        case kOpDivide:
            if (r == 0) return false;
            out = l / r;
            return true;
        case kOpLess:
            out = (l - r) < 0 ? 1 : 0;
            return true;
        case kOpLessEqual:
            out = (l - r) <= 0 ? 1 : 0;
            return true;
        case kOpAssign:
        case kOpEqual:
            out = (l - r) == 0 ? 1 : 0;
            return true;
        case kOpNotEqual:
            out = (l - r) != 0 ? 1 : 0;
            return true;
        case kOpGreaterEqual:
            out = (l - r) >= 0 ? 1 : 0;
            return true;
        case kOpGreater:
            out = (l - r) > 0 ? 1 : 0;
            return true;
        case kOpDiv:
        case kOpMod: {
            // Quotients outside 32 bits keep only their low bits: left to ApplyBinary.
            if (r == 0) return false;
            // Inside this range the conversion truncates exactly as the 32-bit quotient does.
            const double q = l / r;
            if (!(q > -2147483649.0 && q < 2147483648.0)) return false;
            const int32_t t = int32_t(q);
            out = op == kOpDiv ? double(t) : l - double(t) * r;
            return true;
        }
        case kOpAnd:
            out = (l >= 0.5 && r >= 0.5) ? 1 : 0;
            return true;
        case kOpOr:
            out = (l >= 0.5 || r >= 0.5) ? 1 : 0;
            return true;
        default:
            return false;
    }
}

// Runs a compiled unit with these locals (null when it has none), the depth already counted.
bool RunUnit(ScriptEngine& engine, CInstance* self, CInstance* other, const CCode& code,
             LocalSlot* locals, RValue& result);

// The register machine (machine.cpp): runs the unit's instructions; false on an error.
bool RunMachine(Ctx& c, RValue& result);

}  // namespace exec
}  // namespace tb
