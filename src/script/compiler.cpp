// From the resolved nodes to register instructions. Expressions evaluate into temporaries or
// straight into their destination; locals, constants and argument slots are read in place
// when nothing runs between the read and its use. Every node kind has instructions: the
// machine runs nothing else.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <tuple>
#include <vector>

#include "script/execution.h"
#include "script/operators.h"
#include "script/program.h"
#include "script/registry.h"
#include "script/variables.h"

namespace tb {
namespace {

constexpr int kCallSlack = 16;  // built-ins may look at all 16 argument places

struct Operand {
    uint8_t kind = kMTemp;
    int32_t index = 0;
};

// Where a statement leaves its value: the unit's result, or a scratch temporary (for
// headers).
struct Result {
    uint8_t kind = kMResult;
    int32_t temp = 0;
};

constexpr uint8_t kMessageExpression = 0, kMessageBoolean = 1, kMessageRepeat = 2;
constexpr uint8_t kStrict = 0x10;  // the if statement asks for more than 0.5
constexpr uint8_t kInvert = 0x20;  // the jump is taken when the condition holds

class Compiler {
  public:
    Compiler(Program& p, const FunctionRegistry* functions) : p_(p), functions_(functions) {}

    void Unit(bool expression) {
        if (expression) {
            Into(p_.root, kMResult, 0);
        } else {
            Statement(p_.root, Result{});
        }
        Emit(MOp::kEnd, p_.root);
        p_.temps = max_;
        p_.temps_written = written_;
    }

  private:
    struct Loop {
        std::vector<std::pair<int32_t, bool>> breaks, continues;  // instruction, field b
    };

    const XNode& N(int32_t i) const { return p_.nodes[size_t(i)]; }

    MIns& Emit(MOp op, int32_t node) {
        p_.code.emplace_back();
        p_.code_nodes.push_back(node);
        p_.code.back().op = op;
        return p_.code.back();
    }
    int32_t Here() const { return int32_t(p_.code.size()); }
    int32_t Temp() {
        const int32_t t = top_++;
        max_ = std::max(max_, top_);
        written_ = std::max(written_, top_);
        return t;
    }

    static bool IsLeaf(const XNode& n) {
        return n.op == XOp::kConst || n.op == XOp::kLocal || n.op == XOp::kArgument;
    }
    static bool IsLocalElement(const XNode& n) {
        return n.op == XOp::kIndexed && n.fixed && n.specifier == -7 && n.b >= 0 && n.c < 0;
    }
    static bool IsPlainVariable(XOp op) {
        switch (op) {
            case XOp::kUnprefixed:
            case XOp::kSelfBuiltin:
            case XOp::kArgument:
            case XOp::kSelf:
            case XOp::kOther:
            case XOp::kGlobal:
            case XOp::kFixed:
                return true;
            default:
                return false;
        }
    }

    // A leaf read in place, anything else into a new temporary.
    Operand Value(int32_t node) {
        const XNode& n = N(node);
        switch (n.op) {
            case XOp::kConst:
                return {kMConst, node};
            case XOp::kLocal:
                return {kMLocal, n.slot};
            case XOp::kArgument:
                return {kMArgument, n.slot};
            default: {
                const int32_t t = Temp();
                Into(node, kMTemp, t);
                return {kMTemp, t};
            }
        }
    }
    // A leaf copied into a temporary (its definition checked now).
    Operand Settle(Operand o, int32_t node) {
        if (o.kind == kMTemp) return o;
        const int32_t t = Temp();
        MIns& m = Emit(MOp::kMove, node);
        m.kd = kMTemp;
        m.d = t;
        m.ka = o.kind;
        m.a = o.index;
        return {kMTemp, t};
    }

    static MOp BinaryOp(int32_t sub) {
        switch (sub) {
            case kOpPlus:
                return MOp::kAdd;
            case kOpMinus:
                return MOp::kSub;
            case kOpTimes:
                return MOp::kMul;
            case kOpLess:
                return MOp::kLess;
            case kOpLessEqual:
                return MOp::kLessEqual;
            case kOpEqual:
            case kOpAssign:
                return MOp::kEqual;
            case kOpNotEqual:
                return MOp::kNotEqual;
            case kOpGreaterEqual:
                return MOp::kGreaterEqual;
            case kOpGreater:
                return MOp::kGreater;
            case kOpMod:
                return MOp::kMod;
            default:
                return MOp::kBinary;
        }
    }
    static MOp JumpOp(MOp compare) {
        switch (compare) {
            case MOp::kLess:
                return MOp::kJumpLess;
            case MOp::kLessEqual:
                return MOp::kJumpLessEqual;
            case MOp::kEqual:
                return MOp::kJumpEqual;
            case MOp::kNotEqual:
                return MOp::kJumpNotEqual;
            case MOp::kGreaterEqual:
                return MOp::kJumpGreaterEqual;
            case MOp::kGreater:
                return MOp::kJumpGreater;
            default:
                return MOp::kEnd;
        }
    }

    // The two operands of a binary node, left first; a left leaf is copied out first when
    // the right side runs code.
    std::pair<Operand, Operand> Operands(const XNode& n) {
        Operand l = Value(n.a);
        if (l.kind != kMTemp && !IsLeaf(N(n.b))) l = Settle(l, n.a);
        Operand r = Value(n.b);
        return {l, r};
    }

    // The node's value into destination (kd, d): a temporary, the result, or a local.
    void Into(int32_t node, uint8_t kd, int32_t d) {
        const XNode& n = N(node);
        const int32_t mark = top_;
        const bool to_local = kd == kMLocal || kd == kMLocalQuiet;
        switch (n.op) {
            case XOp::kConst:
            case XOp::kLocal:
            case XOp::kArgument: {
                const Operand o = Value(node);
                MIns& m = Emit(MOp::kMove, node);
                m.kd = kd;
                m.d = d;
                m.ka = o.kind;
                m.a = o.index;
                break;
            }
            case XOp::kUnprefixed:
            case XOp::kSelfBuiltin:
            case XOp::kSelf:
            case XOp::kOther:
            case XOp::kGlobal:
            case XOp::kFixed:
                Through(node, kd, d, MOp::kGetVar);
                break;
            case XOp::kIndexed: {
                if (to_local) {
                    ViaTemp(node, kd, d);
                    break;
                }
                if (!IsLocalElement(n)) {
                    const int32_t base = Place(n);
                    const uint8_t list = ArrayListOf(n);
                    MIns& m = Emit(list ? MOp::kGetArray : MOp::kGetIndexed, node);
                    m.kd = kd;
                    m.d = d;
                    m.a = base;
                    m.x = node;
                    m.y = list;
                    m.b = n.id;
                    break;
                }
                const Operand i = Value(n.b);
                MIns& m = Emit(MOp::kGetElement, node);
                m.kd = kd;
                m.d = d;
                m.ka = i.kind;
                m.a = i.index;
                m.x = n.slot;
                break;
            }
            case XOp::kUnary: {
                const Operand o = Value(n.a);
                MIns& m = Emit(n.sub == kOpMinus ? MOp::kNegate
                               : n.sub == kOpNot ? MOp::kNot
                                                 : MOp::kUnary,
                               node);
                m.kd = kd;
                m.d = d;
                m.ka = o.kind;
                m.a = o.index;
                m.x = n.sub;
                break;
            }
            case XOp::kBinary: {
                if (N(n.a).op == XOp::kBinary) {
                    Chain(node, kd, d);
                    break;
                }
                const auto [l, r] = Operands(n);
                MIns& m = Emit(BinaryOp(n.sub), node);
                m.kd = kd;
                m.d = d;
                m.ka = l.kind;
                m.a = l.index;
                m.kb = r.kind;
                m.b = r.index;
                m.x = n.sub;
                break;
            }
            case XOp::kCallBuiltin:
            case XOp::kCallScript:
            case XOp::kCallExtension: {
                if (to_local) {
                    ViaTemp(node, kd, d);
                    break;
                }
                if (n.op == XOp::kCallBuiltin && FastCall(node, kd, d)) break;
                const int32_t base = top_;
                for (int32_t i = 0; i < n.count; ++i) {
                    const int32_t t = Temp();
                    Into(p_.kids[size_t(n.first + i)], kMTemp, t);
                }
                max_ = std::max(max_, base + kCallSlack);
                MIns& m = Emit(n.op == XOp::kCallBuiltin  ? MOp::kCallBuiltin
                               : n.op == XOp::kCallScript ? MOp::kCallScript
                                                          : MOp::kCallExtension,
                               node);
                m.kd = kd;
                m.d = d;
                m.a = base;
                m.b = n.count;
                m.x = n.id;
                if (node == seeded_call_) m.y = 1;
                break;
            }
            default:  // a statement where an expression belongs
                Emit(MOp::kFail, node).x = kMsgExpression;
                break;
        }
        top_ = mark;
    }

    // A call of a built-in's fast form: arguments that run code go into temporaries in order,
    // leaves are named where they are. A leaf before the last argument that runs code is
    // copied out first (a constant need not be), so unset locals fail in the order of the
    // general call. False when the function has no fast form.
    bool FastCall(int32_t node, uint8_t kd, int32_t d) {
        const XNode& n = N(node);
        if (!functions_ || n.id < 0 || n.id >= functions_->Count()) return false;
        const FunctionEntry& f = functions_->At(n.id);
        if (!f.fast || f.argc != n.count || n.count < 1 || n.count > kMaxFastArguments)
            return false;
        int32_t last_code = -1;
        for (int32_t i = 0; i < n.count; ++i)
            if (!IsLeaf(N(Kid(n, i)))) last_code = i;
        // an unused operand names the call's own constant, real 0
        Operand ops[kMaxFastArguments];
        std::fill(std::begin(ops), std::end(ops), Operand{kMConst, node});
        for (int32_t i = 0; i < n.count; ++i) {
            ops[i] = Value(Kid(n, i));
            if (i < last_code && ops[i].kind != kMConst) ops[i] = Settle(ops[i], Kid(n, i));
        }
        uint64_t bits = 0;
        static_assert(sizeof(FastFunction) <= sizeof bits);
        std::memcpy(&bits, &f.fast, sizeof f.fast);
        MIns& m = Emit(n.count <= 2 ? MOp::kCallFast : MOp::kCallFastMore, node);
        m.kd = kd;
        m.d = d;
        m.ka = ops[0].kind;
        m.a = ops[0].index;
        m.kb = ops[1].kind;
        m.b = ops[1].index;
        m.x = int32_t(uint32_t(bits));
        m.y = int32_t(uint32_t(bits >> 32));
        if (n.count > 2) {
            MIns& more = Emit(MOp::kCallArgs, node);
            more.ka = ops[2].kind;
            more.a = ops[2].index;
            more.kb = ops[3].kind;
            more.b = ops[3].index;
        }
        return true;
    }
    int32_t Kid(const XNode& n, int32_t i) const { return p_.kids[size_t(n.first + i)]; }

    // A chain leaning left (a + b + c ..., a thousand terms in generated code), compiled up
    // from the bottom of its left side without recursion; the partial results share one
    // temporary.
    void Chain(int32_t node, uint8_t kd, int32_t d) {
        std::vector<int32_t> spine{node};
        while (N(N(spine.back()).a).op == XOp::kBinary) spine.push_back(N(spine.back()).a);
        const int32_t acc = Temp();
        Operand l;
        for (auto it = spine.rbegin(); it != spine.rend(); ++it) {
            const XNode& b = N(*it);
            Operand r;
            if (it == spine.rbegin()) {
                std::tie(l, r) = Operands(b);
            } else {
                r = Value(b.b);
            }
            MIns& m = Emit(BinaryOp(b.sub), *it);
            const bool top = *it == node;
            m.kd = top ? kd : uint8_t(kMTemp);
            m.d = top ? d : acc;
            m.ka = l.kind;
            m.a = l.index;
            m.kb = r.kind;
            m.b = r.index;
            m.x = b.sub;
            l = {kMTemp, acc};
            top_ = acc + 1;
        }
    }

    // The specifier (unless fixed) of an indexed or computed variable into temporary base
    // and its element key into base + 1, each checked as soon as it is known.
    int32_t Place(const XNode& n) {
        const int32_t base = Temp();
        Temp();
        if (!n.fixed) {
            Into(n.a, kMTemp, base);
            MIns& m = Emit(MOp::kSpecifier, n.a);
            m.d = m.a = base;
        }
        int32_t row = -1;
        for (int32_t index : {n.b, n.c}) {
            if (index < 0) break;
            Index(index, base + 1, row);
            row = base + 1;
            top_ = base + 2;
        }
        return base;
    }
    // The index node's value as an element key into temporary `key` (a new one when -1), the
    // row key in temporary `row` folded in unless that is -1; returns the key's temporary.
    int32_t Index(int32_t index, int32_t key, int32_t row) {
        const Operand i = Value(index);
        if (key < 0) key = Temp();
        MIns& m = Emit(MOp::kIndex, index);
        m.d = key;
        m.ka = i.kind;
        m.a = i.index;
        m.y = row;
        return key;
    }
    // An instruction that writes only temporaries or the result; a local takes it through
    // a temporary.
    void Through(int32_t node, uint8_t kd, int32_t d, MOp op) {
        if (op == MOp::kGetVar) {
            // A user variable of self or the globals is looked up in its list at once.
            MIns probe;
            probe.x = ListOf(N(node).op);
            probe.b = N(node).id;
            Finish(node, kd, d, op, probe);
            return;
        }
        Finish(node, kd, d, op, MIns{});
    }
    void Finish(int32_t node, uint8_t kd, int32_t d, MOp op, const MIns& extra) {
        if (kd == kMLocal || kd == kMLocalQuiet) {
            const int32_t t = Temp();
            MIns& first = Emit(op, node);
            first.d = t;
            first.x = extra.x;
            first.b = extra.b;
            MIns& m = Emit(MOp::kMove, node);
            m.kd = kd;
            m.d = d;
            m.a = t;
            --top_;
            return;
        }
        MIns& m = Emit(op, node);
        m.kd = kd;
        m.d = d;
        m.x = extra.x;
        m.b = extra.b;
    }
    // Which list holds a user variable without indices: kMSelfList, kMGlobalList,
    // kMUnprefixedList (globalvar decides at run time), or 0 for the rest.
    static uint8_t ListOf(XOp op) {
        switch (op) {
            case XOp::kSelf:
                return kMSelfList;
            case XOp::kGlobal:
                return kMGlobalList;
            case XOp::kUnprefixed:
                return kMUnprefixedList;
            default:
                return 0;
        }
    }
    // The list of a user array with one index whose specifier names self or the globals: as
    // ListOf, or 0.
    static uint8_t ArrayListOf(const XNode& n) {
        if (n.op != XOp::kIndexed || !n.fixed || n.b < 0 || n.c >= 0 ||
            n.id < kBuiltinVariableLimit)
            return 0;
        switch (n.specifier) {
            case -1:
                return kMSelfList;
            case -5:
                return kMGlobalList;
            case -6:
                return kMUnprefixedList;
            default:
                return 0;
        }
    }
    void ViaTemp(int32_t node, uint8_t kd, int32_t d) {
        const int32_t t = Temp();
        Into(node, kMTemp, t);
        MIns& m = Emit(MOp::kMove, node);
        m.kd = kd;
        m.d = d;
        m.a = t;
        --top_;
    }

    // A conditional jump taken when the condition fails (holds, with kInvert); returns the
    // instruction to patch.
    int32_t JumpUnless(int32_t node, uint8_t message) {
        const XNode& n = N(node);
        const int32_t mark = top_;
        MOp jump = n.op == XOp::kBinary ? JumpOp(BinaryOp(n.sub)) : MOp::kEnd;
        int32_t at;
        if (jump != MOp::kEnd) {
            const auto [l, r] = Operands(n);
            at = Here();
            MIns& m = Emit(jump, node);
            m.ka = l.kind;
            m.a = l.index;
            m.kb = r.kind;
            m.b = r.index;
            m.kd = message;
        } else {
            const Operand o = Value(node);
            at = Here();
            MIns& m = Emit(MOp::kJumpFalse, node);
            m.ka = o.kind;
            m.a = o.index;
            m.kd = message;
        }
        top_ = mark;
        return at;
    }
    void Patch(int32_t at, int32_t target) { p_.code[size_t(at)].x = target; }

    // `for` steps like `i += 1` before a test like `i < n` (leaves on the right): one
    // instruction does both on reals, falling through to the plain step and test otherwise.
    bool FuseStep(int32_t step, int32_t test, int32_t top) {
        const XNode& s = N(step);
        const XNode& t = N(test);
        if (s.op != XOp::kAssign || (s.sub != kOpAddAssign && s.sub != kOpSubAssign)) return false;
        const XNode& local = N(s.a);
        if (local.op != XOp::kLocal || !IsLeaf(N(s.b)) || t.op != XOp::kBinary) return false;
        const MOp jump = JumpOp(BinaryOp(t.sub));
        if (jump == MOp::kEnd || N(t.a).op != XOp::kLocal || N(t.a).slot != local.slot ||
            !IsLeaf(N(t.b)) || (N(t.b).op == XOp::kLocal && N(t.b).slot == local.slot))
            return false;
        const Operand by = Value(s.b), limit = Value(t.b);
        MIns& m = Emit(MOp(int(MOp::kForLess) + int(jump) - int(MOp::kJumpLess)), step);
        m.d = local.slot * int32_t(sizeof(exec::LocalSlot));
        m.ka = by.kind;
        m.a = by.index;
        m.kb = limit.kind;
        m.b = limit.index;
        m.kd = s.sub == kOpSubAssign ? 8 : 0;
        m.x = top;
        m.y = Here() - 1;
        return true;
    }

    // Break and continue leave the innermost loop; outside every loop they end the unit.
    void Leave(bool is_break, int32_t node) {
        if (loops_.empty()) {
            Emit(MOp::kEnd, node);
            return;
        }
        (is_break ? loops_.back().breaks : loops_.back().continues).push_back({Here(), false});
        Emit(MOp::kJump, node);
    }
    void CloseLoop(int32_t continue_target, int32_t break_target) {
        Loop& l = loops_.back();
        for (auto [at, b] : l.continues)
            (b ? p_.code[size_t(at)].b : p_.code[size_t(at)].x) = continue_target;
        for (auto [at, b] : l.breaks) p_.code[size_t(at)].x = break_target;
        loops_.pop_back();
    }

    void SetResult(MIns& m, Result r) {
        m.kb = r.kind;
        m.y = r.temp;
    }

    void Statement(int32_t node, Result res) {
        const XNode& n = N(node);
        const int32_t mark = top_;
        switch (n.op) {
            case XOp::kBlock:
                for (int32_t i = 0; i < n.count; ++i) Statement(p_.kids[size_t(n.first + i)], res);
                break;
            case XOp::kAssign:
                Assign(node, res);
                break;
            case XOp::kCallBuiltin:
            case XOp::kCallScript:
            case XOp::kCallExtension:
                Into(node, res.kind, res.temp);
                break;
            case XOp::kIf: {
                const int32_t skip = JumpUnless(n.a, kMessageExpression | kStrict);
                Statement(n.b, res);
                if (n.c >= 0) {
                    const int32_t over = Here();
                    Emit(MOp::kJump, node);
                    Patch(skip, Here());
                    Statement(n.c, res);
                    Patch(over, Here());
                } else {
                    Patch(skip, Here());
                }
                break;
            }
            case XOp::kWhile: {
                // the condition is tested again at the bottom, so a turn takes no extra jump
                const int32_t out = JumpUnless(n.a, kMessageBoolean);
                const int32_t top = Here();
                loops_.emplace_back();
                Statement(n.b, res);
                const int32_t test = Here();
                Patch(JumpUnless(n.a, kMessageBoolean | kInvert), top);
                Patch(out, Here());
                CloseLoop(test, Here());
                break;
            }
            case XOp::kDo: {
                const int32_t top = Here();
                loops_.emplace_back();
                Statement(n.a, res);
                const int32_t test = Here();
                Patch(JumpUnless(n.b, kMessageBoolean), top);
                CloseLoop(test, Here());
                break;
            }
            case XOp::kFor: {
                const Result scratch{kMTemp, Temp()};
                Statement(n.a, scratch);
                const int32_t out = JumpUnless(n.b, kMessageExpression);
                const int32_t top = Here();
                loops_.emplace_back();
                Statement(n.d, res);
                Loop body = std::move(loops_.back());
                loops_.pop_back();
                // The step belongs to the enclosing loop: a break there leaves that one.
                const int32_t step = Here();
                const bool fused = FuseStep(n.c, n.b, top);
                Statement(n.c, scratch);
                Patch(JumpUnless(n.b, kMessageExpression | kInvert), top);
                // the fused step skips the two that follow it; anything longer goes unfused
                if (fused && Here() - step != 3) {
                    p_.code[size_t(step)] = MIns{};
                    p_.code[size_t(step)].op = MOp::kJump;
                    p_.code[size_t(step)].x = step + 1;
                }
                Patch(out, Here());
                for (auto [at, b] : body.continues) p_.code[size_t(at)].x = step;
                for (auto [at, b] : body.breaks) p_.code[size_t(at)].x = Here();
                break;
            }
            case XOp::kRepeat: {
                const int32_t count = Temp();
                const Operand o = Value(n.a);
                MIns& start = Emit(MOp::kRepeatStart, n.a);
                start.d = count;
                start.kd = kMessageRepeat;
                start.ka = o.kind;
                start.a = o.index;
                const int32_t enter = Here();
                Emit(MOp::kJump, node);
                const int32_t top = Here();
                loops_.emplace_back();
                Statement(n.b, res);
                const int32_t next = Here();
                MIns& back = Emit(MOp::kRepeatBack, node);
                back.d = count;
                back.x = top;
                Patch(enter, next);
                CloseLoop(next, Here());
                break;
            }
            case XOp::kExit:
                Emit(MOp::kEnd, node);
                break;
            case XOp::kReturn: {
                // A call writes its target itself (a script may leave it as it was), so it
                // still gets the result; any other value is stored as the unit ends.
                const XOp value = N(n.a).op;
                if (res.kind != kMResult || value == XOp::kCallBuiltin ||
                    value == XOp::kCallScript || value == XOp::kCallExtension) {
                    Into(n.a, res.kind, res.temp);
                    Emit(MOp::kEnd, node);
                    break;
                }
                // The value is worked out in the result: the first operand evaluated (a
                // script call at the bottom of the left operands) starts as the result.
                int32_t first = n.a;
                while (N(first).op == XOp::kUnary || N(first).op == XOp::kBinary)
                    first = N(first).a;
                seeded_call_ = N(first).op == XOp::kCallScript ? first : -1;
                const Operand o = Value(n.a);
                seeded_call_ = -1;
                MIns& m = Emit(MOp::kReturn, n.a);
                m.ka = o.kind;
                m.a = o.index;
                break;
            }
            case XOp::kBreak:
                Leave(true, node);
                break;
            case XOp::kContinue:
                Leave(false, node);
                break;
            case XOp::kVar:
                break;
            case XOp::kSwitch:
                Switch(n, res);
                break;
            case XOp::kWith:
                With(node, res);
                break;
            case XOp::kGlobalVar:
                Emit(MOp::kGlobalVar, node).x = node;
                break;
            case XOp::kCase:
                Emit(MOp::kFail, node).x = kMsgCase;
                break;
            case XOp::kDefault:
                Emit(MOp::kFail, node).x = kMsgDefault;
                break;
            default:
                Emit(MOp::kFail, node).x = kMsgStatement;
                break;
        }
        top_ = mark;
    }

    // The body runs once per instance of the target. Continue goes on to the next instance;
    // break ends a loop over several instances, but passes on from a single one (kWithBreak
    // decides at run time, then the enclosing break follows).
    void With(int32_t node, Result res) {
        const XNode& n = N(node);
        const int32_t state = top_;
        for (int32_t i = 0; i < kWithTemps; ++i) Temp();
        const Operand target = Value(n.a);
        const int32_t start = Here();
        MIns& s = Emit(MOp::kWithStart, n.a);
        s.d = state;
        s.ka = target.kind;
        s.a = target.index;
        top_ = state + kWithTemps;
        const int32_t next = Here();
        Emit(MOp::kWithNext, node).d = state;
        loops_.emplace_back();
        Statement(n.b, res);
        Emit(MOp::kJump, node).x = next;
        Loop body = std::move(loops_.back());
        loops_.pop_back();
        int32_t leave = -1;
        if (!body.breaks.empty()) {
            for (auto [at, b] : body.breaks) p_.code[size_t(at)].x = Here();
            leave = Here();
            Emit(MOp::kWithBreak, node).d = state;
            Leave(true, node);
        }
        for (auto [at, b] : body.continues) p_.code[size_t(at)].x = next;
        Patch(start, Here());
        Patch(next, Here());
        if (leave >= 0) Patch(leave, Here());
    }

    // The labels are tested in order up to the first that matches or the first default;
    // the statements run from there on, past further labels. Break leaves the switch,
    // continue goes to the enclosing loop (or ends the unit).
    void Switch(const XNode& n, Result res) {
        const int32_t* k = p_.kids.data() + n.first;
        const int32_t value = Temp();
        const int32_t selector = Here();
        Into(k[0], kMTemp, value);
        // A table decides alone: its labels are all the labels tested, and a value it does
        // not hold matches none of them.
        const int32_t table = SwitchTable(n, value);
        if (table > selector) {
            // the value's last step looks the table up itself
            MIns& last = p_.code[size_t(table - 1)];
            if (last.op == MOp::kMod && last.kd == kMTemp && last.d == value) {
                last.op = MOp::kModSwitch;
                if (last.kb == kMConst) {
                    const RValue& r = N(last.b).value;
                    if (!r.IsString() && r.real >= 1 && r.real < 2147483648.0 &&
                        r.real == double(int32_t(r.real)))
                        last.y = int32_t(r.real);
                }
            }
        }
        std::vector<std::pair<int32_t, int32_t>> entries;  // jump instruction (or -1), kid
        for (int32_t i = 1; i < n.count; ++i) {
            const XNode& s = N(k[i]);
            if (s.op == XOp::kDefault) {
                entries.push_back({table >= 0 ? -1 : Here(), i});
                if (table < 0) Emit(MOp::kJump, k[i]);
                break;
            }
            if (s.op != XOp::kCase) continue;
            if (table >= 0) {
                entries.push_back({-1, i});
                continue;
            }
            const int32_t mark = top_;
            const Operand label =
                N(s.a).op == XOp::kConst ? Operand{kMConst, s.a} : Operand{kMTemp, Temp()};
            if (label.kind == kMTemp) Into(s.a, kMTemp, label.index);
            entries.push_back({Here(), i});
            MIns& m = Emit(MOp::kJumpCase, k[i]);
            m.a = value;
            m.kb = label.kind;
            m.b = label.index;
            top_ = mark;
        }
        const int32_t none = table >= 0 ? table : Here();
        if (table < 0) Emit(MOp::kJump, k[0]);
        loops_.emplace_back();
        std::vector<int32_t> starts(size_t(n.count), -1);
        for (int32_t i = 1; i < n.count; ++i) {
            starts[size_t(i)] = Here();
            const XOp op = N(k[i]).op;
            if (op != XOp::kCase && op != XOp::kDefault) Statement(k[i], res);
        }
        for (auto [at, kid] : entries)
            if (at >= 0) Patch(at, starts[size_t(kid)]);
        Patch(none, Here());
        if (table >= 0) {
            // entries in label order: the first label of a value takes its place; the rest
            // go where no label matches
            const MIns& t = p_.code[size_t(table)];
            for (auto [at, kid] : entries) {
                if (N(k[kid]).op != XOp::kCase) {
                    Patch(table, starts[size_t(kid)]);
                    continue;
                }
                const XNode& label = N(N(k[kid]).a);
                int32_t& slot = p_.tables[size_t(t.b + int32_t(label.value.real) - t.d)];
                if (slot < 0) slot = starts[size_t(kid)];
            }
            for (size_t i = 0; i < size_t(std::max(t.y, kSwitchCases)); ++i) {
                int32_t& slot = p_.tables[size_t(t.b) + i];
                if (slot < 0) slot = t.x;
            }
        }
        // Continues belong to the enclosing loop; with none they end the unit.
        Loop own = std::move(loops_.back());
        loops_.pop_back();
        for (auto [at, b] : own.breaks) p_.code[size_t(at)].x = Here();
        if (!loops_.empty()) {
            for (auto c : own.continues) loops_.back().continues.push_back(c);
        } else if (!own.continues.empty()) {
            const int32_t over = Here();
            Emit(MOp::kJump, k[0]);
            for (auto [at, b] : own.continues)
                (b ? p_.code[size_t(at)].b : p_.code[size_t(at)].x) = Here();
            Emit(MOp::kEnd, k[0]);
            Patch(over, Here());
            for (auto [at, b] : own.breaks) p_.code[size_t(at)].x = Here();
        }
    }

    // A jump table in front of the label tests when the labels before any default are
    // whole real constants close together; -1 when there is none.
    int32_t SwitchTable(const XNode& n, int32_t value) {
        const int32_t* k = p_.kids.data() + n.first;
        double lo = 0, hi = 0;
        int count = 0;
        for (int32_t i = 1; i < n.count; ++i) {
            const XNode& s = N(k[i]);
            if (s.op == XOp::kDefault) break;
            if (s.op != XOp::kCase) continue;
            const XNode& label = N(s.a);
            if (label.op != XOp::kConst || label.value.IsString()) return -1;
            const double v = label.value.real;
            if (!(v >= -1e6 && v <= 1e6) || v != double(int32_t(v))) return -1;
            lo = count == 0 ? v : std::min(lo, v);
            hi = count == 0 ? v : std::max(hi, v);
            ++count;
        }
        if (count < 3 || hi - lo >= 64) return -1;
        const int32_t at = Here();
        MIns& m = Emit(MOp::kSwitchTable, k[0]);
        m.a = value;
        m.b = int32_t(p_.tables.size());
        m.d = int32_t(lo);
        m.y = int32_t(hi - lo) + 1;
        p_.tables.resize(p_.tables.size() + size_t(std::max(m.y, kSwitchCases)), -1);
        return at;
    }

    void Assign(int32_t node, Result res) {
        const XNode& n = N(node);
        const XNode& target = N(n.a);
        const int32_t op = n.sub == kOpAssign ? 0 : CompoundOf(n.sub);
        if (target.op == XOp::kLocal) {
            if (op == 0) {
                Into(n.b, res.kind == kMResult ? kMLocal : kMLocalQuiet, target.slot);
                return;
            }
            const Operand v = Value(n.b);
            MIns& m = Emit(MOp::kCompound, node);
            m.ka = v.kind;
            m.a = v.index;
            m.b = op;
            m.x = target.slot;
            SetResult(m, res);
            return;
        }
        if (IsLocalElement(target) && IsLeaf(N(target.b)) && IsLeaf(N(n.b))) {
            // nothing runs between the index and the value: one instruction checks both
            const Operand i = Value(target.b), v = Value(n.b);
            MIns& m = Emit(MOp::kSetElement, node);
            m.kd = kMKeyOperand | i.kind;
            m.d = i.index;
            m.ka = v.kind;
            m.a = v.index;
            m.b = op;
            m.x = target.slot;
            SetResult(m, res);
            return;
        }
        if (IsLocalElement(target)) {
            const int32_t key = Index(target.b, -1, -1);
            const Operand v = Value(n.b);
            MIns& m = Emit(MOp::kSetElement, node);
            m.d = key;
            m.ka = v.kind;
            m.a = v.index;
            m.b = op;
            m.x = target.slot;
            SetResult(m, res);
            return;
        }
        if (IsPlainVariable(target.op)) {
            const Operand v = Value(n.b);
            MIns& m = Emit(MOp::kSetVar, node);
            m.ka = v.kind;
            m.a = v.index;
            m.b = op;
            m.x = n.a;
            m.kd = ListOf(target.op);
            m.d = target.id;
            SetResult(m, res);
            return;
        }
        // Any other target: its specifier and key first, then the value.
        const int32_t base = Place(target);
        const Operand v = Value(n.b);
        const uint8_t list = ArrayListOf(target);
        MIns& m = Emit(list ? MOp::kSetArray : MOp::kSetVar, node);
        m.kd = list;
        m.ka = v.kind;
        m.a = v.index;
        m.b = op;
        m.x = n.a;
        m.d = base;
        SetResult(m, res);
    }

    static int32_t CompoundOf(int32_t assign) {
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

    Program& p_;
    const FunctionRegistry* functions_;
    int32_t top_ = 0, max_ = 0, written_ = 0;
    int32_t seeded_call_ = -1;  // a script call whose target starts as the unit's result
    std::vector<Loop> loops_;
};

// A jump to a `for` step becomes a copy of the step (the copy knows where the step is), so a
// break or continue costs no instruction of its own; chains of jumps are cut short.
void ThreadJumps(Program& p) {
    for (size_t i = 0; i < p.code.size(); ++i) {
        MIns& m = p.code[i];
        if (m.op != MOp::kJump) continue;
        int32_t to = m.x;
        for (int hops = 0; hops < 8 && p.code[size_t(to)].op == MOp::kJump; ++hops)
            to = p.code[size_t(to)].x;
        m.x = to;
        const MOp target = p.code[size_t(to)].op;
        if (target >= MOp::kForLess && target <= MOp::kForGreater) {
            m = p.code[size_t(to)];
            p.code_nodes[i] = p.code_nodes[size_t(to)];
        }
    }
}

// Operations whose right operand is a real constant carry it (the K forms): the fast path
// reads no operand b; a text constant keeps the general form.
MOp ConstantForm(MOp op) {
    switch (op) {
        case MOp::kMove:
            return MOp::kMoveK;
        case MOp::kAdd:
            return MOp::kAddK;
        case MOp::kSub:
            return MOp::kSubK;
        case MOp::kMul:
            return MOp::kMulK;
        case MOp::kMod:
            return MOp::kModK;
        case MOp::kLess:
        case MOp::kLessEqual:
        case MOp::kEqual:
        case MOp::kNotEqual:
        case MOp::kGreaterEqual:
        case MOp::kGreater:
            return MOp(int(MOp::kLessK) + int(op) - int(MOp::kLess));
        case MOp::kJumpLess:
        case MOp::kJumpLessEqual:
        case MOp::kJumpEqual:
        case MOp::kJumpNotEqual:
        case MOp::kJumpGreaterEqual:
        case MOp::kJumpGreater:
            return MOp(int(MOp::kJumpLessK) + int(op) - int(MOp::kJumpLess));
        default:
            return MOp::kEnd;
    }
}
void CarryConstant(MIns& m, double k) {
    const uint64_t bits = std::bit_cast<uint64_t>(k);
    m.oa = uint32_t(bits);
    m.ob = uint32_t(bits >> 32);
}

// A move into a local has its own instruction (the local's byte offset in ob, which it has
// no use for otherwise), so other moves keep the short temporary path. Real constants go
// into the instructions that use them: K forms, for steps (and limits), `local += constant`
// and `-=`; `local += value` skips the general compound path on reals.
void Specialise(Program& p, MIns& m) {
    if (m.op == MOp::kMove && (m.kd == kMLocal || m.kd == kMLocalQuiet)) {
        m.op = MOp::kMoveLocal;
        m.ob = uint32_t(m.d) * exec::kOperandStride[kMLocal];
        return;
    }
    if (const MOp k = ConstantForm(m.op); k != MOp::kEnd) {
        if (m.op == MOp::kMove) {
            // into a temporary, which a constant can always reach
            const RValue& v = p.nodes[size_t(m.a)].value;
            if (m.kd != kMTemp || m.ka != kMConst || v.IsString()) return;
            m.op = k;
            m.y = m.d * int32_t(sizeof(RValue));
            CarryConstant(m, v.real);
            return;
        }
        const bool jump = k >= MOp::kJumpLessK && k <= MOp::kJumpGreaterK;
        if (m.kb != kMConst || m.ka > kMArgument || (!jump && m.kd != kMTemp)) return;
        const RValue& v = p.nodes[size_t(m.b)].value;
        if (v.IsString() || (k == MOp::kModK && v.real == 0)) return;
        m.op = k;
        m.y = int32_t(m.oa);
        CarryConstant(m, v.real);
        return;
    }
    if (m.op >= MOp::kForLess && m.op <= MOp::kForGreater && m.ka == kMConst) {
        // the step's bits where its operand was: the fallback does not read them
        const RValue& by = p.nodes[size_t(m.a)].value;
        if (by.IsString()) return;
        const int32_t test = int(m.op) - int(MOp::kForLess);
        m.op = MOp(int(MOp::kForLessK) + test);
        if (m.kb == kMConst && !p.nodes[size_t(m.b)].value.IsString()) {
            m.op = MOp(int(MOp::kForLessKK) + test);
            CarryConstant(m, p.nodes[size_t(m.b)].value.real);
        }
        const uint64_t bits = std::bit_cast<uint64_t>(by.real);
        m.a = int32_t(uint32_t(bits));
        m.b = int32_t(uint32_t(bits >> 32));
        return;
    }
    if (m.op == MOp::kCompound && m.b == kOpPlus && m.ka != kMConst) {
        m.op = MOp::kAddLocal;
        return;
    }
    if (m.op != MOp::kCompound || m.ka != kMConst || (m.b != kOpPlus && m.b != kOpMinus)) return;
    const RValue& k = p.nodes[size_t(m.a)].value;
    if (k.IsString()) return;
    m.op = m.b == kOpPlus ? MOp::kAddLocalK : MOp::kSubLocalK;
    m.d = m.x * int32_t(sizeof(exec::LocalSlot));
    CarryConstant(m, k.real);
}

}  // namespace

void CompileMachine(Program& p, bool expression, const FunctionRegistry* functions) {
    Compiler(p, functions).Unit(expression);
    ThreadJumps(p);
    for (MIns& m : p.code) {
        if (m.ka <= kMArgument) m.oa = uint32_t(m.a) * exec::kOperandStride[m.ka];
        if (m.kb <= kMArgument) m.ob = uint32_t(m.b) * exec::kOperandStride[m.kb];
        if (m.ka == kMArgument) p.argument_reads = std::max(p.argument_reads, m.a + 1);
        if (m.kb == kMArgument) p.argument_reads = std::max(p.argument_reads, m.b + 1);
        if (m.op == MOp::kSetElement && (m.kd & kMKeyOperand)) {  // b is the operator there
            const int32_t kind = m.kd & ~kMKeyOperand;
            m.ob = uint32_t(m.d) * exec::kOperandStride[kind];
            if (kind == kMArgument) p.argument_reads = std::max(p.argument_reads, m.d + 1);
        }
        Specialise(p, m);
    }
    // A local assigned right before an assignment from an argument or a constant (which
    // cannot fail) leaves the unit's result alone: that one replaces it before anything reads
    // it.
    for (size_t i = 0; i + 1 < p.code.size(); ++i) {
        MIns& m = p.code[i];
        const MIns& next = p.code[i + 1];
        if (m.op == MOp::kMoveLocal && m.kd == kMLocal && next.op == MOp::kMoveLocal &&
            next.kd == kMLocal && (next.ka == kMArgument || next.ka == kMConst))
            m.kd = kMLocalQuiet;
    }
    // Two constants into neighbouring temporaries (arguments of a call) take one instruction;
    // the second stays as it is for jumps to it.
    for (size_t i = 0; i + 1 < p.code.size(); ++i) {
        MIns& m = p.code[i];
        const MIns& next = p.code[i + 1];
        if (m.op == MOp::kMoveK && next.op == MOp::kMoveK && next.d == m.d + 1) {
            m.op = MOp::kMoveKK;
            m.a = int32_t(next.oa);
            m.b = int32_t(next.ob);
            ++i;
        }
    }
    // Runs of arguments moved into locals take one instruction; only the last of a run may
    // write the unit's result. The moves after its first stay as they are for jumps into it.
    for (size_t i = 0; i < p.code.size();) {
        size_t end = i;
        while (end < p.code.size() && end - i < 4 && p.code[end].op == MOp::kMoveLocal &&
               p.code[end].ka == kMArgument) {
            if (p.code[end++].kd != kMLocalQuiet) break;
        }
        if (end - i >= 2) {
            p.code[i].op = MOp::kMoveArgs;
            p.code[i].x = int32_t(end - i);
        }
        i = std::max(end, i + 1);
    }
    p.hints.assign(p.code.size(), 0);
    for (size_t i = 0; i < p.code.size(); ++i) {
        if (p.code[i].op != MOp::kCallScript) continue;
        p.hints[i] = int32_t(p.calls.size());
        p.calls.emplace_back();
    }
    p.in_loop = !expression && p.nodes[size_t(p.root)].op == XOp::kBlock &&
                size_t(p.temps) <= ValueStack::kChunk &&
                size_t(p.local_count) <= ValueStack::kChunk;
    UnitView& v = p.view;
    v.code = p.code.data();
    v.code_nodes = p.code_nodes.data();
    v.nodes = p.nodes.data();
    v.kids = p.kids.data();
    v.hints = p.hints.data();
    v.calls = p.calls.data();
    v.tables = p.tables.data();
    v.constants = reinterpret_cast<const char*>(p.nodes.data()) + offsetof(XNode, value);
    v.temps = p.temps;
    v.written = p.temps_written;
    v.local_count = p.local_count;
    v.argument_reads = p.argument_reads;
    for (const MIns& m : p.code) v.has_with |= m.op == MOp::kWithStart;
}

}  // namespace tb
