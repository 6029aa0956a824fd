// A compiled unit of code. The code tree becomes a flat array of nodes whose variable
// accesses, locals and calls are resolved once, so nothing is looked up by name when it runs;
// the compiler turns the nodes into the register machine's instructions, which are what runs
// (they still read constants, and the positions for messages, from the nodes).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "script/value.h"

namespace tb {

struct RToken;
class CCode;
class ScriptEngine;
class FunctionRegistry;
struct Game;

enum class XOp : uint8_t {
    // expressions
    kConst,
    kLocal,        // a `var` local, element key 0
    kUnprefixed,   // a user id without prefix: global when declared globalvar, else self
    kSelfBuiltin,  // a built-in variable of self
    kArgument,     // argument0 .. argument15 of self: read straight from the slot `slot`
    kSelf,         // a user variable of self
    kOther,
    kGlobal,
    kFixed,    // any other fixed specifier
    kIndexed,  // specifier and indices evaluated at run time
    kCallBuiltin,
    kCallScript,
    kCallExtension,
    kUnary,
    kBinary,
    // statements
    kBlock,
    kIf,
    kWhile,
    kDo,
    kFor,
    kRepeat,
    kExit,
    kBreak,
    kContinue,
    kWith,
    kReturn,
    kSwitch,
    kCase,
    kDefault,
    kVar,
    kGlobalVar,
    kAssign,
    kEmpty,  // a node that is neither a statement nor an expression
};

struct XNode {
    XOp op = XOp::kEmpty;
    int32_t sub = 0;                         // operator code; assignment operator
    int32_t id = 0;                          // variable id, function id (scripts: the script index)
    int32_t slot = -1;                       // local slot of the variable id, when it can be local
    int32_t specifier = 0;                   // kFixed, and kIndexed with `fixed`: the specifier
    bool fixed = false;                      // kIndexed: the specifier child is a real constant
    int32_t position = 0;                    // source position for messages
    int32_t a = -1, b = -1, c = -1, d = -1;  // child nodes
    int32_t first = 0, count = 0;            // a range of Program::kids
    RValue value;                            // kConst
};

// The register machine's instructions. Operands name a temporary register, a `var` local
// (read as it is, its definition checked when used), a constant or an argument slot. Each op
// with what it does; the list also builds the machine's dispatch table.
#define TB_MACHINE_OPS(X)                                                                       \
    X(kMove) /* d <- a */                                                                       \
    X(kAdd)  /* d <- a op b, with the exact fallback of the general operator rules */           \
    X(kSub)                                                                                     \
    X(kMul)                                                                                     \
    X(kLess)                                                                                    \
    X(kLessEqual)                                                                               \
    X(kEqual)                                                                                   \
    X(kNotEqual)                                                                                \
    X(kGreaterEqual)                                                                            \
    X(kGreater)                                                                                 \
    X(kMod)           /* d <- a mod b */                                                        \
    X(kBinary)        /* any other operator x */                                                \
    X(kNegate)        /* d <- -a */                                                             \
    X(kNot)           /* d <- !a */                                                             \
    X(kUnary)         /* d <- op x a */                                                         \
    X(kCompound)      /* local x op= a (x: the operator of the assignment) */                   \
    X(kGetVar)        /* d <- a variable without indices (the node) */                          \
    X(kGetElement)    /* d <- local x[a] */                                                     \
    X(kGetIndexed)    /* d <- variable x at the specifier in temporary a, the key in a+1 */     \
    X(kSpecifier)     /* temporary d <- a as an instance specifier (x: its node) */             \
    X(kIndex)         /* temporary d <- a as a key (x: its node); y >= 0: row key in y */       \
    X(kSetElement)    /* local x[key in d, or the index operand (kd, d) at ob] (op b)= a */     \
    X(kSetVar)        /* variable x (op b)= a; indexed: specifier and key from d */             \
    X(kCallBuiltin)   /* d <- function x of b arguments in temporaries from a */                \
    X(kCallScript)    /* d <- script x of b arguments from a; y: d starts as the result */      \
    X(kCallExtension) /* d <- extension function x of b arguments from a */                     \
    X(kGlobalVar)     /* declares the ids of globalvar node x */                                \
    X(kWithStart)     /* with state in temporaries from d, target a; to x when none */          \
    X(kWithNext)      /* the next instance of the with in d; to x, self restored, at end */     \
    X(kWithBreak)     /* restores self; to x after a loop, else on (break passes on) */         \
    X(kFail)          /* the error message x at the node's position */                          \
    X(kJump)          /* to x */                                                                \
    X(kJumpFalse)     /* to x when a is not true (when it is, with bit 0x20 of kd) */           \
    X(kJumpLess)      /* to x unless a < b (and so on): a fused comparison and branch */        \
    X(kJumpLessEqual)                                                                           \
    X(kJumpEqual)                                                                               \
    X(kJumpNotEqual)                                                                            \
    X(kJumpGreaterEqual)                                                                        \
    X(kJumpGreater)                                                                             \
    X(kJumpCase) /* to x when temporary a matches label b (a temporary or constant) */          \
    /* temporary a a whole real in [d, d + y): to tables[b + a - d], else to x */               \
    X(kSwitchTable)                                                                             \
    X(kRepeatStart) /* temporary d <- the count a */                                            \
    X(kRepeatBack)  /* to x while the count in d lasts, one less */                             \
    /* local at byte offset d += a (-= with bit 8 of kd), then to x if it compares to b */      \
    /* (<, <=, ==, !=, >=, >), else past the two after instruction y (itself or the one */      \
    /* copied); on reals, else to the one after y */                                            \
    X(kForLess)                                                                                 \
    X(kForLessEqual)                                                                            \
    X(kForEqual)                                                                                \
    X(kForNotEqual)                                                                             \
    X(kForGreaterEqual)                                                                         \
    X(kForGreater)                                                                              \
    X(kEnd)    /* the unit ends normally */                                                     \
    X(kReturn) /* the unit's result <- a, then it ends */                                       \
    /* d <- a mod b, then as the kSwitchTable that follows on a whole real; else on to it; */   \
    /* y > 0: b is that whole constant */                                                       \
    X(kModSwitch)                                                                               \
    /* local x += the real in oa, ob (-= for kSubLocalK); the rest as kCompound */              \
    X(kAddLocalK)                                                                               \
    X(kSubLocalK)                                                                               \
    /* d <- a built-in's fast form (its address in x, y) of operands a and b, read in place */  \
    X(kCallFast)                                                                                \
    /* the same with two more operands in the kCallArgs that follows */                         \
    X(kCallFastMore)                                                                            \
    X(kCallArgs)  /* operands a and b of the call before; never run */                          \
    X(kMoveLocal) /* kMove into a local (kd kMLocal or kMLocalQuiet) */                         \
    /* The K forms carry their constant real operand b in oa, ob and keep operand a's */        \
    /* byte offset in y; the rest of the instruction is the general one's, for its fallback; */ \
    /* those with a value write a temporary */                                                  \
    X(kMoveK) /* temporary d (at byte offset y) <- the real in oa, ob; a names its node */      \
    X(kAddK)                                                                                    \
    X(kSubK)                                                                                    \
    X(kMulK)                                                                                    \
    X(kModK) /* by a constant other than 0 */                                                   \
    X(kJumpLessK)                                                                               \
    X(kJumpLessEqualK)                                                                          \
    X(kJumpEqualK)                                                                              \
    X(kJumpNotEqualK)                                                                           \
    X(kJumpGreaterEqualK)                                                                       \
    X(kJumpGreaterK)                                                                            \
    X(kAddLocal) /* kCompound with the operator + */                                            \
    X(kLessK)    /* d <- a < the constant, and so on */                                         \
    X(kLessEqualK)                                                                              \
    X(kEqualK)                                                                                  \
    X(kNotEqualK)                                                                               \
    X(kGreaterEqualK)                                                                           \
    X(kGreaterK)                                                                                \
    /* kForLess and so on by a real constant step, its bits in a, b instead */                  \
    X(kForLessK)                                                                                \
    X(kForLessEqualK)                                                                           \
    X(kForEqualK)                                                                               \
    X(kForNotEqualK)                                                                            \
    X(kForGreaterEqualK)                                                                        \
    X(kForGreaterK)                                                                             \
    /* x kMoveLocal from argument slots, itself the first: the run at a script's start */       \
    X(kMoveArgs)                                                                                \
    /* kForLessK and so on to a real constant limit, its bits in oa, ob instead */              \
    X(kForLessKK)                                                                               \
    X(kForLessEqualKK)                                                                          \
    X(kForEqualKK)                                                                              \
    X(kForNotEqualKK)                                                                           \
    X(kForGreaterEqualKK)                                                                       \
    X(kForGreaterKK)                                                                            \
    /* kMoveK into temporary d, then the one that follows into d + 1: its constant in a, b */   \
    X(kMoveKK)                                                                                  \
    /* kGetIndexed and kSetVar of an element of a user array of self or the globals with one */ \
    /* index: its list (as kGetVar's x) in y and its id in b; in kd for kSetArray */            \
    X(kGetArray)                                                                                \
    X(kSetArray)

enum class MOp : uint8_t {
#define TB_OP_ENUM(name) name,
    TB_MACHINE_OPS(TB_OP_ENUM)
#undef TB_OP_ENUM
};

// kFail's messages.
enum MMessage : int32_t { kMsgStatement, kMsgExpression, kMsgCase, kMsgDefault };

// Entries a switch's table holds at least.
constexpr int32_t kSwitchCases = 8;

// Temporaries a with statement keeps its state in.
constexpr int32_t kWithTemps = 7;

// Operand and destination kinds.
enum MKind : uint8_t {
    kMTemp = 0,
    kMLocal = 1,  // operand: a local; destination: a local assigned (and the unit's result)
    kMConst = 2,
    kMArgument = 3,
    kMResult = 4,      // destination: the unit's result
    kMLocalQuiet = 5,  // destination: a local assigned without touching the result
};

// kSetElement: kd marked so holds the kind of an index operand d checked by the instruction.
constexpr uint8_t kMKeyOperand = 0x80;

// kGetVar (in x) and kSetVar (in kd): the list of a user variable without indices.
enum MList : uint8_t { kMSelfList = 1, kMGlobalList = 2, kMUnprefixedList = 3 };

struct MIns {
    MOp op = MOp::kEnd;
    uint8_t kd = kMTemp, ka = kMTemp, kb = kMTemp;
    int32_t d = 0, a = 0, b = 0, x = 0;
    int32_t y = 0;  // statements with a result: the temporary that takes it when kb is kMTemp
    // Operands a and b as byte offsets into the arrays of their kinds, for the fast paths;
    // kAddLocalK, kSubLocalK and the K forms keep the bits of their constant here instead (low,
    // high).
    uint32_t oa = 0, ob = 0;
};

struct UnitView;

// What a script call found last: the callee's unit, good while no script's code changed and
// the game is the same.
struct CallCache {
    uint64_t changes = 0;  // script_code_changes when found (it starts above 0)
    const Game* game = nullptr;
    const UnitView* unit = nullptr;
};

// What the machine reads of the unit it runs, in one block: a call from one unit to another
// swaps a pointer instead of copying fields. Built once with the instructions.
struct UnitView {
    const MIns* code = nullptr;
    const int32_t* code_nodes = nullptr;
    const XNode* nodes = nullptr;
    const int32_t* kids = nullptr;
    int32_t* hints = nullptr;  // kCallScript: the index of its CallCache
    CallCache* calls = nullptr;
    const int32_t* tables = nullptr;
    const char* constants = nullptr;  // the constants' values: operands of kind kMConst
    const CCode* owner = nullptr;     // the unit (its text for messages); set by the unit
    int32_t temps = 0, written = 0, local_count = 0, argument_reads = 0;
    bool has_with = false;  // only a with statement changes self and other
};

struct Program {
    Program() = default;
    Program(const Program&) = delete;  // the view points into it
    Program& operator=(const Program&) = delete;

    std::vector<XNode> nodes;
    std::vector<int32_t> kids;  // node indices of blocks, calls, switches; ids of globalvar
    int32_t root = -1;
    int32_t local_count = 0;  // slots of the execution's `var` locals
    // The executable form: instructions, the code-tree node of each (its position and
    // operands for messages) and the temporaries a run needs. A constant operand is the index of
    // its node.
    std::vector<MIns> code;
    std::vector<int32_t> code_nodes;
    std::vector<int32_t> tables;  // kSwitchTable: the instruction each whole label jumps to
    // Per instruction, where its variable sat in the list it last looked at (kGetVar, kSetVar,
    // kGetArray, kSetArray).
    mutable std::vector<int32_t> hints;
    mutable std::vector<CallCache> calls;  // one per kCallScript
    int32_t temps = 0;
    int32_t temps_written = 0;  // the first ones; the rest only pad the last call's arguments
    // A script call from running code runs this unit inside the caller's loop.
    bool in_loop = false;
    int32_t argument_reads = 0;  // argument slots the instructions read in place: 0 .. this - 1
    UnitView view;
};

// Built once from a finished tree (after the final pass); the engine names the built-in
// variables.
std::unique_ptr<Program> BuildProgram(const RToken& root, const ScriptEngine& engine,
                                      bool expression);
// Fills the program's instructions from its nodes (compiler.cpp); built-ins of `functions` that
// have a fast form are called through it.
void CompileMachine(Program& p, bool expression, const FunctionRegistry* functions = nullptr);

}  // namespace tb
