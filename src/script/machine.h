// The register machine's state: the running unit, its registers, locals and argument slots,
// the call stack of the calls it runs in its own loop, and the paths of every instruction
// (the short ones inline here, the general ones in machine_paths.cpp). Only the machine's two
// files include it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

#include "resources/game.h"
#include "resources/room.h"
#include "resources/script.h"
#include "script/code.h"
#include "script/engine.h"
#include "script/execution.h"
#include "script/interpreter.h"
#include "world/instance.h"

namespace tb::exec {

#if defined(__GNUC__)
#define TB_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define TB_ALWAYS_INLINE inline
#endif

inline constexpr const char* kConditionMessages[] = {
    "Expression expected", "Boolean expression expected", "Repeat count must be a number"};
inline constexpr const char* kFailMessages[] = {
    "Statement expected.", "(Sub-)expression expected.",
    "Case statement only allowed inside switch statement.",
    "Default statement only allowed inside switch statement."};

// A with statement's state in its temporaries, kept bit for bit in their reals: the self and
// other to restore, the instance (one) or the room (several), how it walks, where it is, how
// many entries it visits and the object.
enum WithField { kWithSelf, kWithOther, kWithTarget, kWithMode, kWithAt, kWithCount, kWithObject };
enum WithMode : int64_t { kWithOne, kWithAll, kWithFamily };
static_assert(kWithObject < kWithTemps);

template <class T>
void Keep(RValue& v, T x) {
    if constexpr (std::is_pointer_v<T>) {
        StoreReal(v, std::bit_cast<double>(uint64_t(reinterpret_cast<uintptr_t>(x))));
    } else {
        StoreReal(v, std::bit_cast<double>(int64_t(x)));
    }
}
template <class T>
T Kept(const RValue& v) {
    if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<T>(uintptr_t(std::bit_cast<uint64_t>(v.real)));
    } else {
        return T(std::bit_cast<int64_t>(v.real));
    }
}

// Script calls from the running code do not recurse: the caller's state goes into a frame of
// the engine's call stack and the loop goes on in the callee's instructions, whose end goes
// back. Everything of the unit running now is in the fields below and changes with a call.
// The registers and locals of the calls run inside the loop: runs taken and given back in
// reverse order, from chunks that never move.
template <class T>
class SlotStack {
  public:
    static constexpr size_t kChunk = ValueStack::kChunk;  // units that need more run natively
    SlotStack() {
        chunks_.push_back(std::make_unique<T[]>(kChunk));
        below_.push_back(nullptr);
        top_ = chunks_[0].get();
        end_ = top_ + kChunk;
    }
    // n (at most kChunk) slots as the last run left them; false when the allocation fails.
    bool Take(size_t n, T*& values) {
        if (TB_LIKELY(n * sizeof(T) <=
                      size_t(reinterpret_cast<char*>(end_) - reinterpret_cast<char*>(top_)))) {
            values = top_;
            top_ += n;
            return true;
        }
        values = TakeChunk(n);
        return values != nullptr;
    }
    // Gives back the run Take returned at `values` and every run taken after it. Only the
    // run that opened a chunk past the first starts at that chunk's beginning.
    void Release(T* values) {
        if (TB_LIKELY(values != opened_)) {
            top_ = values;
            return;
        }
        top_ = below_[chunk_];
        --chunk_;
        end_ = chunks_[chunk_].get() + kChunk;
        opened_ = chunk_ == 0 ? nullptr : chunks_[chunk_].get();
    }

  private:
    TB_NOINLINE T* TakeChunk(size_t n) {
        const size_t next = chunk_ + 1;
        try {
            if (next == chunks_.size()) {
                below_.reserve(next + 1);
                chunks_.push_back(std::make_unique<T[]>(kChunk));
                below_.push_back(nullptr);
            }
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        below_[next] = top_;
        chunk_ = next;
        T* begin = chunks_[next].get();
        opened_ = begin;
        top_ = begin + n;
        end_ = begin + kChunk;
        return begin;
    }

    std::vector<std::unique_ptr<T[]>> chunks_;
    std::vector<T*> below_;  // per chunk, where the chunk before was left when it opened
    size_t chunk_ = 0;       // the chunk in use
    T* opened_ = nullptr;    // the chunk in use unless it is the first
    T* top_ = nullptr;
    T* end_ = nullptr;
};
// Registers hold whatever an earlier run left there but no text: the code writes every
// register before it reads it. Locals are as new: not defined, without rows.
using RegisterStack = SlotStack<RValue>;
using LocalStack = SlotStack<LocalSlot>;

// A script call running inside the loop: what the caller's execution goes back to when the
// callee ends.
// The callee's registers and locals are the runs to give back.
struct CallFrame {
    const MIns* call;  // the caller's call instruction
    const UnitView* unit;
    CInstance* self;  // kept when the callee has a with statement, which may end with it
    CInstance* other;
    LocalSlot* locals;
    RValue* registers;
    RValue* result;
    RValue* arguments;  // the caller's argument slots and their bound (dirty unless outermost)
    size_t arguments_top;
    bool texts;  // the caller's
};

// The calls in progress of every loop on this thread, innermost last (loops nest through
// built-ins that run code), and their registers and locals. Each call counts in the engine's
// depth, which stays below kMaxCallDepth, so the frames are made once and never move.
struct CallStack {
    std::unique_ptr<CallFrame[]> frames = std::make_unique<CallFrame[]>(size_t(kMaxCallDepth));
    CallFrame* top = frames.get();
    CallFrame* const end = top + kMaxCallDepth;  // several engines on one thread could meet it
    RegisterStack registers;
    LocalStack locals;
};
// The call stack of this thread.
CallStack& ThreadCallStack();

struct Machine {
    Ctx c;
    RValue* R;
    RValue* result;
    // The unit running: its view, and the two fields the hot paths read (kept apart so a
    // jump reads one pointer).
    const UnitView* u;
    CallStack& stack;
    const MIns* code = u->code;
    int32_t* hints = u->hints;
    CallFrame* const floor = stack.top;  // this loop's frames on the call stack start here
    // Whether the running call's registers (or its callers' through its result and argument
    // slots) may hold a text: every way a text gets there sets it; the short real paths
    // leave it.
    bool texts = false;

    bool Calls() const { return stack.top != floor; }  // of this loop

    ~Machine() {
        if (Calls()) LeaveAll();  // an exception passes: the callers' state comes back
    }
    // Out of line: the runs that recurse through built-ins keep their native frames small.
    TB_COLD void LeaveAll();

    // Operands of every kind are values in an array: the temporaries, the locals' scalars,
    // the constants' nodes and the argument slots, each with its own stride, so an operand
    // is found without a test of its kind. Bind sets them up for the unit that runs.
    const char* base[4] = {};

    void Bind() {
        static_assert(kMTemp == 0 && kMLocal == 1 && kMConst == 2 && kMArgument == 3);
        static_assert(offsetof(LocalSlot, value) == 0);
        base[kMConst] = u->constants;
        // a call points the slots elsewhere only while it runs
        Frame(R, c.locals, c.engine.arguments.values());
    }
    // The registers, locals and argument slots of the call that runs.
    void Frame(RValue* registers, LocalSlot* locals, const RValue* arguments) {
        R = registers;
        c.locals = locals;
        base[kMTemp] = reinterpret_cast<const char*>(registers);
        base[kMLocal] = reinterpret_cast<const char*>(locals);
        base[kMArgument] = reinterpret_cast<const char*>(arguments);
    }

    int32_t& Hint(const MIns* ip) const { return hints[ip - code]; }
    const XNode& NodeOf(const MIns* ip) const { return u->nodes[u->code_nodes[ip - code]]; }

    // The operand's value as it is: of kind kKindUnset for a local that is not defined.
    const RValue* At(uint8_t kind, int32_t i) const {
        return reinterpret_cast<const RValue*>(base[kind] + size_t(i) * kOperandStride[kind]);
    }
    const RValue* AtA(const MIns& in) const {
        return reinterpret_cast<const RValue*>(base[in.ka] + in.oa);
    }
    // The K forms: operand a at its byte offset in y, the constant real in oa and ob.
    const RValue* AtY(const MIns& in) const {
        return reinterpret_cast<const RValue*>(base[in.ka] + uint32_t(in.y));
    }
    // The K forms' constant and kForLessK's step, read in place: a copy through a local
    // would take a stack slot of its own at every use in sanitized builds.
#if defined(__GNUC__)
    using Bits = double __attribute__((may_alias, aligned(4)));
#else
    using Bits = double;
#endif
    static double K(const MIns& in) {
        static_assert(offsetof(MIns, ob) == offsetof(MIns, oa) + 4);
        return *reinterpret_cast<const Bits*>(&in.oa);
    }
    // kForLessK and so on: the step's real in a and b (kMoveKK: the second constant).
    static double Step(const MIns& in) {
        static_assert(offsetof(MIns, b) == offsetof(MIns, a) + 4);
        return *reinterpret_cast<const Bits*>(&in.a);
    }
    const RValue* AtB(const MIns& in) const {
        return reinterpret_cast<const RValue*>(base[in.kb] + in.ob);
    }
    // The operand's storage; null for a local that is not defined.
    const RValue* Peek(uint8_t kind, int32_t i) const {
        const RValue* v = At(kind, i);
        return v->kind == kKindUnset ? nullptr : v;
    }
    // Operand a of an instruction as a real; false for a text or an unset local.
    bool RealA(const MIns& in, double& d) const {
        const RValue* v = AtA(in);
        if (v->kind != kKindReal) return false;
        d = v->real;
        return true;
    }
    bool Real(uint8_t kind, int32_t i, double& d) const {
        const RValue* v = At(kind, i);
        if (v->kind != kKindReal) return false;
        d = v->real;
        return true;
    }
    // The operand, or the unknown-variable answer for an unset local (`node` is the operand's
    // node).
    bool Fetch(uint8_t kind, int32_t i, int32_t node, RValue& scratch, const RValue*& out) {
        out = Peek(kind, i);
        if (out) return true;
        out = &scratch;
        return UnknownVariable(c, u->nodes[node], 0, scratch);
    }

    RValue& Dest(uint8_t kind, int32_t d) {
        return kind == kMResult ? *result : R[d];
    }
    // A variable's value into a destination: a real the short way; a text marks the run as
    // one that made texts.
    void CopyOut(RValue& out, const RValue& v) {
        if (!v.IsString()) {
            StoreReal(out, v.real);
        } else {
            texts = true;
            out = v;
        }
    }
    void PutReal(const MIns& in, double v) {
        if (TB_LIKELY(in.kd == kMTemp)) {
            StoreReal(R[in.d], v);
            return;
        }
        PutRealElsewhere(in, v);
    }
    TB_NOINLINE void PutRealElsewhere(const MIns& in, double v);
    // The forms with a constant operand write temporaries only.
    void PutTemp(const MIns& in, double v) {
        StoreReal(R[in.d], v);
    }
    void Put(const MIns& in, const RValue& v) {
        if (!v.IsString()) {
            PutReal(in, v.real);
            return;
        }
        texts = true;
        switch (in.kd) {
            case kMTemp:
                R[in.d] = v;
                return;
            case kMResult:
                *result = v;
                return;
            case kMLocal:
                c.locals[in.d].value = v;
                *result = v;
                return;
            default:
                c.locals[in.d].value = v;
                return;
        }
    }

    TB_NOINLINE bool Move(const MIns* ip);

    // A binary operator by the general rules: the left operand copied out, then the right.
    TB_NOINLINE bool BinaryInto(const MIns* ip, int32_t op, RValue& l);
    TB_NOINLINE bool Binary(const MIns* ip);
    TB_NOINLINE bool Unary(const MIns* ip);

    // A condition's value; false after an error.
    bool ConditionOf(const RValue* v, const MIns* ip, double& out) {
        if (v->IsString()) return Fail(c, NodeOf(ip).position, kConditionMessages[ip->kd & 0x0f]);
        out = v->real;
        return true;
    }
    // Whether a conditional jump goes on to the next instruction.
    static bool Test(const MIns* ip, double v) {
        return ((ip->kd & 0x10) ? v > 0.5 : v >= 0.5) != bool(ip->kd & 0x20);
    }
    static bool Holds(const MIns* ip, bool test) {
        return test != bool(ip->kd & 0x20);
    }
    TB_NOINLINE int JumpFalseSlow(const MIns* ip);  // 1 jump, 0 go on, -1 error
    TB_NOINLINE int CompareSlow(const MIns* ip, int32_t op);

    // An index as a key, with the language's messages.
    bool Key(const MIns* ip, const XNode& index_node, int32_t index, int32_t& key) {
        return KeyOf(ip->ka, ip->a, index_node, index, key);
    }
    bool KeyOf(uint8_t kind, int32_t operand, const XNode& index_node, int32_t index,
               int32_t& key) {
        RValue scratch;
        const RValue* v;
        if (!Fetch(kind, operand, index, scratch, v)) return false;
        if (v->IsString()) return Fail(c, index_node.position, "Wrong type of array index");
        const double d = v->real;
        int64_t i = int64_t(d);
        if (double(i) != d) i = RoundToInt64(d);
        if (i < 0) return Fail(c, index_node.position, "Negative array index");
        if (i >= kArrayDimension) return Fail(c, index_node.position, "Array index >= 32000");
        key = int32_t(i);
        return true;
    }
    TB_NOINLINE bool GetElement(const MIns* ip);

    RValue& StatementResult(const MIns* ip) {
        return ip->kb == kMResult ? *result : R[ip->y];
    }

    TB_NOINLINE bool Compound(const MIns* ip);

    // The value an assignment stores (operand a, its node b of n), copied.
    bool Value(const MIns* ip, const XNode& n, RValue& value);
    // res (op b)= value of an assignment: reals the short way, else by the general rules
    // with their message at the value's position.
    bool Combine(const MIns* ip, const XNode& n, RValue& res, const RValue& value);
    TB_NOINLINE bool SetElement(const MIns* ip);
    // A real into element `key` of an array's first row when it exists or comes next, the way
    // an array filled in order grows; false leaves the write to the slow path (key 0, the
    // scalar, among others).
    static bool StoreElement(ElementRow& row, size_t& elements, size_t key, double v) {
        if (key == 0) return false;
        if (key < row.size()) {
            StoreReal(row[key], v);
            return true;
        }
        if (key != row.size() || key >= size_t(kArrayDimension) || elements >= kMaxArrayElements)
            return false;
        row.AppendReal(v);
        ++elements;
        return true;
    }

    CVariableList& List(uint8_t kind, int32_t id) const {
        ScriptEngine& e = c.engine;
        if (kind == kMGlobalList || (kind == kMUnprefixedList && e.globalvar.IsGlobal(id)))
            return e.globals;
        return c.self->variables;
    }
    // A real or text into a user variable of self or the globals, done the way SetVar does
    // it; false leaves the statement to SetVar (unset operands, texts in a compound).
    TB_ALWAYS_INLINE bool SetListVar(const MIns* ip) {
        const RValue* v = Peek(ip->ka, ip->a);
        if (!v) return false;
        CVariableList& list = List(ip->kd, ip->d);
        RValue& res = StatementResult(ip);
        if (ip->b == 0) {
            if (!v->IsString()) {
                StoreReal(res, v->real);
                StoreReal(list.SlotHinted(ip->d, Hint(ip)), v->real);
            } else {
                texts = true;
                res = *v;
                list.SlotHinted(ip->d, Hint(ip)) = res;
            }
            return true;
        }
        // the variable exists, so its storage is found without creating anything
        RValue* old = const_cast<RValue*>(list.FindHinted(ip->d, Hint(ip)));
        double sum;
        if (!old || old->IsString() || v->IsString() || !RealBinary(ip->b, old->real, v->real, sum))
            return false;
        StoreReal(*old, sum);
        StoreReal(res, sum);
        return true;
    }

    TB_NOINLINE bool SetVar(const MIns* ip);

    // The place of an indexed or computed variable from its temporaries.
    void IndexedPlace(const XNode& n, int32_t base, int64_t& specifier, int32_t& key) const {
        specifier = n.fixed ? n.specifier : Kept<int64_t>(R[base]);
        key = n.b >= 0 ? int32_t(R[base + 1].real) : 0;
    }
    TB_NOINLINE bool GetIndexed(const MIns* ip);
    TB_NOINLINE bool Specifier(const MIns* ip);
    TB_NOINLINE bool IndexSlow(const MIns* ip);

    TB_NOINLINE bool CallExtension(const MIns* ip);

    TB_NOINLINE void GlobalVar(const MIns* ip);

    // Sets up a with statement: -1 after an error, 0 when there is nothing to visit.
    TB_NOINLINE int WithStart(const MIns* ip);
    // Makes the next live instance self (and the with's own self other); false, with self
    // and other restored, when there is none. Lists are read afresh at every step and only
    // the entries there were at the start are visited.
    bool WithNext(const MIns* ip) {
        RValue* st = R + ip->d;
        const int64_t mode = Kept<int64_t>(st[kWithMode]);
        size_t at = Kept<size_t>(st[kWithAt]);
        CInstance* inst = nullptr;
        if (mode == kWithOne) {
            if (at == 0) inst = Kept<CInstance*>(st[kWithTarget]);
            at = 1;
        } else {
            const CRoom* room = Kept<CRoom*>(st[kWithTarget]);
            const size_t count = Kept<size_t>(st[kWithCount]);
            while (at < count) {
                CInstance* next;
                if (mode == kWithAll) {
                    if (at >= room->instances.size()) break;
                    next = room->instances[at].get();
                } else {
                    std::span<CInstance* const> list =
                        room->InstancesOfFamily(Kept<int32_t>(st[kWithObject]));
                    if (at >= list.size()) break;
                    next = list[at];
                }
                ++at;
                if (next && !next->destroyed) {
                    inst = next;
                    break;
                }
            }
            if (!inst) at = count;
        }
        Keep(st[kWithAt], at);
        if (inst) {
            c.other = Kept<CInstance*>(st[kWithSelf]);
            c.self = inst;
            return true;
        }
        c.self = Kept<CInstance*>(st[kWithSelf]);
        c.other = Kept<CInstance*>(st[kWithOther]);
        return false;
    }
    // Leaves a with statement by break: true when it walked several instances (the break is
    // its own), false for a single one (the break passes on).
    bool WithBreak(const MIns* ip) {
        const RValue* st = R + ip->d;
        c.self = Kept<CInstance*>(st[kWithSelf]);
        c.other = Kept<CInstance*>(st[kWithOther]);
        return Kept<int64_t>(st[kWithMode]) != kWithOne;
    }

    // A repeat count, kept as a whole number in the reals of its temporary.
    TB_NOINLINE bool RepeatStart(const MIns* ip);

    TB_NOINLINE bool CallBuiltin(const MIns* ip);
    static FastFunction FastOf(const MIns& in) {
        const uint64_t bits = uint64_t(uint32_t(in.x)) | uint64_t(uint32_t(in.y)) << 32;
        FastFunction f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    // A fast call with an unset local among its operands: each operand fetched in order, so
    // the first unset one fails as its move into a temporary would have.
    TB_NOINLINE bool CallFastSlow(const MIns* ip);
    // Switches to another unit's instructions and nodes (a call to the running unit keeps
    // them); the frame's registers and slots are set apart.
    void Switch(const UnitView& unit) {
        if (&unit == u) return;
        u = &unit;
        code = unit.code;
        hints = unit.hints;
        c.code = unit.owner;
        base[kMConst] = unit.constants;
    }

    // The unit of the script the call at ip runs when it may run inside this loop (the running
    // code always has a self and an other), remembered by the call; else null.
    TB_NOINLINE const UnitView* FindLoopUnit(const MIns* ip);
    // Starts script x of the call at ip in this loop: 1 when the callee's first instruction
    // is next, 0 when the script takes the native way, -1 after an error. The callee gets its
    // argument slots in a window of the caller's temporaries (the arguments are already
    // there, the compiler keeps 16 places from the first), its registers and locals from the
    // call stack.
    TB_ALWAYS_INLINE int Enter(const MIns* ip, RValue& out) {
        ScriptEngine& e = c.engine;
        if (e.call_depth >= kMaxCallDepth) {
            Fail(c, NodeOf(ip).position, kRecursionMessage);
            return -1;
        }
        const CallCache& cache = u->calls[Hint(ip)];
        const UnitView* unit = cache.unit;
        if (!TB_LIKELY(cache.changes == script_code_changes.load(std::memory_order_relaxed) &&
                       cache.game == e.game)) {
            unit = FindLoopUnit(ip);
            if (!unit) return 0;
        }
        const UnitView& next = *unit;
        if (stack.top == stack.end) return 0;
        RValue* registers;
        if (!stack.registers.Take(size_t(next.temps), registers)) return 0;
        LocalSlot* locals = nullptr;
        if (next.local_count != 0) {
            if (!stack.locals.Take(size_t(next.local_count), locals)) {
                stack.registers.Release(registers);
                return 0;
            }
        }
        // nothing below can fail
        CallFrame& f = *stack.top++;
        // Slots past the arguments are dirty: the ones the callee reads in place read real 0.
        RValue* window = R + ip->a;
        const int32_t argc = ip->b;
        for (int32_t i = argc; i < next.argument_reads; ++i) StoreReal(window[i], 0);
        e.ClearPending();
        f.call = ip;
        f.unit = u;
        if (next.has_with) {
            f.self = c.self;
            f.other = c.other;
        }
        f.locals = c.locals;
        f.registers = R;
        f.result = result;
        f.arguments = e.arguments.frame();
        f.arguments_top = e.arguments.top();
        f.texts = texts;
        texts = false;
        e.arguments.Enter(window, size_t(argc), true);
        ++e.call_depth;
        result = &out;
        Switch(next);
        Frame(registers, locals, window);
        return 1;
    }
    // Ends the running callee and goes back to its caller; the caller's call instruction.
    TB_ALWAYS_INLINE const MIns* Leave() {
        ScriptEngine& e = c.engine;
        const CallFrame& f = *--stack.top;
        // The registers let their texts go (one shared with a dead register would be copied
        // instead of appended in place), the locals become new. Texts the callee handed out
        // went to the caller's registers: the caller may hold texts from then on.
        const bool had_texts = texts;
        if (had_texts) DropTexts(R, u->written);
        texts = f.texts | had_texts;
        stack.registers.Release(R);
        if (const int32_t n = u->local_count; n != 0) {
            // without texts the locals hold no text and no rows either: both come by the
            // paths that set it
            if (had_texts) {
                ResetLocals(c.locals, n);
            } else {
                UnsetLocals(c.locals, n);
            }
            stack.locals.Release(c.locals);
        }
        // The argument slots are the caller's temporaries: texts the callee left there let
        // go, and slots past the caller's bound real 0 again. The caller's own slots are
        // dirty unless it is this loop's outermost unit (whose slots were made clean).
        RValue* window = e.arguments.frame();
        const size_t top = e.arguments.top();
        const MIns* call = f.call;
        e.arguments.Enter(f.arguments, f.arguments_top, Calls());
        --e.call_depth;
        result = f.result;
        if (u->has_with) {
            c.self = f.self;
            c.other = f.other;
        }
        Switch(*f.unit);
        Frame(f.registers, f.locals, f.arguments);
        const size_t bound = size_t(u->written - call->a);
        if (TB_LIKELY(top <= bound)) {
            if (texts) DropTexts(window, int32_t(top));
            return call;
        }
        for (size_t i = 0; i < top; ++i) {
            if (i >= bound) {
                StoreReal(window[i], 0);
            } else if (!window[i].text.empty()) {
                window[i].text = RString();
            }
        }
        return call;
    }
    // Values let their texts go, four at a time.
    static void DropTexts(RValue* values, int32_t n) {
        RValue* v = values;
        for (RValue* end = values + (n & ~3); v != end; v += 4) {
            // one test for the four: no branch per value
            const bool any = int(!v[0].text.empty()) | int(!v[1].text.empty()) |
                             int(!v[2].text.empty()) | int(!v[3].text.empty());
            if (any) [[unlikely]] {
                for (int i = 0; i < 4; ++i) v[i].text = RString();
            }
        }
        for (RValue* end = values + n; v != end; ++v)
            if (!v->text.empty()) [[unlikely]]
                v->text = RString();
    }
    // Locals without texts or rows become unset again, a few without a loop.
    static void UnsetLocals(LocalSlot* s, int32_t n) {
        switch (n) {
            case 4:
                s[3].value.kind = kKindUnset;
                [[fallthrough]];
            case 3:
                s[2].value.kind = kKindUnset;
                [[fallthrough]];
            case 2:
                s[1].value.kind = kKindUnset;
                [[fallthrough]];
            case 1:
                s[0].value.kind = kKindUnset;
                return;
            default:
                for (LocalSlot* end = s + n; s != end; ++s) s->value.kind = kKindUnset;
        }
    }
    // Locals become unset again; the scalar's real becomes 0 when it is defined anew. Rows
    // hold elements whenever they exist.
    static void ResetLocals(LocalSlot* locals, int32_t n) {
        for (LocalSlot* s = locals; s != locals + n; ++s) {
            if ((int(!s->value.text.empty()) | int(!s->rows.empty())) != 0) [[unlikely]] {
                s->value.text = RString();
                s->rows.clear();
                s->elements = 0;
            }
            s->value.kind = kKindUnset;
        }
    }
    // An error ends every call this loop started: each call's target becomes "ERROR" and the
    // message tells the scripts, the outermost first.
    TB_COLD bool Unwind();

    // The moves of a kMoveArgs run from `from` on, one by one.
    TB_NOINLINE bool MoveArgsFrom(const MIns* from, const MIns* end);
    TB_NOINLINE bool ReturnValue(const MIns* ip);

    // A script call the loop does not run itself (a unit with locals, a missing script).
    TB_NOINLINE bool CallScript(const MIns* ip);

    bool Run();
    bool Execute() {
        try {
            return Run() || Unwind();
        } catch (const std::bad_alloc&) {
            return OutOfMemory();
        }
    }
    // Memory ran out below our own bounds: as in a native call, the innermost script with
    // locals (its execution catches it) fails with the message, the calls around it as after
    // any error; with none, it passes on.
    TB_COLD bool OutOfMemory();
};

}  // namespace tb::exec
