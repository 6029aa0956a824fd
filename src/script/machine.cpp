// The register machine: one loop over a unit's instructions, dispatched by computed goto
// where the compiler has it and by a switch elsewhere. Reals take the short paths; anything
// else (texts, unset locals, division by zero, refused writes) goes through the general
// helpers with the language's exact messages.
#include "script/machine.h"

namespace tb::exec {

// Every RunMachine on a thread shares this one call stack, created on first use.
TB_NOINLINE CallStack& ThreadCallStack() {
    thread_local CallStack stack;
    return stack;
}

// Dispatch: a table of label addresses where the compiler has them, a switch elsewhere. NEXT
// goes on with the following instruction, JUMP to instruction t.
#if defined(__GNUC__) && !defined(TB_SWITCH_DISPATCH)
#define TB_COMPUTED_GOTO 1
#define TB_OP(name) L_##name:
// kLabels is built from TB_MACHINE_OPS, so its order must match the MOp values for this index to
// land on the right handler.
#define TB_DISPATCH() goto* kLabels[size_t(ip->op)]
#define TB_NEXT()      \
    do {               \
        ++ip;          \
        TB_DISPATCH(); \
    } while (0)
// Targets are instruction offsets from code, the start of the running unit.
#define TB_JUMP(t)       \
    do {                 \
        ip = code + (t); \
        TB_DISPATCH();   \
    } while (0)
#else
// Without computed goto, each handler is a case of one switch, and NEXT or JUMP re-enters it
// through the for loop's continue.
#define TB_OP(name) case MOp::name:
#define TB_NEXT() \
    {             \
        ++ip;     \
        continue; \
    }
#define TB_JUMP(t)       \
    {                    \
        ip = code + (t); \
        continue;        \
    }
#endif

#if defined(__GNUC__) && !defined(__clang__)
// Stores of a call frame packed into vector registers cost more instructions than they save.
__attribute__((optimize("no-tree-slp-vectorize")))
#endif
bool Machine::Run() {
    Bind();
    const MIns* ip = code;
#if defined(TB_COMPUTED_GOTO)
#define TB_OP_LABEL(name) &&L_##name,
    static void* const kLabels[] = {TB_MACHINE_OPS(TB_OP_LABEL)};
#undef TB_OP_LABEL
    // The first dispatch. From here each handler jumps straight to the next handler; there is no
    // loop.
    TB_DISPATCH();
#else
    for (;;) {
        switch (ip->op) {
#endif
    // Copies operand A to the destination. A real is stored directly; any other kind goes through
    // Move.
    TB_OP(kMove) {
        const MIns& in = *ip;
        const RValue* v = AtA(in);
        if (TB_LIKELY(v->kind == kKindReal)) {
            PutReal(in, v->real);
            TB_NEXT();
        }
        if (!Move(ip)) return false;
        TB_NEXT();
    }
    // Both operands real (a string or an unset local has another kind): the short path.
#define TB_REALS(in, l, r)                       \
    const RValue* l##v = AtA(in);                \
    const RValue* r##v = AtB(in);                \
    const double l = l##v->real, r = r##v->real; \
    if (TB_LIKELY((l##v->kind | r##v->kind) == kKindReal))
// The same with the right operand a constant carried in the instruction; the operand's
// kind is tested before anything else is read.
#define TB_REALS_K(in, l, r)                \
    const RValue* l##v = AtY(in);           \
    if (TB_LIKELY(l##v->kind == kKindReal)) \
        if (const double l = l##v->real, r = K(in); true)
// Arithmetic and comparisons as values: `reals` finds the two operands, `put` stores the
// result; anything but two reals goes the general way.
#define TB_ARITH_WITH(name, reals, put, expr) \
    TB_OP(name) {                             \
        const MIns& in = *ip;                 \
        reals(in, l, r) {                     \
            put(in, expr);                    \
            TB_NEXT();                        \
        }                                     \
        if (!Binary(ip)) return false;        \
        TB_NEXT();                            \
    }
// On two reals the result goes through PutReal without touching Binary; kAdd on 2 and 3 stores 5.
// The value comparisons below test l - r against 0 and give 1 or 0. When l and r are both infinite
// with the same sign, the difference is NaN, so every comparison gives 0 except not-equal.
#define TB_ARITH(name, expr) TB_ARITH_WITH(name, TB_REALS, PutReal, expr)
    TB_ARITH(kAdd, l + r)
    TB_ARITH(kSub, l - r)
    TB_ARITH(kMul, l * r)
// clang-format off
#define TB_VALUE_COMPARES(suffix, arith)               \
    arith(kLess##suffix, (l - r) < 0 ? 1 : 0)          \
    arith(kLessEqual##suffix, (l - r) <= 0 ? 1 : 0)    \
    arith(kEqual##suffix, (l - r) == 0 ? 1 : 0)        \
    arith(kNotEqual##suffix, (l - r) != 0 ? 1 : 0)     \
    arith(kGreaterEqual##suffix, (l - r) >= 0 ? 1 : 0) \
    arith(kGreater##suffix, (l - r) > 0 ? 1 : 0)
    // clang-format on
    TB_VALUE_COMPARES(, TB_ARITH)
#undef TB_ARITH
    TB_OP(kMod) {
        // as RealBinary does it: quotients outside 32 bits go the general way
        const MIns& in = *ip;
        // A zero divisor goes to Binary. The quotient must lie in the int32 range so that
        // int32_t(q) is defined. The remainder takes l's sign: l = -7, r = 3 gives q ≈ -2.33,
        // truncated to -2, and -7 - (-2 * 3) = -1.
        TB_REALS(in, l, r) if (r != 0) {
            const double q = l / r;
            if (q > -2147483649.0 && q < 2147483648.0) {
                PutReal(in, l - double(int32_t(q)) * r);
                TB_NEXT();
            }
        }
        if (!Binary(ip)) return false;
        TB_NEXT();
    }
    TB_OP(kBinary) {
        const MIns& in = *ip;
        double d = 0;
        // Other operators, chosen by in.x, go through RealBinary. When it returns false, Binary
        // takes the operands.
        TB_REALS(in, l, r) if (RealBinary(in.x, l, r, d)) {
            PutReal(in, d);
            TB_NEXT();
        }
        if (!Binary(ip)) return false;
        TB_NEXT();
    }
    TB_OP(kNegate) {
        double a;
        if (RealA(*ip, a)) {
            PutReal(*ip, -a);
            TB_NEXT();
        }
        if (!Unary(ip)) return false;
        TB_NEXT();
    }
    TB_OP(kNot) {
        double a;
        if (RealA(*ip, a)) {
            // A real below 0.5 counts as false: 0.4 gives 1 and 0.5 gives 0.
            PutReal(*ip, a < 0.5 ? 1 : 0);
            TB_NEXT();
        }
        if (!Unary(ip)) return false;
        TB_NEXT();
    }
    TB_OP(kUnary) {
        if (!Unary(ip)) return false;
        TB_NEXT();
    }
    TB_OP(kCompound) {
        const MIns& in = *ip;
        // The target is local x's plain value, changed in place. in.b names the operator.
        RValue& s = c.locals[in.x].value;
        const RValue* v = AtA(in);
        double sum;
        if (TB_LIKELY((s.kind | v->kind) == kKindReal)) {
            // the usual steps first, the rest by the table of real operators
            if (in.b == kOpPlus) {
                sum = s.real + v->real;
            } else if (in.b == kOpMinus) {
                sum = s.real - v->real;
            } else if (!RealBinary(in.b, s.real, v->real, sum)) {
                goto compound_slow;
            }
            s.real = sum;
            // The new value is also the statement's result.
            StoreReal(StatementResult(ip), sum);
            TB_NEXT();
        }
    compound_slow:
        if (!Compound(ip)) return false;
        TB_NEXT();
    }
    TB_OP(kGetVar) {
        const MIns& in = *ip;
        // A nonzero x picks a variable list to probe with a cached hint. A miss falls through to
        // ReadVariable, which finds the place and reports an unknown variable.
        if (in.x != 0) {
            if (const RValue* v = List(in.x, in.b).FindHinted(in.b, Hint(ip))) {
                CopyOut(Dest(in.kd, in.d), *v);
                TB_NEXT();
            }
        }
        // texts records that a destination may now hold a non-real. It is set before the general
        // read because that read can store any kind.
        texts = true;
        if (!ReadVariable(c, NodeOf(ip), Dest(in.kd, in.d))) return false;
        TB_NEXT();
    }
    TB_OP(kGetElement) {
        // an element of the first row that exists, at a whole index
        const MIns& in = *ip;
        const LocalSlot& s = c.locals[in.x];
        double i;
        // The fast path takes only a whole index i with 1 <= i < size of row 0. An index of 0 or
        // 2.5 goes to GetElement.
        if (!s.rows.empty() && RealA(in, i) && i >= 1 && i < double(s.rows[0].size()) &&
            double(size_t(i)) == i) {
            CopyOut(Dest(in.kd, in.d), s.rows[0][size_t(i)]);
            TB_NEXT();
        }
        if (!GetElement(ip)) return false;
        TB_NEXT();
    }
    TB_OP(kGetIndexed) {
        if (!GetIndexed(ip)) return false;
        TB_NEXT();
    }
    TB_OP(kGetArray) {
        // an element that exists; kIndex left a whole key below 32000
        const MIns& in = *ip;
        if (const RVariable* var = List(uint8_t(in.y), in.b).FindVariableHinted(in.b, Hint(ip))) {
            const size_t key = size_t(R[in.a + 1].real);
            // Key 0 is the variable's plain value; any other key is looked up in row 0 only.
            const RValue* v = key == 0                                          ? &var->value
                              : !var->rows.empty() && key < var->rows[0].size() ? &var->rows[0][key]
                                                                                : nullptr;
            if (v) {
                CopyOut(Dest(in.kd, in.d), *v);
                TB_NEXT();
            }
        }
        if (!GetIndexed(ip)) return false;
        TB_NEXT();
    }
    TB_OP(kSpecifier) {
        if (!Specifier(ip)) return false;
        TB_NEXT();
    }
    TB_OP(kIndex) {
        const MIns& in = *ip;
        double i;
        // A whole index in [0, kArrayDimension) becomes a key. With y < 0 the key is the index
        // itself. Otherwise R[y] holds the first index: with R[y] = 2 and i = 3, the key is 2 *
        // kArrayDimension + 3.
        if (RealA(in, i) && i >= 0 && i < kArrayDimension && double(int32_t(i)) == i) {
            StoreReal(R[in.d], in.y < 0 ? i : R[in.y].real * kArrayDimension + i);
            TB_NEXT();
        }
        if (!IndexSlow(ip)) return false;
        TB_NEXT();
    }
    TB_OP(kSetElement) {
        const MIns& in = *ip;
        LocalSlot& s = c.locals[in.x];
        int32_t key = 0;  // 0 when unchecked: the slow path checks it with the messages
        double i;
        // Without the flag, register d already holds the key. With it, the low bits of kd pick a
        // base, and ob is the byte offset within it.
        if (!(in.kd & kMKeyOperand)) {
            key = int32_t(R[in.d].real);
        } else {
            // the index operand at its byte offset in ob
            const RValue* k = reinterpret_cast<const RValue*>(base[in.kd & ~kMKeyOperand] + in.ob);
            i = k->real;
            if (k->kind == kKindReal && i >= 0 && i < kArrayDimension && double(int32_t(i)) == i)
                key = int32_t(i);
        }
        double v;
        // The fast path needs b 0, a positive key, an existing row 0 and a real value. If
        // StoreElement returns false, SetElement redoes the whole store.
        if (in.b == 0 && key > 0 && !s.rows.empty() && RealA(in, v) &&
            StoreElement(s.rows[0], s.elements, size_t(key), v)) {
            StoreReal(StatementResult(ip), v);
            TB_NEXT();
        }
        if (!SetElement(ip)) return false;
        TB_NEXT();
    }
    TB_OP(kSetVar) {
        // SetListVar returning false is not an error; SetVar then handles the store.
        if (ip->kd != 0 && SetListVar(ip)) TB_NEXT();
        if (!SetVar(ip)) return false;
        TB_NEXT();
    }
    TB_OP(kSetArray) {
        const MIns& in = *ip;
        double v;
        if (in.b == 0 && RealA(in, v)) {
            // The variable id comes from the unit's node x, and the key from R[d + 1].
            const int32_t id = u->nodes[in.x].id;
            RVariable* var = List(in.kd, id).FindVariableHinted(id, Hint(ip));
            if (var && !var->rows.empty() &&
                StoreElement(var->rows[0], var->elements, size_t(R[in.d + 1].real), v)) {
                StoreReal(StatementResult(ip), v);
                TB_NEXT();
            }
        }
        if (!SetVar(ip)) return false;
        TB_NEXT();
    }
    TB_OP(kCallBuiltin) {
        if (!CallBuiltin(ip)) return false;
        TB_NEXT();
    }
    TB_OP(kCallScript) {
        // A script that writes nothing leaves its target as it was: real 0 for an expression,
        // the result for the first operand of a returned value.
        RValue& out = Dest(ip->kd, ip->d);
        if (ip->kd == kMTemp) {
            if (TB_LIKELY(ip->y == 0)) {
                StoreReal(out, 0);
            } else if (!result->IsString()) {
                StoreReal(out, result->real);
            } else {
                texts = true;
                out = *result;
            }
        }
        // A positive result goes on at instruction 0 of code. A negative one is a failure, and 0
        // calls the script through CallScript and goes on after it.
        const int entered = Enter(ip, out);
        if (entered > 0) TB_JUMP(0);
        if (entered < 0 || !CallScript(ip)) return false;
        TB_NEXT();
    }
    TB_OP(kCallExtension) {
        if (!CallExtension(ip)) return false;
        TB_NEXT();
    }
    TB_OP(kGlobalVar) {
        GlobalVar(ip);
        TB_NEXT();
    }
    TB_OP(kWithStart) {
        // -1 fails, 0 jumps to x, and anything positive goes on to the following instruction.
        const int r = WithStart(ip);
        if (r < 0) return false;
        if (r == 0) TB_JUMP(ip->x);
        TB_NEXT();
    }
    TB_OP(kWithNext) {
        // True goes on to the following instruction; false jumps to x.
        if (WithNext(ip)) TB_NEXT();
        TB_JUMP(ip->x);
    }
    TB_OP(kWithBreak) {
        if (WithBreak(ip)) TB_JUMP(ip->x);
        TB_NEXT();
    }
    TB_OP(kFail) {
        // The instruction's x selects the message.
        return Fail(c, NodeOf(ip).position, kFailMessages[ip->x]);
    }
    TB_OP(kJump) {
        TB_JUMP(ip->x);
    }
    TB_OP(kJumpFalse) {
        double v;
        if (RealA(*ip, v)) {
            // Test decides on the real: true falls through, false jumps to x.
            if (Test(ip, v)) TB_NEXT();
            TB_JUMP(ip->x);
        }
        const int j = JumpFalseSlow(ip);
        if (j < 0) return false;
        if (j == 0) TB_NEXT();
        TB_JUMP(ip->x);
    }
// Falls through when the test holds and jumps to x when it doesn't. CompareSlow returns -1 on
// failure, 0 to fall through, and any other value to jump.
#define TB_COMPARE(name, reals, test, op)   \
    TB_OP(name) {                           \
        const MIns& in = *ip;               \
        reals(in, l, r) {                   \
            if (Holds(ip, test)) TB_NEXT(); \
            TB_JUMP(in.x);                  \
        }                                   \
        const int j = CompareSlow(ip, op);  \
        if (j < 0) return false;            \
        if (j == 0) TB_NEXT();              \
        TB_JUMP(in.x);                      \
    }
#define TB_COMPARES(suffix, reals)                                              \
    TB_COMPARE(kJumpLess##suffix, reals, (l - r) < 0, kOpLess)                  \
    TB_COMPARE(kJumpLessEqual##suffix, reals, (l - r) <= 0, kOpLessEqual)       \
    TB_COMPARE(kJumpEqual##suffix, reals, (l - r) == 0, kOpEqual)               \
    TB_COMPARE(kJumpNotEqual##suffix, reals, (l - r) != 0, kOpNotEqual)         \
    TB_COMPARE(kJumpGreaterEqual##suffix, reals, (l - r) >= 0, kOpGreaterEqual) \
    TB_COMPARE(kJumpGreater##suffix, reals, (l - r) > 0, kOpGreater)
    TB_COMPARES(, TB_REALS)
    TB_OP(kJumpCase) {
        const RValue& v = R[ip->a];
        const RValue& label = ip->kb == kMConst ? u->nodes[ip->b].value : R[ip->b];
        // A match needs both sides to be texts with equal content, or both non-texts with equal
        // reals, so 1 never matches the text "1".
        const bool match =
            v.IsString() == label.IsString() &&
            (v.IsString() ? v.text.view() == label.text.view() : v.real == label.real);
        if (!match) TB_NEXT();
        TB_JUMP(ip->x);
    }
    TB_OP(kRepeatStart) {
        if (!RepeatStart(ip)) return false;
        TB_NEXT();
    }
    // The entry by a branch per small offset, so the next instruction's address waits on the
    // guessed branch, not on the arithmetic that found the offset; the table holds at least
    // kSwitchCases entries (the ones past y go where no label matches).
#define TB_CASE(k) \
    case k:        \
        TB_JUMP(u->tables[t.b + k]);
// Offsets 0 to 7 each get their own branch. Other offsets below y index the table directly, and
// the rest go to x.
#define TB_TABLE_JUMP(t, at)                                                               \
    switch (at) {                                                                          \
        TB_CASE(0)                                                                         \
        TB_CASE(1)                                                                         \
        TB_CASE(2) TB_CASE(3) TB_CASE(4) TB_CASE(5) TB_CASE(6) TB_CASE(7) default : break; \
    }                                                                                      \
    if (uint64_t(at) < uint64_t(t.y)) TB_JUMP(u->tables[t.b + int32_t(at)]);               \
    TB_JUMP(t.x);
    static_assert(kSwitchCases == 8);
    TB_OP(kSwitchTable) {
        const MIns& t = *ip;
        const RValue& v = R[t.a];
        if (v.kind == kKindReal) {
            // exact: the offset is small where it counts
            const double at = v.real - t.d;
            if (at >= 0 && at < t.y) {
                const int32_t i = int32_t(at);
                if (double(i) == at) {
                    TB_TABLE_JUMP(t, i)
                }
            }
        }
        TB_JUMP(t.x);
    }
    TB_OP(kRepeatBack) {
        // The counter is an int64 kept in the bits of the slot's double. The loop jumps back while
        // it is positive, so a counter of 3 jumps back three times and then falls through at 0.
        const int64_t left = std::bit_cast<int64_t>(R[ip->d].real);
        if (left <= 0) TB_NEXT();
        R[ip->d].real = std::bit_cast<double>(left - 1);
        TB_JUMP(ip->x);
    }
// A for loop's step: the local at byte offset d moves by the step, then goes back to x while
// it compares to the limit (as the statement's condition would), else on past the loop; a
// local, step or limit that is not real goes the general way. `operands` finds the step and
// the limit: both operands, a constant step, or both constants.
#define TB_FOR(name, operands, test)                                                      \
    TB_OP(name) {                                                                         \
        const MIns& in = *ip;                                                             \
        RValue& s = *reinterpret_cast<RValue*>(reinterpret_cast<char*>(c.locals) + in.d); \
        operands {                                                                        \
            const double v = (in.kd & 8) ? s.real - by : s.real + by;                     \
            s.real = v;                                                                   \
            if (test) TB_JUMP(in.x);                                                      \
            TB_JUMP(in.y + 3);                                                            \
        }                                                                                 \
        TB_JUMP(in.y + 1);                                                                \
    }
// Each test compares v - limit against 0, as the value comparisons do. Bit 8 of kd makes the step
// a subtraction. For kForGreater with local 5, step 1 and the bit set, and limit 3, the local
// becomes 4 and the loop jumps back to x.
#define TB_FORS(suffix, operands)                                \
    TB_FOR(kForLess##suffix, operands, (v - limit) < 0)          \
    TB_FOR(kForLessEqual##suffix, operands, (v - limit) <= 0)    \
    TB_FOR(kForEqual##suffix, operands, (v - limit) == 0)        \
    TB_FOR(kForNotEqual##suffix, operands, (v - limit) != 0)     \
    TB_FOR(kForGreaterEqual##suffix, operands, (v - limit) >= 0) \
    TB_FOR(kForGreater##suffix, operands, (v - limit) > 0)
// The local, the step and the limit must all be real.
#define TB_FOR_OPERANDS                                              \
    const RValue* byv = AtA(in);                                     \
    const RValue* limitv = AtB(in);                                  \
    if (TB_LIKELY((s.kind | byv->kind | limitv->kind) == kKindReal)) \
        if (const double by = byv->real, limit = limitv->real; true)
// The step is the constant from Step; the limit is operand B.
#define TB_FOR_K                                         \
    const RValue* limitv = AtB(in);                      \
    if (TB_LIKELY((s.kind | limitv->kind) == kKindReal)) \
        if (const double by = Step(in), limit = limitv->real; true)
#define TB_FOR_KK                       \
    if (TB_LIKELY(s.kind == kKindReal)) \
        if (const double by = Step(in), limit = K(in); true)
    TB_FORS(, TB_FOR_OPERANDS)
    TB_OP(kEnd) {
        // With no pending call the machine is done. Otherwise Leave returns the calling
        // instruction, and NEXT continues past it.
        if (!Calls()) return true;
        ip = Leave();
        TB_NEXT();
    }
    TB_OP(kReturn) {
        double d;
        // A real return value is stored straight into result; any other kind goes through
        // ReturnValue.
        if (RealA(*ip, d)) {
            StoreReal(*result, d);
        } else if (!ReturnValue(ip)) {
            return false;
        }
        if (!Calls()) return true;
        ip = Leave();
        TB_NEXT();
    }
    TB_OP(kModSwitch) {
        const MIns& in = *ip;
        // y > 0 makes the divisor the whole constant y. A left operand that is whole and in the
        // int32 range takes integer %, which keeps the left's sign: -7 % 3 is -1, and the offset
        // is -1 - d. The table is the next instruction.
        if (in.y > 0) {
            // by a whole constant: on a whole left operand, the remainder of integers
            const RValue* lv = AtA(in);
            const double l = lv->real;
            if (lv->kind == kKindReal && l > -2147483649.0 && l < 2147483648.0) {
                const int32_t i = int32_t(l);
                if (double(i) == l) {
                    const MIns& t = ip[1];
                    const int64_t at = int64_t(i % in.y) - t.d;
                    TB_TABLE_JUMP(t, at)
                }
            }
        }
        TB_REALS(in, l, r) if (r != 0) {
            const double q = l / r;
            if (q > -2147483649.0 && q < 2147483648.0) {
                // only the table reads the value
                const MIns& t = ip[1];
                const double at = (l - double(int32_t(q)) * r) - t.d;
                if (at >= 0 && at < t.y) {
                    const int32_t i = int32_t(at);
                    if (double(i) == at) {
                        TB_TABLE_JUMP(t, i)
                    }
                }
                // A quotient in range whose remainder is not a whole offset in the table goes to
                // the table's x.
                TB_JUMP(t.x);
            }
        }
        // The general path stores the remainder and goes on to the next instruction, the table.
        if (!Binary(ip)) return false;
        TB_NEXT();
    }
// Adds or subtracts a constant to the local at byte offset d. A local that isn't real goes to
// Compound.
#define TB_STEP_K(name, op)                                                               \
    TB_OP(name) {                                                                         \
        const MIns& in = *ip;                                                             \
        RValue& s = *reinterpret_cast<RValue*>(reinterpret_cast<char*>(c.locals) + in.d); \
        if (TB_LIKELY(s.kind == kKindReal)) {                                             \
            const double k = K(in);                                                       \
            const double v = s.real op k;                                                 \
            s.real = v;                                                                   \
            StoreReal(StatementResult(ip), v);                                            \
            TB_NEXT();                                                                    \
        }                                                                                 \
        if (!Compound(ip)) return false;                                                  \
        TB_NEXT();                                                                        \
    }
    TB_STEP_K(kAddLocalK, +)
    TB_STEP_K(kSubLocalK, -)
#undef TB_STEP_K
    TB_OP(kCallFast) {
        const MIns& in = *ip;
        const RValue* args[kMaxFastArguments] = {AtA(in), AtB(in)};
        // Any unset operand goes to CallFastSlow. out starts as real 0, so a function that writes
        // nothing returns 0.
        if (TB_LIKELY(!((args[0]->kind | args[1]->kind) & kKindUnset))) {
            RValue& out = Dest(in.kd, in.d);
            StoreReal(out, 0);
            FastOf(in)(c.engine.runner, out, args);
            texts |= out.kind != kKindReal;
            TB_NEXT();
        }
        if (!CallFastSlow(ip)) return false;
        TB_NEXT();
    }
    TB_OP(kCallFastMore) {
        const MIns& in = *ip;
        // Operands 3 and 4 travel in the next instruction, which the ++ip below skips.
        const MIns& more = ip[1];
        const RValue* args[kMaxFastArguments] = {AtA(in), AtB(in), AtA(more), AtB(more)};
        if (TB_LIKELY(
                !((args[0]->kind | args[1]->kind | args[2]->kind | args[3]->kind) & kKindUnset))) {
            RValue& out = Dest(in.kd, in.d);
            StoreReal(out, 0);
            FastOf(in)(c.engine.runner, out, args);
            texts |= out.kind != kKindReal;
        } else if (!CallFastSlow(ip)) {
            return false;
        }
        ++ip;  // past the operands
        TB_NEXT();
    }
    TB_OP(kCallArgs) {
        // Does nothing on its own and just moves on.
        TB_NEXT();
    }
    TB_OP(kMoveLocal) {
        const MIns& in = *ip;
        const RValue* v = AtA(in);
        if (TB_LIKELY(v->kind == kKindReal)) {
            const double d = v->real;
            // The target is at byte offset ob among the locals. When kd is kMLocal, the value is
            // also the statement's result.
            StoreReal(*reinterpret_cast<RValue*>(const_cast<char*>(base[kMLocal]) + in.ob), d);
            if (in.kd == kMLocal) StoreReal(*result, d);
            TB_NEXT();
        }
        if (!Move(ip)) return false;
        TB_NEXT();
    }
    TB_OP(kMoveK) {
        // y is a byte offset into the registers.
        StoreReal(*reinterpret_cast<RValue*>(reinterpret_cast<char*>(R) + ip->y), K(*ip));
        TB_NEXT();
    }
#define TB_ARITH_K(name, expr) TB_ARITH_WITH(name, TB_REALS_K, PutTemp, expr)
    TB_ARITH_K(kAddK, l + r)
    TB_ARITH_K(kSubK, l - r)
    TB_ARITH_K(kMulK, l * r)
    TB_OP(kModK) {
        // as kMod, the constant known not to be 0
        const MIns& in = *ip;
        TB_REALS_K(in, l, r) {
            const double q = l / r;
            if (q > -2147483649.0 && q < 2147483648.0) {
                StoreReal(R[in.d], l - double(int32_t(q)) * r);
                TB_NEXT();
            }
        }
        if (!Binary(ip)) return false;
        TB_NEXT();
    }
    TB_COMPARES(K, TB_REALS_K)
#undef TB_COMPARES
#undef TB_COMPARE
    TB_OP(kAddLocal) {
        const MIns& in = *ip;
        RValue& s = c.locals[in.x].value;
        const RValue* v = AtA(in);
        if (TB_LIKELY((s.kind | v->kind) == kKindReal)) {
            const double sum = s.real + v->real;
            s.real = sum;
            StoreReal(StatementResult(ip), sum);
            TB_NEXT();
        }
        if (!Compound(ip)) return false;
        TB_NEXT();
    }
    TB_VALUE_COMPARES(K, TB_ARITH_K)
#undef TB_VALUE_COMPARES
#undef TB_ARITH_K
#undef TB_ARITH_WITH
    TB_FORS(K, TB_FOR_K)
    TB_FORS(KK, TB_FOR_KK)
#undef TB_FOR_KK
#undef TB_FOR_K
#undef TB_FOR_OPERANDS
#undef TB_FORS
#undef TB_FOR
    TB_OP(kMoveKK) {
        // Two adjacent registers get K and Step. ip += 1 together with NEXT skips the following
        // instruction.
        RValue* d = reinterpret_cast<RValue*>(reinterpret_cast<char*>(R) + ip->y);
        StoreReal(d[0], K(*ip));
        StoreReal(d[1], Step(*ip));
        ip += 1;
        TB_NEXT();
    }
    TB_OP(kMoveArgs) {
        // Straight through while the slots hold reals (they are never unset); from the first
        // text on, each as its kMoveLocal.
        const MIns& in = *ip;
        // Each of n instructions moves one argument: oa is its source offset and ob its target. n
        // of 2 or 3 moves that many, and any other n takes the default case, which moves four. At
        // the first non-real, MoveArgsFrom handles the rest.
        const char* const arguments = base[kMArgument];
        char* const locals = const_cast<char*>(base[kMLocal]);
        const int32_t n = in.x;
        double d = 0;
#define TB_MOVE_ARG(k)                                                           \
    {                                                                            \
        const RValue* v = reinterpret_cast<const RValue*>(arguments + ip[k].oa); \
        if (!TB_LIKELY(v->kind == kKindReal)) {                                  \
            if (!MoveArgsFrom(ip + k, ip + n)) return false;                     \
            ip += n - 1;                                                         \
            TB_NEXT();                                                           \
        }                                                                        \
        d = v->real;                                                             \
        StoreReal(*reinterpret_cast<RValue*>(locals + ip[k].ob), d);             \
    }
        switch (n) {
            case 2:
                TB_MOVE_ARG(0) TB_MOVE_ARG(1) break;
            case 3:
                TB_MOVE_ARG(0) TB_MOVE_ARG(1) TB_MOVE_ARG(2) break;
            default:
                TB_MOVE_ARG(0) TB_MOVE_ARG(1) TB_MOVE_ARG(2) TB_MOVE_ARG(3) break;
        }
#undef TB_MOVE_ARG
        // Ends on the last of the n instructions. Its kd decides whether the last value moved is
        // the statement result.
        ip += n - 1;
        if (ip->kd == kMLocal) StoreReal(*result, d);
        TB_NEXT();
    }
#undef TB_REALS
#undef TB_REALS_K
#undef TB_TABLE_JUMP
#undef TB_CASE
#if !defined(TB_COMPUTED_GOTO)
}
}
#endif
}

#undef TB_OP
#undef TB_DISPATCH
#undef TB_NEXT
#undef TB_JUMP

bool RunMachine(Ctx& c, RValue& result) {
    const Program& p = *c.code->program;
    CallStack& stack = ThreadCallStack();
    // Up to kChunk temporaries come from a frame on the engine's value stack; more than that go
    // into a heap vector.
    if (size_t(p.temps) > ValueStack::kChunk) {
        // Only expressions nested hundreds deep need more temporaries than a frame holds.
        std::vector<RValue> temps(size_t(p.temps));
        Machine m{c, temps.data(), &result, &p.view, stack};
        return m.Execute();
    }
    ValueStack::Frame frame(c.engine.value_stack, size_t(p.temps));
    // The frame is limited to temps_written before the machine runs.
    frame.Limit(size_t(p.temps_written));
    Machine m{c, frame.data(), &result, &p.view, stack};
    return m.Execute();
}

}  // namespace tb::exec
