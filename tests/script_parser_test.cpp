/*
 * Tests the script compiler from outside, by compiling sources through CCode against a
 * ScriptWorld's engine. It checks the printed tree, the kind and folded constant of a unit, and
 * the text, position and format of compile errors. Print and OpName turn a kept tree back into a
 * compact prefix string, so each case states its expected shape on one line. Stress cases feed
 * deeply nested and very long inputs and expect an error or a result rather than a crash. Under
 * the address sanitizer, malloc and free hooks count one thread's blocks and peak bytes between
 * StartCounting and StopCounting, which two tests compare against zero and against
 * CompileMemoryLimit.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "script/code.h"
#include "script/engine.h"
#include "script_harness.h"

namespace tb {
namespace {

using test::CompileCode;
using test::RunResult;
using test::ScriptWorld;

#if defined(__SANITIZE_ADDRESS__)
// Either the GCC macro or the Clang feature test turns on the counting hooks; without either, the
// two allocation tests skip themselves.
#define TB_ALLOCATION_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TB_ALLOCATION_HOOKS 1
#endif
#endif

#ifdef TB_ALLOCATION_HOOKS
}  // namespace
}  // namespace tb
// These are declared at global scope with C linkage so they bind to the sanitizer runtime's
// symbols, which is why both namespaces are closed around them and reopened after.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void*);
namespace tb {
namespace {

// What one thread allocates while it counts (the sanitizer's hooks see every allocation):
// how many blocks, and the most bytes held at once beyond what it held when it started.
std::atomic<std::thread::id> g_counting_thread{};
// This is the number of blocks the counting thread allocated since the last StartCounting.
std::atomic<size_t> g_allocations{0};
// g_held is signed because a block freed while counting may have been allocated before counting
// began, which takes the balance below zero; g_most_held keeps the highest balance reached.
std::atomic<int64_t> g_held{0}, g_most_held{0};

// The hooks see every thread's allocations, but only the thread whose id StartCounting stored is
// counted; the default id that StopCounting stores matches no running thread.
bool Counting() {
    return g_counting_thread.load(std::memory_order_relaxed) == std::this_thread::get_id();
}
void CountAllocation(const volatile void*, size_t bytes) {
    if (!Counting()) return;
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // fetch_add returns the old balance, so the new balance is that plus bytes: holding 100 and
    // allocating 40 gives 140.
    const int64_t held = g_held.fetch_add(int64_t(bytes)) + int64_t(bytes);
    if (held > g_most_held.load()) g_most_held = held;
}
void CountFree(const volatile void* p) {
    // The free hook receives no size, so the sanitizer is asked for the block's allocated size to
    // subtract from the balance.
    if (Counting()) g_held.fetch_sub(int64_t(__sanitizer_get_allocated_size(p)));
}
bool InstallHooks() {
    // The function-local static installs the hooks once for both tests; installed is true only
    // when the sanitizer returns non-zero.
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks(&CountAllocation, &CountFree) != 0;
    return installed;
}
void StartCounting() {
    // The totals are reset before the thread id is stored, so nothing is counted against the
    // previous window's totals.
    g_allocations = 0;
    g_held = 0;
    g_most_held = 0;
    g_counting_thread = std::this_thread::get_id();
}
void StopCounting() {
    g_counting_thread = std::thread::id();
}
#endif

// Maps the operator codes stored in the index of unary, binary and assignment nodes to their
// source spelling. An unknown code prints as ? followed by its number, so a mismatch shows up
// plainly in a failing expectation.
std::string OpName(int32_t op) {
    switch (op) {
        case 101:
            return "=";
        case 102:
            return "+=";
        case 103:
            return "-=";
        case 104:
            return "*=";
        case 105:
            return "/=";
        case 114:
            return "|=";
        case 115:
            return "&=";
        case 116:
            return "^=";
        case 201:
            return "&&";
        case 202:
            return "||";
        case 203:
            return "!";
        case 204:
            return "<";
        case 205:
            return "<=";
        case 206:
            return "==";
        case 207:
            return "!=";
        case 208:
            return ">=";
        case 209:
            return ">";
        case 210:
            return "+";
        case 211:
            return "-";
        case 212:
            return "*";
        case 213:
            return "/";
        case 214:
            return "div";
        case 215:
            return "mod";
        case 216:
            return "^^";
        case 217:
            return "|";
        case 218:
            return "&";
        case 219:
            return "^";
        case 220:
            return "~";
        case 221:
            return "<<";
        case 222:
            return ">>";
        default:
            return "?" + std::to_string(op);
    }
}

// A compact form of a tree: constants as numbers or 'text', variables by name (kind 8 with
// @specifier), calls as name(...), operators prefix, statements by keyword.
std::string Print(const ScriptEngine& e, const RToken& t) {
    // Prints the children from index from onward, separated by spaces; variable nodes start at 1
    // because child 0 is printed separately as their instance.
    auto list = [&](size_t from) {
        std::string s;
        for (size_t i = from; i < t.children.size(); ++i) {
            if (i > from) s += ' ';
            s += Print(e, t.children[i]);
        }
        return s;
    };
    std::ostringstream o;
    switch (t.kind) {
        case kNodeEmptyProgram:
            return "<empty program>";
        case kNodeEmpty:
            return ";";
        case kNodeConstant:
            // Strings print in single quotes. Numbers use the stream's default formatting, so
            // whole values print without a decimal point, for example -6.
            if (t.value.IsString()) return "'" + t.value.text.str() + "'";
            o << t.value.real;
            return o.str();
        case kNodeCall: {
            // Call indices at or above kScriptIdBase are scripts and print as script plus their
            // offset, so the one script in TreeShapes prints as script0; lower indices name
            // built-in functions in e.functions.
            std::string name = t.index >= kScriptIdBase
                                   ? "script" + std::to_string(t.index - kScriptIdBase)
                                   : e.functions.At(t.index).name;
            return name + "(" + list(0) + ")";
        }
        case kNodeFixedVariable:
            // Fixed variables print as name@specifier. In TreeShapes the specifier is -1 after
            // self., -2 after other., -5 after global., -7 for var names, -6 for plain names, and
            // the object's or number's own value after obj. or (100001).
            return e.VariableNameOf(t.index) + "@" + std::to_string(t.specifier);
        case kNodeVariable: {
            // Variable nodes hold their instance expression in child 0 and any array indices after
            // it, so a[1, 2] prints as [-6].a[1 2].
            std::string s = "[" + Print(e, t.children[0]) + "]." + e.VariableNameOf(t.index);
            if (t.children.size() > 1) s += "[" + list(1) + "]";
            return s;
        }
        case kNodeUnary:
        case kNodeBinary:
            // Unary and binary nodes share one form, since the operator comes first and the child
            // count shows the arity: (- a@-6) against (- a@-6 b@-6).
            return "(" + OpName(t.index) + " " + list(0) + ")";
        case kNodeAssign:
            return "(" + OpName(t.index) + " " + list(0) + ")";
        case kNodeBlock:
            return "{" + list(0) + "}";
        case kNodeVar:
        case kNodeGlobalVar: {
            std::string s = t.kind == kNodeVar ? "var" : "globalvar";
            // Each declared name is a child node whose index names the variable; nothing else on
            // those children is printed.
            for (const RToken& c : t.children) s += " " + e.VariableNameOf(c.index);
            return s;
        }
        default:
            break;
    }
    // Statement kinds not handled above print as their keyword, with their children in parentheses
    // when there are any, for example break alone but if(a@-6 ;).
    static const std::pair<int32_t, const char*> kNames[] = {
        {kNodeIf, "if"},           {kNodeWhile, "while"},       {kNodeDo, "do"},
        {kNodeFor, "for"},         {kNodeRepeat, "repeat"},     {kNodeExit, "exit"},
        {kNodeBreak, "break"},     {kNodeContinue, "continue"}, {kNodeWith, "with"},
        {kNodeReturn, "return"},   {kNodeSwitch, "switch"},     {kNodeCase, "case"},
        {kNodeDefault, "default"},
    };
    for (auto [kind, name] : kNames)
        if (kind == t.kind)
            return t.children.empty() ? name : std::string(name) + "(" + list(0) + ")";
    // Any other kind prints as ?, which appears in no expected tree.
    return "?";
}

// Each test gets a fresh ScriptWorld, whose engine holds the scripts and objects the test adds
// before compiling.
struct ParserFixture : ::testing::Test {
    ScriptWorld w;
    // Compiles with keep_tree set so the root survives compilation, and returns either the printed
    // tree or ERROR followed by the engine's pending message; expression selects an expression
    // unit instead of a program.
    std::string Tree(std::string_view source, bool expression = false) {
        CCode code{std::string(source), expression};
        code.keep_tree = true;
        if (!code.Compile(w.engine)) return "ERROR " + w.engine.errors.pending_message;
        return Print(w.engine, code.root);
    }
};

using ParserTest = ParserFixture;

// The table doubles as a precedence reference: a << 1 + 2 shows + binding tighter than <<, and a |
// b == c shows | binding tighter than ==. Constant operands fold, so -2*3 prints as -6.
TEST_F(ParserTest, TreeShapes) {
    w.AddScript("scr", "return 1");
    w.AddObject("obj");
    struct Case {
        const char* source;
        const char* tree;
    } cases[] = {
        {"", "<empty program>"},
        {"x = 1", "{(= x@-6 1)}"},
        {"{ x = 1 }", "{(= x@-6 1)}"},
        {"x = 5 y = 6", "{(= x@-6 5) (= y@-6 6)}"},
        {"x := -2*3", "{(= x@-6 -6)}"},
        {"x = -a*3", "{(= x@-6 (* (- a@-6) 3))}"},
        {"x = !a == b", "{(= x@-6 (== (! a@-6) b@-6))}"},
        {"x = a | b == c", "{(= x@-6 (== (| a@-6 b@-6) c@-6))}"},
        {"x = a == b && c", "{(= x@-6 (&& (== a@-6 b@-6) c@-6))}"},
        {"x = a < b < c", "{(= x@-6 (< (< a@-6 b@-6) c@-6))}"},
        {"x = a = b", "{(= x@-6 (= a@-6 b@-6))}"},
        {"x = a - b - c", "{(= x@-6 (- (- a@-6 b@-6) c@-6))}"},
        {"x = a << 1 + 2", "{(= x@-6 (<< a@-6 3))}"},
        {"x = a + b * c div d", "{(= x@-6 (+ a@-6 (div (* b@-6 c@-6) d@-6)))}"},
        {"x = - -a", "{(= x@-6 (- (- a@-6)))}"},
        {"x = ~a", "{(= x@-6 (~ a@-6))}"},
        {"a[1] = 2", "{(= [-6].a[1] 2)}"},
        {"a[1, 2] = b[]", "{(= [-6].a[1 2] b@-6)}"},
        {"self.x = other.y", "{(= x@-1 y@-2)}"},
        {"global.g = 1", "{(= g@-5 1)}"},
        {"obj.x = 1", "{(= x@0 1)}"},
        {"(100001).x = 1", "{(= x@100001 1)}"},
        {"a.b.c = 1", "{(= [[a@-6].b].c 1)}"},
        {"a.b[0] = 1", "{(= [a@-6].b[0] 1)}"},
        {"(x) = 1", "{(= x@-6 1)}"},
        {"var a, b; a = b", "{var a b (= a@-7 b@-7)}"},
        {"a = 1; var a; a = 2", "{(= a@-6 1) var a (= a@-7 2)}"},
        {"var a; a[2] = 1", "{var a (= [-7].a[2] 1)}"},
        {"var t t", "{var t t}"},
        {"globalvar g; g = 1", "{globalvar g (= g@-6 1)}"},
        {"var a pi", "ERROR"},  // the constant ends the list and starts a statement
        {"if a then b = 1 else b = 2", "{if(a@-6 (= b@-6 1) (= b@-6 2))}"},
        {"if (a) ;", "{if(a@-6 ;)}"},
        {"; x = 1", "{; (= x@-6 1)}"},
        {"while a do b = 1", "{while(a@-6 (= b@-6 1))}"},
        {"do b += 1 until b > 3", "{do((+= b@-6 1) (> b@-6 3))}"},
        {"for (i = 0 i < 3 i += 1) x = i",
         "{for((= i@-6 0) (< i@-6 3) (+= i@-6 1) (= x@-6 i@-6))}"},
        {"for (i = 0; i < 3; i += 1) {}", "{for((= i@-6 0) (< i@-6 3) (+= i@-6 1) {})}"},
        {"repeat 3 x += 1", "{repeat(3 (+= x@-6 1))}"},
        {"with (obj) x = 1", "{with(0 (= x@-6 1))}"},
        {"exit; break; continue", "{exit break continue}"},
        {"return a + 1", "{return((+ a@-6 1))}"},
        {"switch (a) { case 1: b = 1; break; default: b = 2 }",
         "{switch(a@-6 case(1) (= b@-6 1) break default (= b@-6 2))}"},
        {"case 1: default:", "{case(1) default}"},
        {"scr(1, 2)", "{script0(1 2)}"},
        {"scr(1,)", "{script0(1)}"},
        {"x = show_debug_message('a')", "{(= x@-6 show_debug_message('a'))}"},
        {"x = 'a' + 'b'", "{(= x@-6 'ab')}"},
        {"x = 1 2", "{(= x@-6 1) ERROR"},
    };
    // Rows whose expected tree starts or ends with ERROR are only compiled here, and CompileErrors
    // checks the error texts.
    for (const Case& c : cases) {
        std::string tree = Tree(c.source);
        if (std::string_view(c.tree).starts_with("ERROR") ||
            std::string_view(c.tree).ends_with("ERROR"))
            continue;  // checked below with messages
        EXPECT_EQ(tree, c.tree) << c.source;
    }
}

// An empty expression unit becomes the constant 0, and an operand after a complete expression is
// ignored, so 1 2 gives 1. Fully constant text folds at compile time: (1 + 2) * 'ab' repeats ab
// three times.
TEST_F(ParserTest, ExpressionUnits) {
    CCode empty{"", true};
    ASSERT_TRUE(empty.Compile(w.engine));
    EXPECT_EQ(empty.kind, kCodeConstant);
    EXPECT_EQ(empty.constant, RValue::Real(0));

    CCode two{"1 2", true};
    ASSERT_TRUE(two.Compile(w.engine));
    EXPECT_EQ(two.kind, kCodeConstant);
    EXPECT_EQ(two.constant, RValue::Real(1));

    CCode folded{"(1 + 2) * 'ab'", true};
    ASSERT_TRUE(folded.Compile(w.engine));
    EXPECT_EQ(folded.kind, kCodeConstant);
    EXPECT_EQ(folded.constant, RValue::String("ababab"));

    CCode live{"x + 1", true};
    live.keep_tree = true;
    ASSERT_TRUE(live.Compile(w.engine));
    EXPECT_EQ(live.kind, kCodeExpression);
    EXPECT_EQ(Print(w.engine, live.root), "(+ x@-6 1)");

    CCode program{"x = 1", false};
    ASSERT_TRUE(program.Compile(w.engine));
    EXPECT_EQ(program.kind, kCodeProgram);
}

// spr resolves to the object added here, while c_red and pi are constants, so the whole sum folds
// to one number; argument[1] stays an array access on argument.
TEST_F(ParserTest, NamesResolveToResourcesConstantsAndVariables) {
    w.AddObject("spr");  // an object wins over a sprite of the same name
    EXPECT_EQ(Tree("x = spr + c_red + pi"), "{(= x@-6 258.142)}");
    EXPECT_EQ(Tree("x = argument0 + argument[1]"), "{(= x@-6 (+ argument0@-6 [-6].argument[1]))}");
    // Names are case-sensitive: C_RED is a variable.
    EXPECT_EQ(Tree("x = C_RED"), "{(= x@-6 C_RED@-6)}");
}

// A script added under a built-in function's name takes the function's place in calls.
TEST_F(ParserTest, ScriptNamesReplaceBuiltinFunctions) {
    w.AddScript("show_debug_message", "return 7");
    EXPECT_EQ(Tree("show_debug_message(1)"), "{script0(1)}");
}

// Every compile error with its position in a one-line unit.
TEST_F(ParserTest, CompileErrors) {
    // Positions count from 1 within the one-line source: in x = 1 # 2 the # is the seventh
    // character.
    w.AddScript("scr", "");
    struct Case {
        const char* source;
        int position;
        const char* text;
    } cases[] = {
        {"x = 1 # 2", 7, "Unexpected symbol."},
        {"x = foo(1)", 5, "Unknown function or script: foo"},
        {"{ a = 1; } b = 2", 12, "Program ends before end of the code."},
        {"{ a = 1;", 8, "Symbol } expected."},
        {"do x = 1", 8, "Keyword until expected."},
        {"for i = 0", 5, "Symbol ( expected."},
        {"for (i = 0; i < 3; i += 1 x = 1", 27, "Symbol ) expected."},
        {"switch (a) b = 1", 12, "Symbol { expected."},
        {"switch (a) { case 1: b = 1", 26, "Symbol } expected."},
        {"case 1 x = 1", 8, "Symbol : expected."},
        {"default x", 9, "Symbol : expected."},
        {"var a, argument0", 8, "Cannot redeclare a builtin variable."},
        {"globalvar argument0", 11, "Cannot redeclare a builtin variable."},
        {"if (a) x = 1 else", 17, "Unexpected end of code reached."},
        {"5 = x", 1, "Variable name expected."},
        {"pi = 3", 1, "Variable name expected."},
        {"x + 1", 3, "Assignment operator expected."},
        {"x == 1", 3, "Assignment operator expected."},
        {"scr(1", 5, "Symbol ) expected."},
        {"scr(", 4, "Symbol ) expected."},
        {"scr(1 2)", 7, "Symbol , or ) expected."},
        {"scr(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17)", 46,
         "Wrong number of arguments to function or script."},
        {"show_debug_message()", 20, "Wrong number of arguments to function or script."},
        {"show_debug_message(1, 2)", 24, "Wrong number of arguments to function or script."},
        {"x = a[1 2]", 9, "Symbol , or ] expected."},
        {"x = a[1", 7, "Symbol ] expected."},
        {"x = a[1, 2, 3]", 13, "Only 1- and 2-dimensional arrays are supported."},
        {"x = (1 + 2", 10, "Symbol ) expected."},
        {"x = * 2", 5, "Unexpected symbol in expression."},
        {"var t = 5;", 7, "Unexpected symbol in expression."},
        {"return;", 7, "Unexpected symbol in expression."},
        {"x = 1e5", 7, "Assignment operator expected."},
        {"x = a.5", 6, "Variable name expected."},
        {"x = a.pi", 7, "Variable name expected."},
        {"x = 'a' + 1", 11, "Wrong type of arguments to +."},
        {"x = 1 / 0", 9, "Division by 0."},
        {"x = 1 mod (2 - 2)", 12, "Modulo by 0."},
        {"x = -'a'", 6, "Wrong type of arguments to unary operator."},
        {"'a'.x = 1", 1, "Left hand side must be a real value."},
        {"x = y + 1; z = 2 * 'a' * 'b'", 26, "Wrong type of arguments to *."},
    };
    // CompileCode splits out the bare error text and position; the full message is printed with a
    // position failure to show where the compiler pointed.
    for (const Case& c : cases) {
        RunResult r = CompileCode(w.engine, c.source);
        EXPECT_FALSE(r.ok) << c.source;
        EXPECT_EQ(r.text, c.text) << c.source;
        EXPECT_EQ(r.position, c.position) << c.source << " / " << r.message;
    }
}

TEST_F(ParserTest, CompileMessageFormats) {
    // A program error message names the line and repeats it, using \r as the separator, while an
    // expression error message repeats the whole text instead.
    RunResult r = CompileCode(w.engine, "a = 1\r\nb = c +;");
    EXPECT_EQ(r.message,
              "Error in code at line 2:\r   b = c +;\r\rat position 9: "
              "Unexpected symbol in expression.");
    r = CompileCode(w.engine, "1 +", true);
    EXPECT_EQ(r.message, "Error in expression:1 +\r position 3: Unexpected symbol in expression.");
}

// A CCode compiles only once: a second Compile on a compiled unit fails and leaves an internal
// error in pending_message.
TEST_F(ParserTest, OnlyTheFirstErrorCountsAndRecompilingFails) {
    CCode code{"x = 1", false};
    ASSERT_TRUE(code.Compile(w.engine));
    EXPECT_FALSE(code.Compile(w.engine));
    EXPECT_NE(w.engine.errors.pending_message.find("Internal Error: Recompiling compiled code."),
              std::string::npos);
    // A failed compile never leaves a runnable unit.
    CCode bad{"x = ", false};
    EXPECT_FALSE(bad.Compile(w.engine));
    EXPECT_FALSE(bad.compiled);
}

// Each source nests tens of thousands of levels deep in its own way; each only has to fail, so the
// compiler must refuse the depth before it runs out of stack.
TEST_F(ParserTest, HostileNestingIsACompileErrorNotACrash) {
    for (std::string src : {std::string(100000, '(') + "1", "x = " + std::string(100000, '-') + "1",
                            std::string(50000, '{'),
                            // A chain is no nesting, but a chain in every bracket is.
                            [] {
                                // Each of the 1200 rounds wraps the expression in a new bracket
                                // that holds a chain, giving 1200 levels of nesting even though
                                // each level is short.
                                std::string e = "1";
                                for (int i = 0; i < 1200; ++i) e = "(" + e + "+1)*2";
                                return "x = " + e;
                            }(),
                            [] {
                                std::string s;
                                // 20000 if statements without braces each take the next one as
                                // their body, nesting 20000 deep.
                                for (int i = 0; i < 20000; ++i) s += "if 1 ";
                                return s + "x = 1";
                            }(),
                            "x = " + std::string(20000, 'a') + std::string(20000, '.')}) {
        RunResult r = CompileCode(w.engine, src);
        EXPECT_FALSE(r.ok);
    }
}

// A long chain of one level (generated code sums a thousand terms) is no nesting: it
// compiles, folds and runs without recursion down its side, on an ordinary thread's stack.
TEST_F(ParserTest, LongChainsOfOneLevelAreNoNesting) {
    // chain("1", "+1", 5) gives 1+1+1+1+1, that is, terms operands in all.
    auto chain = [](std::string first, const std::string& op, int terms) {
        for (int i = 1; i < terms; ++i) first += op;
        return first;
    };
    // A constant chain folds to one number, while a chain over a variable stays left-associative.
    EXPECT_EQ(Tree(chain("1", "+1", 5), true), "5");
    EXPECT_EQ(Tree(chain("x", "-1", 3), true), "(- (- x@-6 1) 1)");
    // 200000 terms of 0+1+1... fold to 199999.
    test::RunResult folded = w.Eval(chain("0", "+1", 200000));
    ASSERT_TRUE(folded.ok) << folded.message;
    EXPECT_EQ(folded.result.real, 199999);
    ASSERT_TRUE(w.Run("s = \"ab\"; v = 2").ok);
    // s holds ab, so 200000 copies concatenated have length 400000.
    test::RunResult texts = w.Eval("string_length(" + chain("s", "+s", 200000) + ")");
    ASSERT_TRUE(texts.ok) << texts.message;
    EXPECT_EQ(texts.result.real, 400000);
    // Each -v*v+v*v adds v*v and takes it away again, so with v = 2 the result stays 2 whatever
    // the count.
    test::RunResult mixed = w.Eval(chain("v", "-v*v+v*v", 50000));  // v - (v*v) + (v*v) ...
    ASSERT_TRUE(mixed.ok) << mixed.message;
    EXPECT_EQ(mixed.result.real, 2);
    // An error in the middle of a chain is reported at its operand.
    test::RunResult bad = w.Eval(chain("v", "+v", 5000) + "+s" + chain("", "+v", 5000));
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.text, "Wrong type of arguments to +.");
}

// A code tree is taken apart without recursion and without allocating (it also goes while a
// failed allocation unwinds), whatever its shape.
TEST(CodeTree, IsDestroyedWithoutAllocating) {
#ifndef TB_ALLOCATION_HOOKS
    GTEST_SKIP() << "needs the address sanitizer's allocation hooks";
#else
    ASSERT_TRUE(InstallHooks());
    // Default RTokens are childless leaves, and node sets only kind and children, which is all
    // that destruction walks.
    auto leaf = [] { return RToken(); };
    auto node = [](int32_t kind, std::vector<RToken> kids) {
        RToken n;
        n.kind = kind;
        n.children = std::move(kids);
        return n;
    };
    // Each step makes the previous tree the first child, so n steps nest n deep down the left
    // side, as a - b - c parses.
    auto left_chain = [&](int n) {
        RToken t = leaf();
        for (int i = 0; i < n; ++i) {
            std::vector<RToken> kids;
            kids.push_back(std::move(t));
            kids.push_back(leaf());
            t = node(kNodeBinary, std::move(kids));
        }
        return t;
    };
    // Nests down the last child instead, like a block whose final statement is again a block.
    auto right_chain = [&](int n) {
        RToken t = leaf();
        for (int i = 0; i < n; ++i) {
            std::vector<RToken> kids;
            kids.push_back(leaf());
            kids.push_back(std::move(t));
            t = node(kNodeBlock, std::move(kids));
        }
        return t;
    };
    // Makes n siblings, each a small mixed subtree, so this shape tests breadth rather than depth.
    auto wide = [&](int n) {
        std::vector<RToken> kids;
        for (int i = 0; i < n; ++i) {
            std::vector<RToken> inner;
            inner.push_back(left_chain(3));
            inner.push_back(right_chain(2));
            inner.push_back(leaf());
            kids.push_back(node(kNodeAssign, std::move(inner)));
        }
        return node(kNodeBlock, std::move(kids));
    };
    struct Case {
        const char* shape;
        RToken tree;
    };
    // The trees are built before counting starts, so their own allocations are not counted.
    Case cases[] = {{"left chain", left_chain(100000)},
                    {"right chain", right_chain(100000)},
                    {"wide block", wide(20000)},
                    {"chain of blocks", right_chain(3)}};
    // A wide block and a left chain are appended at the root of the small right chain, mixing
    // every shape in one tree.
    cases[3].tree.children.push_back(wide(50));
    cases[3].tree.children.push_back(left_chain(50));
    for (Case& c : cases) {
        StartCounting();
        // Assigning an empty token destroys the old tree inside the counted window; any allocation
        // made during it, such as a work list on the heap, fails the zero check.
        c.tree = RToken();
        StopCounting();
        EXPECT_EQ(g_allocations.load(), 0u) << c.shape;
        EXPECT_TRUE(c.tree.children.empty()) << c.shape;
    }
#endif
}

// What compiling takes stays within the bound for its text's length, for texts of every
// density: the bound holds for the memory itself, not only for the compiler's estimate of it.
TEST(CompileMemory, StaysWithinTheBoundOfItsText) {
#ifndef TB_ALLOCATION_HOOKS
    GTEST_SKIP() << "needs the address sanitizer's allocation hooks";
#else
    ASSERT_TRUE(InstallHooks());
    auto repeat = [](std::string_view piece, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += piece;
        return s;
    };
    struct Case {
        std::string text;
        bool fits;
    };
    // The texts differ in how many nodes each character produces, from long string constants to
    // dense operators and indices, so the bound is checked for sparse and dense input alike.
    const Case cases[] = {
        {repeat("a=1;", 60000), true},
        {"x=y" + repeat("+y", 100000), true},
        {repeat("abs(a);", 40000), true},
        {repeat("s='abcdefghij';", 30000), true},
        {repeat("a[i,j]=b[1]-c;", 30000), true},
        {repeat("if a {b=-c} else while d e.f=g;", 10000), true},
        {"{" + repeat("{", 40) + repeat("}", 40) + "}", true},
        // past the cap: refused before the memory itself gets there
        {repeat("a=1;", 1000000), false},
    };
    ScriptWorld w;
    // One world serves every case, so its pending error is cleared after each one.
    for (const Case& c : cases) {
        CCode code{c.text, false};
        StartCounting();
        const bool ok = code.Compile(w.engine);
        StopCounting();
        // Labels a failure with the first 20 characters and the full length, since the texts run
        // to hundreds of thousands of characters.
        const std::string what = c.text.substr(0, 20) + " (" + std::to_string(c.text.size()) + ")";
        EXPECT_EQ(ok, c.fits) << what << ": " << w.engine.errors.pending_message;
        if (!c.fits) {
            EXPECT_TRUE(w.engine.errors.pending_message.ends_with(": Out of memory.")) << what;
        }
        w.engine.ClearPending();
        // g_most_held is the peak in bytes above what the thread held at StartCounting, and a
        // refused compile must stay within the bound too.
        EXPECT_LE(size_t(g_most_held.load()), CompileMemoryLimit(c.text.size())) << what;
    }
#endif
}

}  // namespace
}  // namespace tb
