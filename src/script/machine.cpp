// The register machine: one loop over a unit's instructions, dispatched by computed goto
// where the compiler has it and by a switch elsewhere. Reals take the short paths; anything
// else (texts, unset locals, division by zero, refused writes) goes through the general
// helpers with the language's exact messages.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

#include "resources/room.h"
#include "resources/script.h"
#include "runner/game.h"
#include "script/code.h"
#include "script/engine.h"
#include "script/execution.h"
#include "script/interpreter.h"
#include "world/instance.h"

namespace tb::exec {
namespace {

#if defined(__GNUC__)
#define TB_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define TB_ALWAYS_INLINE inline
#endif

constexpr const char* kConditionMessages[] = {"Expression expected", "Boolean expression expected",
                                              "Repeat count must be a number"};
constexpr const char* kFailMessages[] = {"Statement expected.", "(Sub-)expression expected.",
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
TB_NOINLINE CallStack& ThreadCallStack() {
    thread_local CallStack stack;
    return stack;
}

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
    TB_COLD void LeaveAll() {
        while (Calls()) Leave();
    }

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
    void PutReal(const MIns& in, double v) {
        if (TB_LIKELY(in.kd == kMTemp)) {
            StoreReal(R[in.d], v);
            return;
        }
        PutRealElsewhere(in, v);
    }
    TB_NOINLINE void PutRealElsewhere(const MIns& in, double v) {
        switch (in.kd) {
            case kMTemp:
                StoreReal(R[in.d], v);
                return;
            case kMResult:
                StoreReal(*result, v);
                return;
            case kMLocal:
                StoreReal(c.locals[in.d].value, v);
                StoreReal(*result, v);
                return;
            default:
                StoreReal(c.locals[in.d].value, v);
                return;
        }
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

    TB_NOINLINE bool Move(const MIns* ip) {
        texts = true;
        RValue scratch;
        const RValue* v;
        if (!Fetch(ip->ka, ip->a, u->code_nodes[ip - code], scratch, v)) return false;
        if (v == &R[ip->d] && ip->kd == kMTemp) return true;
        const RValue copy = *v;  // the source may be the destination's own storage
        Put(*ip, copy);
        return true;
    }

    // A binary operator by the general rules: the left operand copied out, then the right.
    TB_NOINLINE bool BinaryInto(const MIns* ip, int32_t op, RValue& l) {
        const XNode& n = NodeOf(ip);
        RValue scratch;
        const RValue* a;
        if (!Fetch(ip->ka, ip->a, n.a, scratch, a)) return false;
        l = *a;
        const RValue* b;
        if (!Fetch(ip->kb, ip->b, n.b, scratch, b)) return false;
        double d = 0;
        if (!l.IsString() && !b->IsString() && RealBinary(op, l.real, b->real, d)) {
            StoreReal(l, d);
            return true;
        }
        if (const char* msg = ApplyBinary(op, l, *b)) return Fail(c, u->nodes[n.b].position, msg);
        return true;
    }
    TB_NOINLINE bool Binary(const MIns* ip) {
        texts = true;
        if (ip->kd == kMTemp && ip->ka == kMTemp && ip->d == ip->a) {
            // A chain's partial result: a text grows in place, not copied at every link.
            const XNode& n = NodeOf(ip);
            RValue scratch;
            const RValue* b;
            if (!Fetch(ip->kb, ip->b, n.b, scratch, b)) return false;
            if (const char* msg = ApplyBinary(ip->x, R[ip->d], *b))
                return Fail(c, u->nodes[n.b].position, msg);
            return true;
        }
        RValue l;
        if (!BinaryInto(ip, ip->x, l)) return false;
        Put(*ip, l);
        return true;
    }
    TB_NOINLINE bool Unary(const MIns* ip) {
        texts = true;
        const XNode& n = NodeOf(ip);
        RValue v;
        const RValue* a;
        if (!Fetch(ip->ka, ip->a, n.a, v, a)) return false;
        if (a != &v) v = *a;
        if (!v.IsString()) {
            switch (ip->x) {
                case kOpMinus:
                    PutReal(*ip, -v.real);
                    return true;
                case kOpNot:
                    PutReal(*ip, v.real < 0.5 ? 1 : 0);
                    return true;
                case kOpPlus:
                    PutReal(*ip, v.real);
                    return true;
                default:
                    break;
            }
        }
        if (const char* msg = ApplyUnary(ip->x, v)) return Fail(c, u->nodes[n.a].position, msg);
        Put(*ip, v);
        return true;
    }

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
    TB_NOINLINE int JumpFalseSlow(const MIns* ip) {  // 1 jump, 0 go on, -1 error
        RValue scratch;
        const RValue* v;
        double d = 0;
        if (!Fetch(ip->ka, ip->a, u->code_nodes[ip - code], scratch, v) || !ConditionOf(v, ip, d))
            return -1;
        return Test(ip, d) ? 0 : 1;
    }
    TB_NOINLINE int CompareSlow(const MIns* ip, int32_t op) {
        RValue l;
        double d = 0;
        if (!BinaryInto(ip, op, l) || !ConditionOf(&l, ip, d)) return -1;
        return Test(ip, d) ? 0 : 1;
    }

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
    TB_NOINLINE bool GetElement(const MIns* ip) {
        texts = true;
        const XNode& n = NodeOf(ip);
        int32_t key = 0;
        if (!Key(ip, u->nodes[n.b], n.b, key)) return false;
        RValue& out = Dest(ip->kd, ip->d);
        const LocalSlot& s = c.locals[ip->x];
        if (s.defined()) {
            const RValue* v = nullptr;
            if (key == 0) {
                v = &s.value;
            } else if (!s.rows.empty() && size_t(key) < s.rows[0].size()) {
                v = &s.rows[0][size_t(key)];
            }
            if (v) {
                if (!v->IsString()) {
                    StoreReal(out, v->real);
                } else {
                    out = *v;
                }
                return true;
            }
            if (LocalRead(s, key, out)) return true;
        }
        return UnknownVariable(c, n, key, out);
    }

    RValue& StatementResult(const MIns* ip) {
        return ip->kb == kMResult ? *result : R[ip->y];
    }

    TB_NOINLINE bool Compound(const MIns* ip) {
        texts = true;
        const XNode& n = NodeOf(ip);
        LocalSlot& s = c.locals[ip->x];
        RValue& res = StatementResult(ip);
        RValue scratch;
        const RValue* pv;
        if (!Fetch(ip->ka, ip->a, n.b, scratch, pv)) return false;
        const RValue value = *pv;
        const int32_t op = ip->b;
        if (s.value.kind == kKindReal && !value.IsString()) {
            double sum;
            if (RealBinary(op, s.value.real, value.real, sum)) {
                StoreReal(s.value, sum);
                StoreReal(res, sum);
                return true;
            }
        }
        if (op == kOpPlus && s.value.IsString() && value.IsString()) {
            // appended in place while the local is the text's only owner
            res = RValue();
            s.value.text.Append(value.text);
            res = s.value;
            return true;
        }
        if (s.defined()) {
            res = s.value;
        } else if (!UnknownVariable(c, u->nodes[n.a], 0, res)) {
            return false;
        }
        if (const char* msg = ApplyBinary(op, res, value))
            return Fail(c, u->nodes[n.b].position, msg);
        s.value = res;
        return true;
    }

    TB_NOINLINE bool SetElement(const MIns* ip) {
        texts = true;
        const XNode& n = NodeOf(ip);
        const XNode& target = u->nodes[n.a];
        LocalSlot& s = c.locals[ip->x];
        int32_t key = 0;
        if (!(ip->kd & kMKeyOperand)) {
            key = int32_t(R[ip->d].real);
        } else if (!KeyOf(ip->kd & ~kMKeyOperand, ip->d, u->nodes[target.b], target.b, key)) {
            return false;
        }
        RValue& res = StatementResult(ip);
        RValue scratch;
        const RValue* pv;
        if (!Fetch(ip->ka, ip->a, n.b, scratch, pv)) return false;
        RValue value = *pv;
        if (ip->b == 0) {
            res = std::move(value);
        } else {
            if (!LocalRead(s, key, res) && !UnknownVariable(c, target, key, res)) return false;
            if (res.IsString() || value.IsString() ||
                !RealBinary(ip->b, res.real, value.real, res.real)) {
                if (const char* msg = ApplyBinary(ip->b, res, value))
                    return Fail(c, u->nodes[n.b].position, msg);
            }
        }
        if (!LocalCanCreate(s, key)) return Fail(c, n.position, kOutOfMemory);
        LocalPlace(s, key) = res;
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
    bool SetListVar(const MIns* ip) {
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

    TB_NOINLINE bool SetVar(const MIns* ip) {
        texts = true;
        const XNode& n = NodeOf(ip);
        const XNode& target = u->nodes[ip->x];
        int64_t specifier;
        int32_t key = 0;
        if (target.op == XOp::kIndexed) {
            IndexedPlace(target, ip->d, specifier, key);
        } else {
            specifier = FixedSpecifier(target);
        }
        RValue& res = StatementResult(ip);
        RValue scratch;
        const RValue* pv;
        if (!Fetch(ip->ka, ip->a, n.b, scratch, pv)) return false;
        RValue value = *pv;
        if (ip->b == 0) {
            res = std::move(value);
        } else {
            if (!SpecifierRead(c, target, specifier, key, res) &&
                !UnknownVariable(c, target, key, res))
                return false;
            if (res.IsString() || value.IsString() ||
                !RealBinary(ip->b, res.real, value.real, res.real)) {
                if (const char* msg = ApplyBinary(ip->b, res, value))
                    return Fail(c, u->nodes[n.b].position, msg);
            }
        }
        switch (SpecifierWrite(c, target, specifier, key, res)) {
            case kWriteRefused:
                return Fail(c, n.position, "Cannot assign to the variable");
            case kWriteTooLarge:
                return Fail(c, n.position, kOutOfMemory);
            default:
                return true;
        }
    }

    // The place of an indexed or computed variable from its temporaries.
    void IndexedPlace(const XNode& n, int32_t base, int64_t& specifier, int32_t& key) const {
        specifier = n.fixed ? n.specifier : Kept<int64_t>(R[base]);
        key = n.b >= 0 ? int32_t(R[base + 1].real) : 0;
    }
    TB_NOINLINE bool GetIndexed(const MIns* ip) {
        texts = true;
        const XNode& n = NodeOf(ip);
        int64_t specifier;
        int32_t key;
        IndexedPlace(n, ip->a, specifier, key);
        RValue& out = Dest(ip->kd, ip->d);
        if (SpecifierRead(c, n, specifier, key, out)) return true;
        return UnknownVariable(c, n, key, out);
    }
    TB_NOINLINE bool Specifier(const MIns* ip) {
        const RValue& v = R[ip->a];
        if (v.IsString()) return Fail(c, NodeOf(ip).position, "Wrong type of variable index");
        Keep(R[ip->d], RoundToInt64(v.real));
        return true;
    }
    TB_NOINLINE bool IndexSlow(const MIns* ip) {
        int32_t key = 0;
        if (!Key(ip, NodeOf(ip), u->code_nodes[ip - code], key)) return false;
        const double row = ip->y >= 0 ? R[ip->y].real * kArrayDimension : 0;
        StoreReal(R[ip->d], row + double(key));
        return true;
    }

    TB_NOINLINE bool CallExtension(const MIns* ip) {
        texts = true;
        ScriptEngine& e = c.engine;
        RValue& out = Dest(ip->kd, ip->d);
        if (!e.host.call_extension) {
            out.SetReal(0);
            return true;
        }
        RValue r;
        if (!e.host.call_extension(ip->x, c.self, c.other, ip->b, R + ip->a, r)) return false;
        out = std::move(r);
        return true;
    }

    TB_NOINLINE void GlobalVar(const MIns* ip) {
        ScriptEngine& e = c.engine;
        const XNode& n = u->nodes[ip->x];
        for (int32_t i = 0; i < n.count; ++i) {
            const int32_t id = u->kids[n.first + i];
            if (id < kFirstUserVariable) continue;
            e.globalvar.Declare(id);
            e.globals.Declare(id);
        }
    }

    // Sets up a with statement: -1 after an error, 0 when there is nothing to visit.
    TB_NOINLINE int WithStart(const MIns* ip) {
        ScriptEngine& e = c.engine;
        RValue scratch;
        const RValue* v;
        if (!Fetch(ip->ka, ip->a, u->code_nodes[ip - code], scratch, v)) return -1;
        const int32_t pos = NodeOf(ip).position;
        if (v->IsString()) {
            Fail(c, pos, "Object id expected");
            return -1;
        }
        const int64_t target = RoundToInt64(v->real);
        RValue* st = R + ip->d;
        CInstance* one = nullptr;
        switch (target) {
            case -7: {
                Fail(c, pos, "Cannot use local in with statement.");
                return -1;
            }
            case -5: {
                Fail(c, pos, "Cannot use global in with statement.");
                return -1;
            }
            case -4:
                return 0;
            case -2:
                one = c.other;
                break;
            case -1:
            case -6:
                one = c.self;
                break;
            case -3:
                if (!e.room) return 0;
                Keep(st[kWithMode], kWithAll);
                Keep(st[kWithCount], e.room->instances.size());
                break;
            default:
                if (target >= kScriptIdBase) {
                    one = InstanceById(e, target);
                    if (!one) return 0;
                } else {
                    if (target < 0 || !e.room) return 0;
                    Keep(st[kWithMode], kWithFamily);
                    Keep(st[kWithObject], target);
                    Keep(st[kWithCount], e.room->InstancesOfFamily(int32_t(target)).size());
                }
                break;
        }
        if (one) {
            Keep(st[kWithMode], kWithOne);
            Keep(st[kWithTarget], one);
        } else {
            Keep(st[kWithTarget], e.room);
        }
        Keep(st[kWithSelf], c.self);
        Keep(st[kWithOther], c.other);
        Keep(st[kWithAt], 0);
        return 1;
    }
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
    TB_NOINLINE bool RepeatStart(const MIns* ip) {
        RValue scratch;
        const RValue* v;
        double d = 0;
        if (!Fetch(ip->ka, ip->a, u->code_nodes[ip - code], scratch, v) || !ConditionOf(v, ip, d))
            return false;
        StoreReal(R[ip->d], std::bit_cast<double>(RoundToInt64(d)));
        return true;
    }

    TB_NOINLINE bool CallBuiltin(const MIns* ip) {
        texts = true;
        ScriptEngine& e = c.engine;
        RValue& out = Dest(ip->kd, ip->d);
        out.SetReal(0);
        if (ip->x < 0 || ip->x >= e.functions.Count()) return true;
        BuiltinFunction handler = e.functions.At(ip->x).handler;
        if (handler) handler(e, c.self, c.other, ip->b, out, R + ip->a);
        return true;
    }
    static FastFunction FastOf(const MIns& in) {
        const uint64_t bits = uint64_t(uint32_t(in.x)) | uint64_t(uint32_t(in.y)) << 32;
        FastFunction f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    // A fast call with an unset local among its operands: each operand fetched in order, so
    // the first unset one fails as its move into a temporary would have.
    TB_NOINLINE bool CallFastSlow(const MIns* ip) {
        texts = true;
        const XNode& n = NodeOf(ip);
        const MIns& more = ip[1];
        const uint8_t kinds[kMaxFastArguments] = {ip->ka, ip->kb, more.ka, more.kb};
        const int32_t operands[kMaxFastArguments] = {ip->a, ip->b, more.a, more.b};
        RValue scratch[kMaxFastArguments];
        const RValue* args[kMaxFastArguments] = {};
        for (int32_t i = 0; i < n.count; ++i)
            if (!Fetch(kinds[i], operands[i], u->kids[n.first + i], scratch[i], args[i]))
                return false;
        RValue& out = Dest(ip->kd, ip->d);
        StoreReal(out, 0);
        const FastFunction f = FastOf(*ip);
        f(c.engine, out, args);
        return true;
    }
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
    TB_NOINLINE const UnitView* FindLoopUnit(const MIns* ip) {
        ScriptEngine& e = c.engine;
        const CCode* callee = ScriptCode(e, ip->x);  // may compile it, which counts a change
        if (!callee || !callee->loop_unit) return nullptr;
        u->calls[Hint(ip)] = {script_code_changes.load(std::memory_order_relaxed), e.game,
                              callee->loop_unit};
        return callee->loop_unit;
    }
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
    TB_COLD bool Unwind() {
        ScriptEngine& e = c.engine;
        while (Calls()) {
            RValue& out = *result;
            texts = true;
            const int32_t script = Leave()->x;
            out = RValue::String(RString("ERROR"));
            e.errors.pending_message.insert(0, "In script " + e.game->scripts.Name(script) + ":\r");
        }
        return false;
    }

    // The moves of a kMoveArgs run from `from` on, one by one.
    TB_NOINLINE bool MoveArgsFrom(const MIns* from, const MIns* end) {
        for (const MIns* m = from; m != end; ++m) {
            const RValue* v = AtA(*m);
            if (v->kind != kKindReal) {
                if (!Move(m)) return false;
                continue;
            }
            StoreReal(*reinterpret_cast<RValue*>(const_cast<char*>(base[kMLocal]) + m->ob),
                      v->real);
            if (m->kd == kMLocal) StoreReal(*result, v->real);
        }
        return true;
    }
    TB_NOINLINE bool ReturnValue(const MIns* ip) {
        texts = true;
        RValue scratch;
        const RValue* v;
        if (!Fetch(ip->ka, ip->a, u->code_nodes[ip - code], scratch, v)) return false;
        *result = *v;
        return true;
    }

    // A script call the loop does not run itself (a unit with locals, a missing script).
    TB_NOINLINE bool CallScript(const MIns* ip) {
        texts = true;
        ScriptEngine& e = c.engine;
        ValueStack::Frame frame(e.value_stack, kMaxArguments);
        RValue* args = frame.data();
        for (int32_t i = 0; i < ip->b; ++i) args[i] = std::move(R[ip->a + i]);
        return CallScriptLean(c, NodeOf(ip), Dest(ip->kd, ip->d), frame);
    }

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
    TB_COLD bool OutOfMemory() {
        while (Calls() && u->local_count == 0) Leave();
        if (!Calls()) throw;
        c.engine.ClearPending();
        c.engine.ReportError(*c.code, 0, kOutOfMemory);
        return Unwind();
    }
};

// Dispatch: a table of label addresses where the compiler has them, a switch elsewhere. NEXT
// goes on with the following instruction, JUMP to instruction t.
#if defined(__GNUC__) && !defined(TB_SWITCH_DISPATCH)
#define TB_COMPUTED_GOTO 1
#define TB_OP(name) L_##name:
#define TB_DISPATCH() goto* kLabels[size_t(ip->op)]
#define TB_NEXT()      \
    do {               \
        ++ip;          \
        TB_DISPATCH(); \
    } while (0)
#define TB_JUMP(t)       \
    do {                 \
        ip = code + (t); \
        TB_DISPATCH();   \
    } while (0)
#else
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
    TB_DISPATCH();
#else
    for (;;) {
        switch (ip->op) {
#endif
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
#define TB_ARITH(name, expr)           \
    TB_OP(name) {                      \
        const MIns& in = *ip;          \
        TB_REALS(in, l, r) {           \
            PutReal(in, expr);         \
            TB_NEXT();                 \
        }                              \
        if (!Binary(ip)) return false; \
        TB_NEXT();                     \
    }
    TB_ARITH(kAdd, l + r)
    TB_ARITH(kSub, l - r)
    TB_ARITH(kMul, l * r)
    TB_ARITH(kLess, (l - r) < 0 ? 1 : 0)
    TB_ARITH(kLessEqual, (l - r) <= 0 ? 1 : 0)
    TB_ARITH(kEqual, (l - r) == 0 ? 1 : 0)
    TB_ARITH(kNotEqual, (l - r) != 0 ? 1 : 0)
    TB_ARITH(kGreaterEqual, (l - r) >= 0 ? 1 : 0)
    TB_ARITH(kGreater, (l - r) > 0 ? 1 : 0)
#undef TB_ARITH
    TB_OP(kMod) {
        // as RealBinary does it: quotients outside 32 bits go the general way
        const MIns& in = *ip;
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
            StoreReal(StatementResult(ip), sum);
            TB_NEXT();
        }
    compound_slow:
        if (!Compound(ip)) return false;
        TB_NEXT();
    }
    TB_OP(kGetVar) {
        const MIns& in = *ip;
        if (in.x != 0) {
            if (const RValue* v = List(in.x, in.b).FindHinted(in.b, Hint(ip))) {
                RValue& out = Dest(in.kd, in.d);
                if (!v->IsString()) {
                    StoreReal(out, v->real);
                } else {
                    texts = true;
                    out = *v;
                }
                TB_NEXT();
            }
        }
        texts = true;
        if (!ReadVariable(c, NodeOf(ip), Dest(in.kd, in.d))) return false;
        TB_NEXT();
    }
    TB_OP(kGetElement) {
        // an element of the first row that exists, at a whole index
        const MIns& in = *ip;
        const LocalSlot& s = c.locals[in.x];
        double i;
        if (!s.rows.empty() && RealA(in, i) && i >= 1 && i < double(s.rows[0].size()) &&
            double(size_t(i)) == i) {
            const RValue& v = s.rows[0][size_t(i)];
            RValue& out = Dest(in.kd, in.d);
            if (!v.IsString()) {
                StoreReal(out, v.real);
            } else {
                texts = true;
                out = v;
            }
            TB_NEXT();
        }
        if (!GetElement(ip)) return false;
        TB_NEXT();
    }
    TB_OP(kGetIndexed) {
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
        if (in.b == 0 && key > 0 && !s.rows.empty() && size_t(key) < s.rows[0].size() &&
            RealA(in, v)) {
            StoreReal(s.rows[0][size_t(key)], v);
            StoreReal(StatementResult(ip), v);
            TB_NEXT();
        }
        if (!SetElement(ip)) return false;
        TB_NEXT();
    }
    TB_OP(kSetVar) {
        if (ip->kd != 0 && SetListVar(ip)) TB_NEXT();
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
        const int r = WithStart(ip);
        if (r < 0) return false;
        if (r == 0) TB_JUMP(ip->x);
        TB_NEXT();
    }
    TB_OP(kWithNext) {
        if (WithNext(ip)) TB_NEXT();
        TB_JUMP(ip->x);
    }
    TB_OP(kWithBreak) {
        if (WithBreak(ip)) TB_JUMP(ip->x);
        TB_NEXT();
    }
    TB_OP(kFail) {
        return Fail(c, NodeOf(ip).position, kFailMessages[ip->x]);
    }
    TB_OP(kJump) {
        TB_JUMP(ip->x);
    }
    TB_OP(kJumpFalse) {
        double v;
        if (RealA(*ip, v)) {
            if (Test(ip, v)) TB_NEXT();
            TB_JUMP(ip->x);
        }
        const int j = JumpFalseSlow(ip);
        if (j < 0) return false;
        if (j == 0) TB_NEXT();
        TB_JUMP(ip->x);
    }
#define TB_COMPARE(name, test, op)          \
    TB_OP(name) {                           \
        const MIns& in = *ip;               \
        TB_REALS(in, l, r) {                \
            if (Holds(ip, test)) TB_NEXT(); \
            TB_JUMP(in.x);                  \
        }                                   \
        const int j = CompareSlow(ip, op);  \
        if (j < 0) return false;            \
        if (j == 0) TB_NEXT();              \
        TB_JUMP(in.x);                      \
    }
    TB_COMPARE(kJumpLess, (l - r) < 0, kOpLess)
    TB_COMPARE(kJumpLessEqual, (l - r) <= 0, kOpLessEqual)
    TB_COMPARE(kJumpEqual, (l - r) == 0, kOpEqual)
    TB_COMPARE(kJumpNotEqual, (l - r) != 0, kOpNotEqual)
    TB_COMPARE(kJumpGreaterEqual, (l - r) >= 0, kOpGreaterEqual)
    TB_COMPARE(kJumpGreater, (l - r) > 0, kOpGreater)
#undef TB_COMPARE
    TB_OP(kJumpCase) {
        const RValue& v = R[ip->a];
        const RValue& label = ip->kb == kMConst ? u->nodes[ip->b].value : R[ip->b];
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
        const int64_t left = std::bit_cast<int64_t>(R[ip->d].real);
        if (left <= 0) TB_NEXT();
        R[ip->d].real = std::bit_cast<double>(left - 1);
        TB_JUMP(ip->x);
    }
#define TB_FOR(name, test)                                                                \
    TB_OP(name) {                                                                         \
        const MIns& in = *ip;                                                             \
        RValue& s = *reinterpret_cast<RValue*>(reinterpret_cast<char*>(c.locals) + in.d); \
        const RValue* byv = AtA(in);                                                      \
        const RValue* limitv = AtB(in);                                                   \
        if (TB_LIKELY((s.kind | byv->kind | limitv->kind) == kKindReal)) {                \
            const double v = (in.kd & 8) ? s.real - byv->real : s.real + byv->real;       \
            const double limit = limitv->real;                                            \
            s.real = v;                                                                   \
            if (test) TB_JUMP(in.x);                                                      \
            TB_JUMP(in.y + 3);                                                            \
        }                                                                                 \
        TB_JUMP(in.y + 1);                                                                \
    }
    TB_FOR(kForLess, (v - limit) < 0)
    TB_FOR(kForLessEqual, (v - limit) <= 0)
    TB_FOR(kForEqual, (v - limit) == 0)
    TB_FOR(kForNotEqual, (v - limit) != 0)
    TB_FOR(kForGreaterEqual, (v - limit) >= 0)
    TB_FOR(kForGreater, (v - limit) > 0)
#undef TB_FOR
    TB_OP(kEnd) {
        if (!Calls()) return true;
        ip = Leave();
        TB_NEXT();
    }
    TB_OP(kReturn) {
        double d;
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
                TB_JUMP(t.x);
            }
        }
        if (!Binary(ip)) return false;
        TB_NEXT();
    }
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
        if (TB_LIKELY(!((args[0]->kind | args[1]->kind) & kKindUnset))) {
            RValue& out = Dest(in.kd, in.d);
            StoreReal(out, 0);
            FastOf(in)(c.engine, out, args);
            texts |= out.kind != kKindReal;
            TB_NEXT();
        }
        if (!CallFastSlow(ip)) return false;
        TB_NEXT();
    }
    TB_OP(kCallFastMore) {
        const MIns& in = *ip;
        const MIns& more = ip[1];
        const RValue* args[kMaxFastArguments] = {AtA(in), AtB(in), AtA(more), AtB(more)};
        if (TB_LIKELY(
                !((args[0]->kind | args[1]->kind | args[2]->kind | args[3]->kind) & kKindUnset))) {
            RValue& out = Dest(in.kd, in.d);
            StoreReal(out, 0);
            FastOf(in)(c.engine, out, args);
            texts |= out.kind != kKindReal;
        } else if (!CallFastSlow(ip)) {
            return false;
        }
        ++ip;  // past the operands
        TB_NEXT();
    }
    TB_OP(kCallArgs) {
        TB_NEXT();
    }
    TB_OP(kMoveLocal) {
        const MIns& in = *ip;
        const RValue* v = AtA(in);
        if (TB_LIKELY(v->kind == kKindReal)) {
            const double d = v->real;
            StoreReal(*reinterpret_cast<RValue*>(const_cast<char*>(base[kMLocal]) + in.ob), d);
            if (in.kd == kMLocal) StoreReal(*result, d);
            TB_NEXT();
        }
        if (!Move(ip)) return false;
        TB_NEXT();
    }
    TB_OP(kMoveK) {
        StoreReal(*reinterpret_cast<RValue*>(reinterpret_cast<char*>(R) + ip->y), K(*ip));
        TB_NEXT();
    }
#define TB_ARITH_K(name, expr)                    \
    TB_OP(name) {                                 \
        const MIns& in = *ip;                     \
        const RValue* lv = AtY(in);               \
        if (TB_LIKELY(lv->kind == kKindReal)) {   \
            const double l = lv->real, r = K(in); \
            StoreReal(R[in.d], expr);             \
            TB_NEXT();                            \
        }                                         \
        if (!Binary(ip)) return false;            \
        TB_NEXT();                                \
    }
    TB_ARITH_K(kAddK, l + r)
    TB_ARITH_K(kSubK, l - r)
    TB_ARITH_K(kMulK, l * r)
#undef TB_ARITH_K
    TB_OP(kModK) {
        // as kMod, the constant known not to be 0
        const MIns& in = *ip;
        const RValue* lv = AtY(in);
        if (TB_LIKELY(lv->kind == kKindReal)) {
            const double l = lv->real, r = K(in);
            const double q = l / r;
            if (q > -2147483649.0 && q < 2147483648.0) {
                StoreReal(R[in.d], l - double(int32_t(q)) * r);
                TB_NEXT();
            }
        }
        if (!Binary(ip)) return false;
        TB_NEXT();
    }
#define TB_COMPARE_K(name, test, op)              \
    TB_OP(name) {                                 \
        const MIns& in = *ip;                     \
        const RValue* lv = AtY(in);               \
        if (TB_LIKELY(lv->kind == kKindReal)) {   \
            const double l = lv->real, r = K(in); \
            if (Holds(ip, test)) TB_NEXT();       \
            TB_JUMP(in.x);                        \
        }                                         \
        const int j = CompareSlow(ip, op);        \
        if (j < 0) return false;                  \
        if (j == 0) TB_NEXT();                    \
        TB_JUMP(in.x);                            \
    }
    TB_COMPARE_K(kJumpLessK, (l - r) < 0, kOpLess)
    TB_COMPARE_K(kJumpLessEqualK, (l - r) <= 0, kOpLessEqual)
    TB_COMPARE_K(kJumpEqualK, (l - r) == 0, kOpEqual)
    TB_COMPARE_K(kJumpNotEqualK, (l - r) != 0, kOpNotEqual)
    TB_COMPARE_K(kJumpGreaterEqualK, (l - r) >= 0, kOpGreaterEqual)
    TB_COMPARE_K(kJumpGreaterK, (l - r) > 0, kOpGreater)
#undef TB_COMPARE_K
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
#define TB_ARITH_K(name, expr)                    \
    TB_OP(name) {                                 \
        const MIns& in = *ip;                     \
        const RValue* lv = AtY(in);               \
        if (TB_LIKELY(lv->kind == kKindReal)) {   \
            const double l = lv->real, r = K(in); \
            StoreReal(R[in.d], expr);             \
            TB_NEXT();                            \
        }                                         \
        if (!Binary(ip)) return false;            \
        TB_NEXT();                                \
    }
    TB_ARITH_K(kLessK, (l - r) < 0 ? 1 : 0)
    TB_ARITH_K(kLessEqualK, (l - r) <= 0 ? 1 : 0)
    TB_ARITH_K(kEqualK, (l - r) == 0 ? 1 : 0)
    TB_ARITH_K(kNotEqualK, (l - r) != 0 ? 1 : 0)
    TB_ARITH_K(kGreaterEqualK, (l - r) >= 0 ? 1 : 0)
    TB_ARITH_K(kGreaterK, (l - r) > 0 ? 1 : 0)
#undef TB_ARITH_K
#define TB_FOR_K(name, test)                                                              \
    TB_OP(name) {                                                                         \
        const MIns& in = *ip;                                                             \
        RValue& s = *reinterpret_cast<RValue*>(reinterpret_cast<char*>(c.locals) + in.d); \
        const RValue* limitv = AtB(in);                                                   \
        if (TB_LIKELY((s.kind | limitv->kind) == kKindReal)) {                            \
            const double by = Step(in);                                                   \
            const double v = (in.kd & 8) ? s.real - by : s.real + by;                     \
            const double limit = limitv->real;                                            \
            s.real = v;                                                                   \
            if (test) TB_JUMP(in.x);                                                      \
            TB_JUMP(in.y + 3);                                                            \
        }                                                                                 \
        TB_JUMP(in.y + 1);                                                                \
    }
    TB_FOR_K(kForLessK, (v - limit) < 0)
    TB_FOR_K(kForLessEqualK, (v - limit) <= 0)
    TB_FOR_K(kForEqualK, (v - limit) == 0)
    TB_FOR_K(kForNotEqualK, (v - limit) != 0)
    TB_FOR_K(kForGreaterEqualK, (v - limit) >= 0)
    TB_FOR_K(kForGreaterK, (v - limit) > 0)
#undef TB_FOR_K
#define TB_FOR_KK(name, test)                                                             \
    TB_OP(name) {                                                                         \
        const MIns& in = *ip;                                                             \
        RValue& s = *reinterpret_cast<RValue*>(reinterpret_cast<char*>(c.locals) + in.d); \
        if (TB_LIKELY(s.kind == kKindReal)) {                                             \
            const double by = Step(in);                                                   \
            const double v = (in.kd & 8) ? s.real - by : s.real + by;                     \
            const double limit = K(in);                                                   \
            s.real = v;                                                                   \
            if (test) TB_JUMP(in.x);                                                      \
            TB_JUMP(in.y + 3);                                                            \
        }                                                                                 \
        TB_JUMP(in.y + 1);                                                                \
    }
    TB_FOR_KK(kForLessKK, (v - limit) < 0)
    TB_FOR_KK(kForLessEqualKK, (v - limit) <= 0)
    TB_FOR_KK(kForEqualKK, (v - limit) == 0)
    TB_FOR_KK(kForNotEqualKK, (v - limit) != 0)
    TB_FOR_KK(kForGreaterEqualKK, (v - limit) >= 0)
    TB_FOR_KK(kForGreaterKK, (v - limit) > 0)
#undef TB_FOR_KK
    TB_OP(kMoveKK) {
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
        ip += n - 1;
        if (ip->kd == kMLocal) StoreReal(*result, d);
        TB_NEXT();
    }
#undef TB_REALS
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

}  // namespace

bool RunMachine(Ctx& c, RValue& result) {
    const Program& p = *c.code->program;
    CallStack& stack = ThreadCallStack();
    if (size_t(p.temps) > ValueStack::kChunk) {
        // Only expressions nested hundreds deep need more temporaries than a frame holds.
        std::vector<RValue> temps(size_t(p.temps));
        Machine m{c, temps.data(), &result, &p.view, stack};
        return m.Execute();
    }
    ValueStack::Frame frame(c.engine.value_stack, size_t(p.temps));
    frame.Limit(size_t(p.temps_written));
    Machine m{c, frame.data(), &result, &p.view, stack};
    return m.Execute();
}

}  // namespace tb::exec
