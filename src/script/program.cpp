/*
 * Turns a parsed token tree into a flat Program: Builder walks the RToken tree recursively and
 * appends one XNode per token to p.nodes. Child lists go into the shared p.kids array, and a node
 * refers to its list by first and count. Each child is added before its parent, so a parent's
 * index is always greater than its children's. Locals are given slots in the order they are first
 * seen. BuildProgram runs the builder from the root and then hands the finished node array to
 * CompileMachine.
 */
#include "script/program.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "script/code.h"
#include "script/engine.h"
#include "script/operators.h"
#include "script/registry.h"
#include "script/variables.h"

namespace tb {
namespace {

// Holds the target Program and the engine. slots_ maps each local variable id to the slot it was
// given.
class Builder {
  public:
    Builder(Program& p, const ScriptEngine& engine) : p_(p), engine_(engine) {}

    // Returns the index of the new node in p_.nodes; children are built, and so added, before
    // their parent.
    int32_t Build(const RToken& t) {
        // A binary node whose left child is also binary goes to BuildChain, so long left-leaning
        // chains do not recurse once per link.
        if (t.kind == kNodeBinary && t.children[0].kind == kNodeBinary) return BuildChain(t);
        XNode n;
        n.position = t.position;
        n.sub = t.index;
        switch (t.kind) {
            case kNodeConstant:
                n.op = XOp::kConst;
                n.value = t.value;
                break;
            case kNodeFixedVariable:
                BuildFixed(t, n);
                break;
            case kNodeVariable:
                n.op = XOp::kIndexed;
                n.id = t.index;
                n.slot = SlotOf(t.index);
                n.a = Build(t.children[0]);
                // A numeric constant specifier is also stored in n.specifier, clamped to int32
                // range, so 3e10 becomes INT32_MAX. The constant node is still built as n.a.
                if (t.children[0].kind == kNodeConstant && !t.children[0].value.IsString()) {
                    // The specifier needs no evaluation (an indexed local, self.a[i], ...).
                    n.fixed = true;
                    n.specifier = int32_t(std::clamp<int64_t>(
                        RoundToInt64(t.children[0].value.real), std::numeric_limits<int32_t>::min(),
                        std::numeric_limits<int32_t>::max()));
                }
                if (t.children.size() > 1) n.b = Build(t.children[1]);
                if (t.children.size() > 2) n.c = Build(t.children[2]);
                break;
            case kNodeCall:
                // The extension base is tested first. The stored id is relative to the matching
                // base, e.g. kScriptIdBase + 4 gives id 4 when below kExtensionIdBase.
                if (t.index >= kExtensionIdBase) {
                    n.op = XOp::kCallExtension;
                    n.id = t.index - kExtensionIdBase;
                } else if (t.index >= kScriptIdBase) {
                    n.op = XOp::kCallScript;
                    n.id = t.index - kScriptIdBase;
                } else {
                    n.op = XOp::kCallBuiltin;
                    n.id = t.index;
                }
                BuildList(t, 0, n);
                break;
            case kNodeUnary:
                n.op = XOp::kUnary;
                n.a = Build(t.children[0]);
                break;
            case kNodeBinary:
                n.op = XOp::kBinary;
                n.a = Build(t.children[0]);
                n.b = Build(t.children[1]);
                break;
            case kNodeEmptyProgram:
            case kNodeBlock:
                n.op = XOp::kBlock;
                BuildList(t, 0, n);
                break;
            case kNodeIf:
                n.op = XOp::kIf;
                Children(t, n);
                break;
            case kNodeWhile:
                n.op = XOp::kWhile;
                Children(t, n);
                break;
            case kNodeDo:
                n.op = XOp::kDo;
                Children(t, n);
                break;
            case kNodeFor:
                n.op = XOp::kFor;
                Children(t, n);
                break;
            case kNodeRepeat:
                n.op = XOp::kRepeat;
                Children(t, n);
                break;
            case kNodeExit:
                n.op = XOp::kExit;
                break;
            case kNodeBreak:
                n.op = XOp::kBreak;
                break;
            case kNodeContinue:
                n.op = XOp::kContinue;
                break;
            case kNodeWith:
                n.op = XOp::kWith;
                Children(t, n);
                break;
            case kNodeReturn:
                n.op = XOp::kReturn;
                Children(t, n);
                break;
            case kNodeSwitch:
                n.op = XOp::kSwitch;
                BuildList(t, 0, n);
                break;
            case kNodeCase:
                n.op = XOp::kCase;
                Children(t, n);
                break;
            case kNodeDefault:
                n.op = XOp::kDefault;
                break;
            case kNodeVar:
                n.op = XOp::kVar;
                break;
            case kNodeGlobalVar: {
                n.op = XOp::kGlobalVar;
                // Unlike BuildList, these kids hold variable ids, not node indices; GlobalVar
                // reads them that way.
                n.first = int32_t(p_.kids.size());
                n.count = int32_t(t.children.size());
                for (const RToken& c : t.children) p_.kids.push_back(c.index);
                break;
            }
            case kNodeAssign:
                n.op = XOp::kAssign;
                Children(t, n);
                break;
            default:
                n.op = XOp::kEmpty;
                break;
        }
        return Add(std::move(n));
    }

    // Returns the index of the node just appended.
    int32_t Add(XNode n) {
        p_.nodes.push_back(std::move(n));
        return int32_t(p_.nodes.size()) - 1;
    }

    // A left-leaning chain of binary nodes, in the order of the recursion but without
    // recursing down its left side.
    int32_t BuildChain(const RToken& top) {
        std::vector<const RToken*> spine{&top};
        while (spine.back()->children[0].kind == kNodeBinary)
            spine.push_back(&spine.back()->children[0]);
        int32_t left = Build(spine.back()->children[0]);
        for (auto it = spine.rbegin(); it != spine.rend(); ++it) {
            const RToken& t = **it;
            XNode n;
            n.position = t.position;
            n.sub = t.index;
            n.op = XOp::kBinary;
            n.a = left;
            n.b = Build(t.children[1]);
            left = Add(std::move(n));
        }
        return left;
    }

  private:
    // The first sighting of an id takes the next local_count slot; later sightings return that
    // same slot.
    int32_t SlotOf(int32_t id) {
        auto [it, added] = slots_.try_emplace(id, p_.local_count);
        if (added) ++p_.local_count;
        return it->second;
    }
    // The specifier picks the op. For -6 and -1, user variables become kUnprefixed or kSelf, while
    // builtins become argument slots or kSelfBuiltin.
    void BuildFixed(const RToken& t, XNode& n) {
        n.id = t.index;
        n.specifier = t.specifier;
        const bool builtin = t.index < kBuiltinVariableLimit;
        switch (t.specifier) {
            case -7:
                n.op = XOp::kLocal;
                n.slot = SlotOf(t.index);
                break;
            case -6:
            case -1:
                if (!builtin) {
                    n.op = t.specifier == -6 ? XOp::kUnprefixed : XOp::kSelf;
                } else if (int slot = ArgumentSlot(t.index); slot >= 0) {
                    n.op = XOp::kArgument;
                    n.slot = slot;
                } else {
                    n.op = XOp::kSelfBuiltin;
                }
                break;
            case -2:
                n.op = XOp::kOther;
                break;
            case -5:
                n.op = XOp::kGlobal;
                break;
            default:
                n.op = XOp::kFixed;
                break;
        }
    }
    void Children(const RToken& t, XNode& n) {
        int32_t* fields[4] = {&n.a, &n.b, &n.c, &n.d};
        // Only the first four children are built; any beyond a, b, c and d are ignored.
        for (size_t i = 0; i < t.children.size() && i < 4; ++i) *fields[i] = Build(t.children[i]);
    }
    // Children are built first, then their indices are laid out contiguously.
    void BuildList(const RToken& t, size_t from, XNode& n) {
        // Collecting the indices first matters because building a child may append its own list to
        // p_.kids. This node's range is placed only after those inner lists.
        std::vector<int32_t> built;
        built.reserve(t.children.size());
        for (size_t i = from; i < t.children.size(); ++i) built.push_back(Build(t.children[i]));
        n.first = int32_t(p_.kids.size());
        n.count = int32_t(built.size());
        p_.kids.insert(p_.kids.end(), built.begin(), built.end());
    }

    // argument0 .. argument15 are the engine's argument slots whatever the instance; the
    // interpreter reads them without going through their getters.
    int ArgumentSlot(int32_t id) const {
        // Accepts "argument" followed by one or two digits without a leading zero. "argument7"
        // gives 7, while "argument07" and "argument" give -1, as does any slot not below
        // kMaxArguments.
        const BuiltinVariable* v = engine_.builtin_variables.At(id);
        if (!v || !v->name.starts_with("argument")) return -1;
        const std::string_view digits = std::string_view(v->name).substr(8);
        if (digits.empty() || digits.size() > 2) return -1;
        int slot = 0;
        for (char ch : digits) {
            if (ch < '0' || ch > '9') return -1;
            slot = slot * 10 + (ch - '0');
        }
        return slot < kMaxArguments && std::to_string(slot) == digits ? slot : -1;
    }

    Program& p_;
    const ScriptEngine& engine_;
    std::unordered_map<int32_t, int32_t> slots_;
};

}  // namespace

std::unique_ptr<Program> BuildProgram(const RToken& root, const ScriptEngine& engine,
                                      bool expression) {
    auto p = std::make_unique<Program>();
    Builder b(*p, engine);
    // The root's index is recorded before CompileMachine runs over the completed node array.
    p->root = b.Build(root);
    CompileMachine(*p, expression, &engine.functions);
    return p;
}

}  // namespace tb
