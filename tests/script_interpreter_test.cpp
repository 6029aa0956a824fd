/*
 * Exercises the script interpreter through ScriptWorld. Tables of programs run on the world's self
 * instance and check either the value left in the result slot or the error text and column that
 * ParseMessage splits from the failure message. A fresh fixture, and so a fresh world, is built
 * for each test, but within one test every run shares the same self, globals and scripts, so
 * values written by one case remain visible to later ones. SpecifierTest adds three objects, three
 * instances and test-only built-ins. ScriptCallTest adds scripts, whose indexes follow the order
 * of the AddScript calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "gamefile/stream.h"
#include "resources/room.h"
#include "script/code.h"
#include "script/engine.h"
#include "script/interpreter.h"
#include "script_harness.h"

namespace tb {
namespace {

using test::IsReal;
using test::IsText;
using test::RunResult;
using test::ScriptWorld;

struct InterpreterTest : ::testing::Test {
    ScriptWorld w;

    // The result of a program that must succeed.
    RValue Value(std::string_view source) {
        // Fails the test, but still returns the result, when the program does not succeed. The
        // result is whatever the last statement stored in the result slot, usually the value of
        // its last assignment.
        RunResult r = w.Run(source);
        EXPECT_TRUE(r.ok) << source << "\n" << r.message;
        return r.result;
    }
    double Real(std::string_view source) {
        RValue v = Value(source);
        // A text result is reported as a failure, but its real field is still returned, so the
        // table comparison fails as well.
        EXPECT_FALSE(v.IsString()) << source;
        return v.real;
    }
    // A user variable of an instance, or NaN when it does not exist.
    double Var(const CInstance& inst, const char* name) {
        // Reads element 0 of the variable. The NaN return lets callers check for absence with
        // std::isnan.
        const RValue* v = inst.variables.Find(w.engine.VariableIdOf(name), 0);
        return v ? v->real : NAN;
    }
};

// A test-only built-in that appends an instance of object 0 to the running room.
void Spawn(Runner& e, CInstance*, CInstance*, int, RValue& result, const RValue*) {
    // Always places the instance at 0, 0 as object 0. In SpecifierTest that is obj_parent, because
    // it is the first object added. The id, which comes from the game's counter, is the call's
    // result.
    CInstance& inst = e.engine.room->AddInstance(e.game.objects, e.game.last_instance_id, 0, 0, 0);
    result = RValue::Real(inst.id);
}
// Marks the instance with id argument0 destroyed.
void Destroy(Runner& e, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    // Only sets the flag: the instance stays in the room. An id that matches no instance does
    // nothing.
    if (CInstance* inst = e.engine.FindInstance(int32_t(args[0].real))) inst->destroyed = true;
}
// Counts its calls in the global `calls`.
void Count(Runner& e, CInstance*, CInstance*, int, RValue& result, const RValue*) {
    // Slot gives the global's storage for element 0. The test stores global.calls = 0 first, so
    // this adds 1 to a real.
    RValue& n = e.engine.globals.Slot(e.engine.VariableIdOf("calls"), 0);
    n.real += 1;
    result = RValue::Real(0);
}

// Each case ends by assigning x, so Real returns that last assignment's value. Cases share self,
// so earlier variables stay set.
TEST_F(InterpreterTest, ExpressionValues) {
    struct Case {
        const char* source;
        double value;
    } cases[] = {
        {"x = 1 + 2 * 3", 7},
        {"a = 7; b = 3; x = a mod b", 1},
        {"a = -7; x = a mod 3", -1},
        {"a = -7; x = a div 2", -3},
        {"a = 5.5; x = a mod 2", 1.5},
        {"a = 2.5; x = a | 0", 2},
        {"a = 3.5; x = a | 0", 4},
        {"a = 1; x = a << 3", 8},
        {"a = 0.5; x = a && a", 1},
        {"a = 0.49; x = a || 0", 0},
        {"a = 1; x = a ^^ 1", 0},
        {"a = 0.5; x = !a", 0},
        {"a = 0.49; x = !a", 1},
        {"a = 5; x = ~a", -6},
        {"a = 2; x = a < 3 < 1", 0},
        {"a = 'abc'; x = a == 'abc'", 1},
        {"a = '10'; x = a < '9'", 1},
        {"a = 'ab'; x = a > 'a'", 1},
        {"a = 1; x = a = 1", 1},
        {"a = 3; x = a <> 3", 0},
        {"x = 2; x *= 3; x -= 1; x /= 2", 2.5},
        {"x = 6; x |= 1; x &= 3; x ^= 1", 2},
        {"a = 1; x = -a * 3", -3},
    };
    for (const Case& c : cases) EXPECT_EQ(Real(c.source), c.value) << c.source;
    // A real times a text repeats the text. The count rounds half to even, so 2.5 gives two copies
    // and a negative count gives the empty text.
    EXPECT_TRUE(IsText(Value("a = 'ab'; x = 3 * a"), "ababab"));
    EXPECT_TRUE(IsText(Value("a = 'x'; x = 2.5 * a"), "xx"));
    EXPECT_TRUE(IsText(Value("a = 'x'; x = -2 * a"), ""));
    EXPECT_TRUE(IsText(Value("a = 'a'; t = a + 'b'; t += 'c'"), "abc"));
}

// Eval compiles an expression unit. Its value becomes the result directly, with no assignment
// needed.
TEST_F(InterpreterTest, ExpressionUnitsAndConstants) {
    RunResult r = w.Eval("1 + 2");
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(IsReal(r.result, 3));
    w.self.variables.Set(w.engine.VariableIdOf("hp"), 0, RValue::Real(4));
    r = w.Eval("hp * 2");
    EXPECT_TRUE(IsReal(r.result, 8));
    // A constant unit needs no instance.
    CCode constant{"'k'", true};
    ASSERT_TRUE(constant.Compile(w.engine));
    RValue out;
    // Passing null for both instances is accepted here only because the unit reads nothing from an
    // instance.
    EXPECT_TRUE(Execute(w.engine, nullptr, nullptr, constant, out));
    EXPECT_TRUE(IsText(out, "k"));
}

// Positions count characters from 1. In "t = q", the q is character 5. Errors that concern a whole
// assignment, such as assigning to noone, point at column 1, where the statement starts. Cases
// share self, and t is never stored because "t = q" fails.
TEST_F(InterpreterTest, RuntimeErrors) {
    // obj has no instances, so obj.y finds no variable to read, and neither does the unknown id
    // 100123.
    w.AddObject("obj");
    struct Case {
        const char* source;
        int position;
        const char* text;
    } cases[] = {
        {"t = q", 5, "Unknown variable q"},
        {"t += 1", 1, "Unknown variable t"},
        {"a[3] = 1; x = a[4]", 15, "Unknown variable a or array index out of bounds"},
        {"a[1, 0] = 1; x = a[1, 1]", 18, "Unknown variable a or array index out of bounds"},
        {"x = a['s']", 7, "Wrong type of array index"},
        {"x = a[-1]", 7, "Negative array index"},
        {"x = a[32000]", 7, "Array index >= 32000"},
        {"x = a[0, 'b']", 10, "Wrong type of array index"},
        {"s = 'q'; x = (s).b[0]", 15, "Wrong type of variable index"},
        {"x = noone.y", 11, "Unknown variable y"},
        {"x = obj.y", 9, "Unknown variable y"},
        {"x = (100123).y", 14, "Unknown variable y"},
        {"x = (-8).y", 10, "Unknown variable y"},
        {"x = local.y", 11, "Unknown variable y"},
        {"x = global.y", 12, "Unknown variable y"},
        {"noone.x = 1", 1, "Cannot assign to the variable"},
        {"(-9).x = 1", 1, "Cannot assign to the variable"},
        {"s = 'a'; if s x = 1", 13, "Expression expected"},
        {"s = 'a'; while s x = 1", 16, "Boolean expression expected"},
        {"s = 'a'; do x = 1 until s", 25, "Boolean expression expected"},
        {"s = 'a'; for (i = 0; s; i += 1) {}", 22, "Expression expected"},
        {"s = 'a'; repeat s x = 1", 17, "Repeat count must be a number"},
        {"s = 'a'; with (s) x = 1", 16, "Object id expected"},
        {"with (local) x = 1", 7, "Cannot use local in with statement."},
        {"with (global) x = 1", 7, "Cannot use global in with statement."},
        {"x = 1; case 1: x = 2", 8, "Case statement only allowed inside switch statement."},
        {"default: x = 2", 1, "Default statement only allowed inside switch statement."},
        {"if (1) ;", 8, "Statement expected."},
        {"; x = 1", 1, "Statement expected."},
        {"x = 1; y = x + 'a'", 16, "Wrong type of arguments to +."},
        {"s = 'a'; s += 1", 15, "Wrong type of arguments to +."},
        {"x = 0; y = 1 / x", 16, "Division by 0."},
        {"x = 0; y = 1 mod x", 18, "Modulo by 0."},
        {"s = 'a'; y = -s", 15, "Wrong type of arguments to unary operator."},
        {"s = 'a'; y = s == 1", 19, "Cannot compare arguments."},
        {"s = 'a'; y = s && 1", 19, "Wrong type of arguments for &&."},
    };
    // A case must fail, and both the parsed text and the parsed column must match, which checks
    // ParseMessage together with the interpreter.
    for (const Case& c : cases) {
        RunResult r = w.Run(c.source);
        EXPECT_FALSE(r.ok) << c.source;
        EXPECT_EQ(r.text, c.text) << c.source;
        EXPECT_EQ(r.position, c.position) << c.source << "\n" << r.message;
    }
}

// Expressions of locals, constants and plain variables first run on doubles alone; whatever
// that fast attempt cannot do goes through the general path with the same values and errors.
TEST_F(InterpreterTest, FastExpressionsFallBackExactly) {
    struct Value {
        const char* source;
        double value;
    };
    // For example, 5000000000 mod 3 is 2 and 5000000000 div 1000000000 is 5, giving 7. That is a
    // value beyond 32-bit integers, which the fast path must still get right.
    const Value values[] = {
        {"var i, a; i = 3; a[2] = 5; a[0] = 1; x = a[i - 1] * 2 + a[0] - -i", 14},
        {"var i; i = 7; x = (i mod 4) * 10 + (i div 2) + (i > 6) + !(i == 7)", 34},
        {"var s; s = 'ab'; x = (s + 'c' == 'abc') * 2 + (s < 'b')", 3},
        {"var i; i = 2.5; x = (i mod 1) + 1 / 4 + (3 | i) + (~0 & 1)", 4.75},
        {"var i; i = 5000000000; x = i mod 3 + (i div 1000000000)", 7},
        {"globalvar g; g = 4; b = 2; global.h = 3; x = g * b + global.h", 11},
        {"var a; a[1] = 'z'; a[2] = 3; x = (a[1] + 'y' == 'zy') + a[2] * (a[1] != 'q')", 4},
    };
    for (const Value& c : values) EXPECT_EQ(Real(c.source), c.value) << c.source;
    struct Case {
        const char* source;
        int32_t position;
        const char* text;
    };
    const Case errors[] = {
        {"var a, i; a[1] = 1; i = 2; x = a[i - 1] + a[i]", 43,
         "Unknown variable a or array index out of bounds"},
        {"var a, i; a[1] = 1; i = 1; x = 1 + a[i - 2]", 38, "Negative array index"},
        {"var a, i; a[1] = 1; i = 32000; x = 1 + a[i]", 42, "Array index >= 32000"},
        {"var a, s; s = 'k'; a[1] = 1; x = 1 + a[s]", 40, "Wrong type of array index"},
        {"var i, j; i = 1; x = i * 2 + j", 30, "Unknown variable j"},
        {"var i; i = 0; x = 1 + 2 / i", 27, "Division by 0."},
        {"var i, s; i = 1; s = 'a'; x = i * 2 - s", 39, "Wrong type of arguments to -."},
        {"var s; s = 'a'; if (s > 1) x = 1", 25, "Cannot compare arguments."},
    };
    // The positions in these cases are the ones the general path reports. A fallback that reported
    // a different column would fail here.
    for (const Case& c : errors) {
        RunResult r = w.Run(c.source);
        EXPECT_FALSE(r.ok) << c.source;
        EXPECT_EQ(r.text, c.text) << c.source;
        EXPECT_EQ(r.position, c.position) << c.source << "\n" << r.message;
    }
    // The setting stays on for the rest of this test. a[3] and unset_var both read 0, so x is 0 +
    // 0 + 1.
    w.engine.settings.uninitialized_as_zero = true;
    EXPECT_EQ(Real("var a, i; i = 3; x = a[i] + i * unset_var + 1"), 1);
    // a[2] += 5 starts from 0 and a[1] reads 0, giving 5.
    EXPECT_EQ(Real("var a, i; i = 2; a[i] += 5; x = a[i] + a[1]"), 5);
}

// Elements of a local found in place, created past the end and in later rows.
TEST_F(InterpreterTest, LocalElementsGrowAndAreReused) {
    // Writing a[5] makes the earlier elements exist with value 0. So a[0] reads 0 and x is 400 +
    // 20 + 4 + 0 = 424.
    EXPECT_EQ(Real("var a; a[5] = 1; a[2] = 2; a[5] += 3; a[7] = 4; x = a[5] * 100 + a[2] * 10 + "
                   "a[7] + a[0]"),
              424);
    // a[3] is row 0, column 3, the same element as a[0, 3]. So it becomes 1 + 5 = 6, and a[1, 3]
    // doubles from 6 to 12, for 18 in total.
    EXPECT_EQ(Real("var a; a[1, 3] = 6; a[3] = 1; a[1, 3] *= 2; a[0, 3] += 5; x = a[1, 3] + a[3]"),
              18);
    EXPECT_EQ(Real("var a, i; for (i = 0; i < 50; i += 1) a[i] = i; a[10] = 0; x = a[49] + a[10]"),
              49);
}

// `+=` on a text appends in place only when nothing else shares the text.
TEST_F(InterpreterTest, TextAppendKeepsOtherCopies) {
    struct Case {
        const char* source;
        const char* text;
    };
    // Each case checks that an earlier copy of the text, whether in t, global.t or an array
    // element, still holds the old value after the append.
    const Case values[] = {
        {"var s, t; s = 'ab'; t = s; s += 'c'; x = t + '|' + s", "ab|abc"},
        {"var s; s = 'x'; s += s; s += s; x = s", "xxxx"},
        {"var s, r; s = ''; for (i = 0; i < 5; i += 1) { s += 'a'; r[i] = s } x = r[2] + ',' + "
         "r[4]",
         "aaa,aaaaa"},
        {"var s; s = 'a'; s += ''; s = s + 'b'; s += 'c'; x = s", "abc"},
        {"s = 'p'; global.t = s; s += 'q'; global.t += 'r'; x = s + global.t", "pqpr"},
        {"var s; s = ''; s += 'k'; x = s", "k"},
        {"s = 'ab'; t = s; s += 'c'; x = t + '|' + s", "ab|abc"},
        {"global.g = 'ab'; t = global.g; global.g += 'c'; x = t + '|' + global.g", "ab|abc"},
        {"self.s = 'x'; self.s += self.s; s += s; x = s", "xxxx"},
        {"s[2] = 'a'; t = s[2]; s[2] += 'b'; x = t + s[2]", "aab"},
        {"r = ''; for (i = 0; i < 3; i += 1) { r += 'a'; q[i] = r } x = q[0] + ',' + q[2]",
         "a,aaa"},
        {"globalvar gv; gv = 'm'; t = gv; gv += 'n'; x = t + gv", "mmn"},
        {"u = 1; u += 'z'", nullptr},
    };
    for (const Case& c : values) {
        if (c.text) {
            EXPECT_TRUE(IsText(Value(c.source), c.text)) << c.source;
        } else {
            // A null text marks a case that must fail. Adding a text to a real is a type error.
            EXPECT_FALSE(w.Run(c.source).ok) << c.source;
        }
    }
    const char* source = "var s; s = 'a'; s += 1";
    RunResult r = w.Run(source);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "Wrong type of arguments to +.");
    // The column is the right operand: in "var s; s = 'a'; s += 1", the 1 is character 22.
    EXPECT_EQ(r.position, 22) << r.message;
}

// Assignments of reals to locals and their elements skip the general path; everything else
// about them stays as it was.
TEST_F(InterpreterTest, FastLocalAssignmentsFallBackExactly) {
    struct Expect {
        const char* source;
        double value;
    };
    const Expect values[] = {
        {"var a, i; i = 2; a[i] = 3; a[i] += i * 2; a[i] -= 1; a[0] = 4; x = a[2] * 10 + a[0]", 64},
        {"var a; a[3] = 'p'; a[3] += 'q'; a[1] = 2; a[1] |= 5; x = (a[3] == 'pq') + a[1]", 8},
        {"var v; v = 6; v /= 4; v *= 2; v ^= 1; x = v", 2},
        {"var a; a = 5; a[0] += 1; x = a", 6},
    };
    for (const Expect& c : values) EXPECT_EQ(Real(c.source), c.value) << c.source;
    EXPECT_TRUE(IsText(Value("var a, i; i = 1; a[i] = 'k'; x = a[1]"), "k"));
    struct Case {
        const char* source;
        int32_t position;
        const char* text;
    };
    const Case errors[] = {
        {"var a, i; i = 1; a[i] += 1", 18, "Unknown variable a or array index out of bounds"},
        {"var a, i; i = 0; a[i - 1] = 1", 20, "Negative array index"},
        {"var a, i; i = 32000; a[i] = 1", 24, "Array index >= 32000"},
        {"var v; v += 1", 8, "Unknown variable v"},
        {"var a; a[1] = 1; a[1] /= 0", 26, "Division by 0."},
        {"var a; a[1] = 's'; a[1] -= 1", 28, "Wrong type of arguments to -."},
    };
    // The position checks that the fast assignment reports the same column as the general path
    // would, for example the v at character 8 of "var v; v += 1".
    for (const Case& c : errors) {
        RunResult r = w.Run(c.source);
        EXPECT_FALSE(r.ok) << c.source;
        EXPECT_EQ(r.text, c.text) << c.source;
        EXPECT_EQ(r.position, c.position) << c.source << "\n" << r.message;
    }
}

TEST_F(InterpreterTest, FailedStatementsStoreNothing) {
    // The += fails on a type error, so s must keep the text 'a' instead of being left changed or
    // removed.
    EXPECT_FALSE(w.Run("s = 'a'; s += 1").ok);
    const RValue* s = w.self.variables.Find(w.engine.VariableIdOf("s"), 0);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(IsText(*s, "a"));
    // The first error wins; what ran before it stays.
    EXPECT_FALSE(w.Run("k = 1; k = q + r; k = 3").ok);
    // k = 1 ran before the failing statement and is kept. k = 3 never runs.
    EXPECT_EQ(Var(w.self, "k"), 1);
    // Only q is named, because evaluation stops at the first unknown variable, before r is read.
    EXPECT_NE(w.engine.errors.pending_message.find("Unknown variable q"), std::string::npos);
}

TEST_F(InterpreterTest, InternalErrors) {
    CCode raw{"x = 1", false};
    RValue out;
    // raw has not been compiled yet, so Execute refuses it.
    EXPECT_FALSE(Execute(w.engine, &w.self, &w.self, raw, out));
    EXPECT_NE(w.engine.errors.pending_message.find("Internal Error: Executing non-compiled code."),
              std::string::npos);
    ASSERT_TRUE(raw.Compile(w.engine));
    // A null self is rejected once the code is compiled. Only a constant unit, as in
    // ExpressionUnitsAndConstants, runs without an instance.
    EXPECT_FALSE(Execute(w.engine, nullptr, &w.self, raw, out));
    EXPECT_NE(
        w.engine.errors.pending_message.find("Internal Error: Executing code for nil instance."),
        std::string::npos);
    EXPECT_TRUE(Execute(w.engine, &w.self, &w.self, raw, out));
    // After the two failures, a successful run does not leave an error pending.
    EXPECT_FALSE(w.engine.errors.pending);
}

// As these cases show, if treats 0.5 as false and 0.51 as true, while while and until treat 0.5 as
// true. repeat rounds its count half to even (2.5 gives 2, 3.5 gives 4), and a negative count runs
// nothing.
TEST_F(InterpreterTest, TruthRulesAndLoops) {
    struct Case {
        const char* source;
        double value;
    } cases[] = {
        {"h = 0.5; x = 0; if (h) x = 1", 0},
        {"h = 0.51; x = 0; if (h) x = 1 else x = 2", 1},
        {"h = 0; x = 0; if h x = 1 else x = 2", 2},
        {"n = 0; h = 0.5; while (h) { n += 1; if n >= 3 h = 0 } x = n", 3},
        {"n = 0; do n += 1 until n >= 0.5; x = n", 1},
        {"n = 0; do n += 0.25 until n; x = n", 0.5},
        {"n = 0; repeat (2.5) n += 1; x = n", 2},
        {"n = 0; repeat (3.5) n += 1; x = n", 4},
        {"n = 0; repeat (-3) n += 1; x = n", 0},
        {"n = 0; repeat 10 { n += 1; if n == 4 break } x = n", 4},
        {"n = 0; repeat 5 { if n == 2 { n += 10; continue } n += 1 } x = n", 14},
        {"n = 0; for (i = 0; i < 5; i += 1) n += i; x = n", 10},
        {"n = 0; for (i = 0; i < 5; i += 1) { if i == 3 break; n += i } x = n", 3},
        {"n = 0; for (i = 0; i < 5; i += 1) { if i == 1 continue; n += i } x = n", 9},
        {"n = 0; while 1 { n += 1; if n > 6 break; if n > 2 continue; n += 1 } x = n", 7},
        {"n = 0; do { n += 1; if n == 2 continue; if n == 5 break } until n > 9; x = n", 5},
    };
    for (const Case& c : cases) EXPECT_EQ(Real(c.source), c.value) << c.source;

    // exit leaves every loop and the execution; break outside a loop ends it too.
    EXPECT_EQ(Real("x = 1; repeat 3 { while 1 { x = 2; exit } } x = 3"), 2);
    // break and continue outside any loop end the run instead of failing, so x = 2 never runs.
    EXPECT_EQ(Real("x = 1; break; x = 2"), 1);
    EXPECT_EQ(Real("x = 1; continue; x = 2"), 1);
}

// A `for` step and test on a local run as one instruction on reals; anything else takes the
// plain step and test, with their messages and positions.
TEST_F(InterpreterTest, ForStepsOnLocals) {
    // value 0 is a marker for a case that must fail, so no successful case in this table may
    // expect 0.
    struct Case {
        const char* source;
        double value;
    } cases[] = {
        {"var i, n; n = 0; for (i = 10; i > 0; i -= 3) n += i; x = n", 22},
        {"var i, n, s; n = 0; s = 2; for (i = 0; i <= 6; i += s) n += 1; x = n", 4},
        {"var i, n; n = 0; for (i = 0; i != 4; i += 1) { if i == 1 continue; n += 1 } x = n + i",
         7},
        {"var i, n, m; m = 3; n = 0; for (i = 0; i < m; i += 1) { m = 5; n += 1 } x = n", 5},
        {"var i, n; n = 0; for (i = 0; i < 3; i += 1) { i += 1; n += 1 } x = n * 10 + i", 24},
        {"var i, n; n = 0; for (i = 0; i < 3; i += 1) { if i == 1 i = 'a'; n += 1 } x = n", 0},
    };
    for (const Case& c : cases) {
        RunResult r = w.Run(c.source);
        if (c.value == 0) {
            EXPECT_FALSE(r.ok) << c.source;
            EXPECT_EQ(r.text, "Wrong type of arguments to +.") << c.source;
            // Position 42 is the 1 in the step "i += 1". After i becomes 'a', the failing addition
            // is the step, not the body.
            EXPECT_EQ(r.position, 42) << c.source;
            continue;
        }
        EXPECT_TRUE(r.ok) << c.source << "\n" << r.message;
        EXPECT_TRUE(IsReal(r.result, c.value)) << c.source;
    }
    // The test compares a local with a text, which cannot go through the reals-only instruction
    // and must report the general comparison error.
    RunResult r = w.Run("var i, m; m = 'z'; for (i = 0; i < m; i += 1) {}");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "Cannot compare arguments.");
}

TEST_F(InterpreterTest, ResultSlot) {
    EXPECT_EQ(Real("x = 3; y = 4"), 4);
    EXPECT_EQ(Real("x = 3; return x + 10; x = 5"), 13);
    // A for loop's header runs with its own result slot.
    EXPECT_EQ(Real("y = 7; for (i = 0; i < 3; i += 1) {}"), 7);
    EXPECT_FALSE(w.Run("return q").ok);
}

TEST_F(InterpreterTest, SwitchStatement) {
    struct Case {
        const char* source;
        double value;
    } cases[] = {
        {"x = 1; a = 0; switch (x) { default: a = 1; case 1: a += 2; }", 3},
        {"x = 1; a = 0; switch (x) { case 1: a = 2; case 2: a += 3; break; case 3: a = 9 }", 5},
        {"x = 7; a = 0; switch (x) { case 1: a = 2; }", 0},
        {"x = 7; a = 0; switch (x) { case 1: a = 2; break; default: a = 4 }", 4},
        {"s = 'b'; a = 0; switch (s) { case 'a': a = 1; break; case 'b': a = 2 }", 2},
        {"s = '1'; a = 0; switch (s) { case 1: a = 1; break; default: a = 3 }", 3},
        {"x = 1; a = 0; switch (x) { case 0.5 + 0.5: a = 6 }", 6},
        {"a = 0; for (i = 0; i < 4; i += 1) switch (i) { case 1: continue; default: a += 1 }", 3},
    };
    // Each program ends with "; x = a", so Real returns a.
    for (const Case& c : cases)
        EXPECT_EQ(Real(std::string(c.source) + "; x = a"), c.value) << c.source;
    // Three or more whole labels jump through a table: the first equal label wins, labels
    // past a default are never tested, anything else falls to the label tests.
    constexpr const char* kTable =
        "a = 0; switch (v) { case 2: a = 1; break; case 0: a = 2; break; case 2: a = 3; break; "
        "case 5: a = 5; break; default: a = 6; break; case 7: a = 7 }";
    struct TableCase {
        const char* value;
        double a;
    } table_cases[] = {{"2", 1},   {"-0", 2},  {"0.5 - 0.5", 2},  {"'a'", 6},
                       {"5", 5},   {"5.5", 6}, {"7", 6},          {"1", 6},
                       {"'2'", 6}, {"-40", 6}, {"10000000000", 6}};
    for (const TableCase& c : table_cases)
        EXPECT_EQ(Real(std::string("v = ") + c.value + "; " + kTable + "; x = a"), c.a) << c.value;
    // A failing label ends the switch with its error.
    RunResult r = w.Run("x = 1; switch (x) { case q: a = 1 }");
    EXPECT_EQ(r.text, "Unknown variable q");
}

TEST_F(InterpreterTest, LocalsAndScoping) {
    EXPECT_EQ(Real("var v; v = 2; v += 3; x = v"), 5);
    EXPECT_TRUE(std::isnan(Var(w.self, "v")));  // never written to the instance
    // Before the declaration the name is an instance variable.
    EXPECT_EQ(Real("u = 1; var u; u = 5; x = self.u"), 1);
    EXPECT_EQ(Var(w.self, "u"), 1);
    // Local arrays.
    EXPECT_EQ(Real("var a; a[3] = 4; a[1, 2] = 5; x = a[3] + a[1, 2] + a[1]"), 9);
    // A plain value is element 0, and a[0, 0] is that same element, so x is 5 + 5.
    EXPECT_EQ(Real("var a; a = 5; x = a[0] + a[0, 0]"), 10);
    RunResult r = w.Run("var a; a[3] = 4; x = a[4]");
    EXPECT_EQ(r.text, "Unknown variable a or array index out of bounds");
    r = w.Run("var v; x = v");
    EXPECT_EQ(r.text, "Unknown variable v");
    // The column is the v read in "x = v", character 12.
    EXPECT_EQ(r.position, 12);
    // local. reaches the same slots, with or without a declaration.
    EXPECT_EQ(Real("local.k = 3; x = local.k"), 3);
    // local.k reads the slot that var k declared, so 4 comes back.
    EXPECT_EQ(Real("var k; k = 4; x = local.k"), 4);
}

TEST_F(InterpreterTest, ArraysOnInstancesAndGlobals) {
    EXPECT_EQ(Real("a = 5; x = a[0] + a[0, 0]"), 10);
    // b alone is b[0], and b[0], b[1] and b[2] read 0 once b[3] is written, so x is 1.
    EXPECT_EQ(Real("b[3] = 1; x = b + b[1] + b[2] + b[3]"), 1);
    EXPECT_EQ(Real("c[1, 0] = 2; x = c[1, 0]"), 2);
    // Only row 1 was written, so row 0 has no column 1.
    EXPECT_FALSE(w.Run("x = c[1]").ok);  // row 0, column 1: never written
    EXPECT_EQ(Real("global.g[2] = 6; x = global.g[2]"), 6);
}

// The same array programs on a local, on self and on a global named without a prefix: elements
// written in order, past the end, over texts and at the row's end, and the bound of an array.
TEST_F(InterpreterTest, ArrayElementsGrowInPlaceOnEveryList) {
    struct Case {
        const char* body;
        double result;
        const char* error;
    };
    const Case cases[] = {
        {"for (i = 1; i < 100; i += 1) a[i] = i; a[50] = 'x'; a[50] = 5; x = a[99] + a[50] + a[1]",
         105, ""},
        {"a[3] = 1; a[7] = 2; a[4] = 3; x = a[5] + a[4] + a[7] + a[0]", 5, ""},
        {"a[2] = 1; a = 9; a[0] = a[0] + 1; a[1] = 'y'; x = a + a[2]", 11, ""},
        {"a[2] = 1; x = a[3]", 0, "Unknown variable a or array index out of bounds"},
        {"for (i = 0; i < 32000; i += 1) a[i] = i; a[1, 0] = -1; x = a[1, 0] + a[31999]", 31998,
         ""},
        // 131 full rows leave room for 2304 more elements: the first row's appends stop there
        {"for (i = 1; i <= 131; i += 1) a[i, 31999] = 1; for (i = 1; i < 32000; i += 1) a[i] = i;",
         0, "Out of memory."},
    };
    // Every case runs on three variable lists: a declared local, an instance variable with no
    // prefix, and a global declared with globalvar. An empty error means the case must succeed
    // with the given result.
    for (const char* prefix : {"var a, i; ", "i = 0; ", "globalvar a; i = 0; "}) {
        for (const Case& c : cases) {
            const std::string source = std::string(prefix) + c.body;
            // Resetting globals and clearing self before each case keeps arrays from earlier cases
            // and prefixes out of the next one.
            w.engine.ResetGlobals();
            w.self.variables.Clear();
            RunResult r = w.Run(source);
            // Failing cases compare only the text, because positions differ with the prefix
            // length.
            if (*c.error) {
                EXPECT_EQ(r.text, c.error) << source;
            } else {
                EXPECT_TRUE(r.ok && IsReal(r.result, c.result)) << source << "\n" << r.message;
            }
        }
    }
    // A full first row stays full: element 32000 is row 1's, whatever way it is written.
    w.engine.ResetGlobals();
    w.self.variables.Clear();
    // a[1, 0] lands in a new second row instead of extending row 0 past 32000 elements.
    EXPECT_EQ(Real("for (i = 0; i < 32000; i += 1) a[i] = i; a[1, 0] = 5; x = a[1, 0]"), 5);
    // The array is the last variable added to self, after i.
    const RVariable& a = w.self.variables.Items().back();
    ASSERT_EQ(a.rows.size(), 2u);
    EXPECT_EQ(a.rows[0].size(), 32000u);
    // elements counts across rows: 32000 in row 0 plus 1 in row 1.
    EXPECT_EQ(a.elements, 32001u);
    // The elements that the first row took before it ran out are all there, in order.
    w.self.variables.Clear();
    // The self. prefix takes a different write path from the plain name, yet must stop at the same
    // point.
    EXPECT_FALSE(w.Run("for (i = 1; i <= 131; i += 1) a[i, 31999] = 1;"
                       "for (i = 1; i < 32000; i += 1) self.a[i] = i;")
                     .ok);
    // Appends stopped after element 2303, which holds 2303. With a[1] = 1, that gives 2304.
    EXPECT_EQ(Real("x = self.a[2303] + a[1]"), 2304);
    EXPECT_FALSE(w.Run("x = a[2304]").ok);
    // The array now holds exactly the limit, so the failed append added nothing beyond it.
    EXPECT_EQ(w.self.variables.Items().back().elements, kMaxArrayElements);
}

TEST_F(InterpreterTest, UninitializedAsZero) {
    w.engine.settings.uninitialized_as_zero = true;
    EXPECT_EQ(Real("x = y + 1"), 1);
    EXPECT_EQ(Real("z += 1; x = z"), 1);
    EXPECT_EQ(Real("var v; x = v + 2"), 2);
    EXPECT_EQ(Real("a[2] = 1; x = a[7]"), 0);
    // With the setting on, a read through noone also gives 0 instead of an error.
    EXPECT_EQ(Real("x = noone.q"), 0);
}

TEST_F(InterpreterTest, GlobalsAndGlobalvar) {
    EXPECT_EQ(Real("global.score = 3; x = global.score"), 3);
    EXPECT_TRUE(std::isnan(Var(w.self, "score")));
    // Unprefixed names reach a global only after globalvar has run.
    EXPECT_EQ(Real("g = 1; globalvar g; g = 2; x = self.g * 10 + global.g"), 12);
    CInstance other;
    // A different instance sees the global, so the globalvar declaration outlasts the run that
    // made it.
    RunResult r = test::RunCode(w.engine, "x = g", &other, &other);
    EXPECT_TRUE(IsReal(r.result, 2));
    w.engine.ResetGlobals();
    // ResetGlobals also drops the declaration, so the plain name g is unknown again.
    r = test::RunCode(w.engine, "x = g", &other, &other);
    EXPECT_EQ(r.text, "Unknown variable g");
}

struct SpecifierTest : InterpreterTest {
    int parent = 0, child = 0, lone = 0;
    CInstance* a = nullptr;  // parent object
    CInstance* b = nullptr;  // child object
    CInstance* c = nullptr;  // child object
    void SetUp() override {
        // Registers three test built-ins, the last taking one argument. They must be registered
        // before SetUp's programs are compiled, so that calls to them resolve.
        w.engine.functions.Register("test_spawn", &Spawn, 0);
        w.engine.functions.Register("test_count", &Count, 0);
        w.engine.functions.Register("test_destroy", &Destroy, 1);
        parent = w.AddObject("obj_parent");
        child = w.AddObject("obj_child", parent);
        lone = w.AddObject("obj_lone");
        // Instances are added in the order a, b, c, and visits below follow that order.
        a = &w.AddInstance(parent);
        b = &w.AddInstance(child);
        c = &w.AddInstance(child);
    }
    RunResult RunFor(CInstance* self, std::string_view source, CInstance* other = nullptr) {
        // other defaults to self, as in the harness.
        return test::RunCode(w.engine, source, self, other ? other : self);
    }
};

TEST_F(SpecifierTest, ReadsAndWrites) {
    // obj_lone has no instances, so writing through it does nothing and does not fail.
    ASSERT_TRUE(RunFor(a, "all.v = 1; obj_child.w = 2; obj_lone.q = 3").ok);
    for (CInstance* i : {a, b, c}) EXPECT_EQ(Var(*i, "v"), 1);
    EXPECT_TRUE(std::isnan(Var(*a, "w")));
    EXPECT_EQ(Var(*b, "w"), 2);
    EXPECT_EQ(Var(*c, "w"), 2);
    // An object reaches its descendants; reads take the first live instance.
    ASSERT_TRUE(RunFor(a, "obj_parent.p = 5").ok);
    EXPECT_EQ(Var(*c, "p"), 5);
    b->variables.Set(w.engine.VariableIdOf("w"), 0, RValue::Real(9));
    EXPECT_TRUE(IsReal(RunFor(a, "x = obj_child.w").result, 9));
    b->destroyed = true;
    // With b destroyed, the first live obj_child instance is c, which holds 2.
    EXPECT_TRUE(IsReal(RunFor(a, "x = obj_child.w").result, 2));
    ASSERT_TRUE(RunFor(a, "all.v = 7").ok);
    EXPECT_EQ(Var(*b, "v"), 1);  // destroyed instances are skipped
    EXPECT_EQ(Var(*c, "v"), 7);
    // Instance ids.
    const std::string id = std::to_string(c->id);
    EXPECT_TRUE(IsReal(RunFor(a, "(" + id + ").z = 4; x = (" + id + ").z").result, 4));
    EXPECT_EQ(Var(*c, "z"), 4);
    // An id with no instance makes the write do nothing instead of failing.
    EXPECT_TRUE(RunFor(a, "(999999).z = 4").ok);
    // b is destroyed, so reading through its id finds no v.
    EXPECT_EQ(RunFor(a, "x = (" + std::to_string(b->id) + ").v").text, "Unknown variable v");
    // Other.
    EXPECT_TRUE(IsReal(RunFor(a, "other.o = 3; x = other.o", c).result, 3));
    EXPECT_EQ(Var(*c, "o"), 3);
    // An indexed access evaluates its specifier at run time.
    EXPECT_TRUE(IsReal(RunFor(a, "t = " + id + "; t.arr[2] = 8; x = t.arr[2]").result, 8));
}

TEST_F(SpecifierTest, WithStatement) {
    // The body runs for each live instance; self and other change and come back.
    ASSERT_TRUE(RunFor(a, "n = 0; with (obj_parent) { n = 1; other.count += 1 }; x = 1",
                       nullptr)
                    .ok == false);  // `count` is unknown on a
    a->variables.Set(w.engine.VariableIdOf("count"), 0, RValue::Real(0));
    ASSERT_TRUE(RunFor(a, "with (obj_parent) { n = 1; other.count += 1 }").ok);
    // obj_parent reaches a, b and c (b and c are children), so count rises three times.
    EXPECT_EQ(Var(*a, "count"), 3);
    for (CInstance* i : {a, b, c}) EXPECT_EQ(Var(*i, "n"), 1);

    EXPECT_TRUE(
        IsReal(RunFor(a, "k = 0; with (all) { if n == 1 other.k += 1; n = 2 } x = k").result, 3));
    // break stops visiting, continue moves on.
    EXPECT_TRUE(IsReal(RunFor(a, "k = 0; with (all) { other.k += 1; break } x = k").result, 1));
    EXPECT_TRUE(IsReal(
        RunFor(a, "k = 0; with (all) { other.k += 1; continue; other.k += 10 } x = k").result, 3));
    // For a single instance, break reaches the enclosing loop; continue just ends the with.
    const std::string id = std::to_string(b->id);
    EXPECT_TRUE(
        IsReal(RunFor(a, "k = 0; repeat 5 { k += 1; with (" + id + ") break } x = k").result, 1));
    EXPECT_TRUE(IsReal(
        RunFor(a, "k = 0; repeat 5 { with (" + id + ") { continue; } k += 1 } x = k").result, 5));
    // Locals are shared with the body; unprefixed names belong to the visited instance.
    EXPECT_TRUE(IsReal(RunFor(a, "var v; v = 1; with (obj_child) v += 1; x = v").result, 3));
    // with (self) writes x on a. other is also a, because RunFor defaults other to self. So z is 5
    // + 6.
    EXPECT_TRUE(IsReal(RunFor(a, "with (self) x = 5; with (other) y = 6; z = x + y").result, 11));
    EXPECT_TRUE(IsReal(RunFor(a, "k = 1; with (noone) k = 2; x = k").result, 1));
    // obj_lone has no instances and -20 names none, so neither body runs.
    EXPECT_TRUE(
        IsReal(RunFor(a, "k = 1; with (obj_lone) k = 2; with (-20) k = 3; x = k").result, 1));
    // exit inside the body ends the whole execution.
    EXPECT_TRUE(IsReal(RunFor(a, "x = 1; with (all) { x = 2; exit } x = 3").result, 2));
}

TEST_F(SpecifierTest, WithSkipsInstancesCreatedAndDestroyedDuringTheLoop) {
    // Each visit spawns one more instance of object 0; only the first three are visited.
    RunResult r = RunFor(a, "k = 0; with (all) { other.k += 1; test_spawn() } x = k");
    EXPECT_TRUE(IsReal(r.result, 3)) << r.message;
    EXPECT_EQ(w.room.InstanceCount(), 6);
    // Marking a later instance destroyed during the loop skips it.
    const std::string id = std::to_string(c->id);
    // b is visited first and marks c destroyed, so c is skipped and k is 1.
    r = RunFor(a, "k = 0; with (obj_child) { other.k += 1; test_destroy(" + id + ") } x = k");
    EXPECT_TRUE(IsReal(r.result, 1)) << r.message;
}

TEST_F(SpecifierTest, BothOperandsAreAlwaysEvaluated) {
    // Both calls run even though 0 && and 1 || already fix the result, so calls reaches 2.
    RunResult r = RunFor(
        a, "global.calls = 0; x = 0 && test_count(); y = 1 || test_count(); z = global.calls");
    EXPECT_TRUE(IsReal(r.result, 2)) << r.message;
}

// Instructions remember where their variable sat in the last list they looked at, and try
// that place first in the next instance; a loaded list that repeats an id still finds the
// later entry, as every lookup does.
TEST_F(InterpreterTest, RememberedVariablePlacesAreCheckedInEachList) {
    const int32_t x = w.engine.VariableIdOf("px"), y = w.engine.VariableIdOf("py");
    CCode code{"px += 1; global.t = px; return px", false};
    ASSERT_TRUE(code.Compile(w.engine));
    const auto run = [&](CInstance& inst) {
        RValue out;
        EXPECT_TRUE(Execute(w.engine, &inst, &inst, code, out)) << w.engine.errors.pending_message;
        return out.real;
    };
    CInstance first, repeated, shifted;
    // px is the only variable, so the instruction remembers place 0.
    first.variables.Set(x, 0, RValue::Real(1));  // x at the first place
    EXPECT_EQ(run(first), 2);
    CStream s;
    // The stream holds two entries with the same id, px, valued 10 and 20, for Load to read back.
    WriteInteger(s, kVariableListVersion);
    WriteInteger(s, 2);
    for (double v : {10.0, 20.0}) {
        WriteInteger(s, x);
        SaveValue(s, RValue::Real(v));
        WriteInteger(s, 0);
    }
    // Rewinds the stream so that Load reads from the start.
    s.pos = 0;
    repeated.variables.Load(s);
    // The lookup finds the later entry: 20 + 1 = 21. The first entry keeps 10.
    EXPECT_EQ(run(repeated), 21);
    EXPECT_TRUE(IsReal(repeated.variables.Items()[0].value, 10));
    shifted.variables.Set(y, 0, RValue::Real(5));
    shifted.variables.Set(x, 0, RValue::Real(7));
    // px now sits after py, so the remembered place holds py. The lookup must still reach px: 7 +
    // 1 = 8, and py stays 5.
    EXPECT_EQ(run(shifted), 8);
    // Going back to the first instance, whose px is now 2, gives 3.
    EXPECT_EQ(run(first), 3);
    EXPECT_EQ(Var(shifted, "py"), 5);
}

struct ScriptCallTest : InterpreterTest {};

TEST_F(ScriptCallTest, ResultsAndArguments) {
    w.AddScript("scr_sum", "return argument0 + argument1");
    w.AddScript("scr_last", "x = 3;");
    w.AddScript("scr_call_last", "scr_sum(2, 5)");
    w.AddScript("scr_nothing", "var a;");
    w.AddScript("scr_args", "return string_len_free(argument3) + argument[1] * 10");
    EXPECT_EQ(Real("x = scr_sum(1, 2)"), 3);
    // A script without return gives the value of its last assignment, here x = 3.
    EXPECT_EQ(Real("x = scr_last()"), 3);
    // The callee's statement-level call leaves 2 + 5 in its result slot.
    EXPECT_EQ(Real("x = scr_call_last()"), 7);
    // As a statement, calling a script that assigns nothing keeps the caller's result 3. As a
    // value, it reads 0.
    EXPECT_EQ(Real("x = 3; scr_nothing()"), 3);
    EXPECT_EQ(Real("x = scr_nothing()"), 0);
    EXPECT_TRUE(IsText(Value("x = scr_sum('a', 'b')"), "ab"));
}

// Real arguments are stored straight into the slots; anything else,
// texts and failures included, still takes the general evaluation.
TEST_F(ScriptCallTest, ArgumentKindsAndFailuresInArguments) {
    w.AddScript("scr_pair", "return argument0 + argument1");
    EXPECT_EQ(Real("var a; a = 4; x = scr_pair(a * 2 - 1, 3)"), 10);
    EXPECT_TRUE(IsText(Value("var a; a = 'p'; x = scr_pair(a, a + 'q')"), "ppq"));
    EXPECT_TRUE(IsText(Value("var a; a = 'p'; x = scr_pair(a, 'q')"), "pq"));
    struct Case {
        const char* source;
        int position;
        const char* text;
    } cases[] = {
        {"var a; x = scr_pair(1, a - 1)", 24, "Unknown variable a"},
        {"s = 'a'; x = scr_pair(2, s - 1)", 30, "Wrong type of arguments to -."},
        {"z = 0; x = scr_pair(1 / z, 1)", 25, "Division by 0."},
    };
    for (const Case& c : cases) {
        RunResult r = w.Run(c.source);
        EXPECT_FALSE(r.ok) << c.source;
        EXPECT_EQ(r.text, c.text) << c.source;
        EXPECT_EQ(r.position, c.position) << c.source << "\n" << r.message;
    }
}

TEST_F(ScriptCallTest, ArgumentSlotsAreFilledAndRestored) {
    w.AddScript("scr_inner", "return argument0 * 100 + argument3");
    w.AddScript("scr_outer", "a = scr_inner(2, 5); return a + argument0 * 1000 + argument1");
    w.engine.arguments[0] = RValue::Real(9);
    w.engine.arguments[3] = RValue::Real(4);
    // Inside scr_inner, argument3 is cleared to 0, so it returns 200. scr_outer adds 1 * 1000 + 7
    // for 1207.
    EXPECT_EQ(Real("x = scr_outer(1, 7)"), 1207);
    // The caller's own slots 0 and 3, set before the run, come back after the calls.
    EXPECT_TRUE(IsReal(w.engine.arguments[0], 9));
    EXPECT_TRUE(IsReal(w.engine.arguments[3], 4));
    // Also after a failure.
    w.AddScript("scr_fail", "argument0 = 5; return q");
    EXPECT_FALSE(w.Run("x = scr_fail(1)").ok);
    EXPECT_TRUE(IsReal(w.engine.arguments[0], 9));
    // A slot the callee writes beyond its arguments goes back to the caller's value.
    w.AddScript("scr_writes", "argument5 = 7; argument[3] = 8; return argument5 + argument3");
    // 7 + 8 inside the call gives 15. Afterwards slot 5 reads 0 again and slot 3 reads the
    // caller's 4.
    EXPECT_EQ(Real("x = scr_writes(1)"), 15);
    EXPECT_TRUE(IsReal(w.engine.arguments[5], 0));
    EXPECT_TRUE(IsReal(w.engine.arguments[3], 4));
    // Direct calls with fewer arguments clear the rest.
    RValue args[2] = {RValue::Real(3), RValue::Real(4)};
    RValue out;
    // scr_inner was the first script added, so it is index 0. With two arguments, argument3 reads
    // 0 and the result is 3 * 100.
    const int inner = 0;  // scr_inner
    EXPECT_TRUE(CallScript(w.engine, inner, &w.self, &w.self, out, args, 2));
    EXPECT_TRUE(IsReal(out, 300));
    // No script has index 99, so the call fails.
    EXPECT_FALSE(CallScript(w.engine, 99, &w.self, &w.self, out, args, 2));
}

TEST_F(ScriptCallTest, CallsStartWithFreshSlotsAfterACalleeWroteItsOwn) {
    w.AddScript("scr_dirty", "argument15 = 'x'; argument[9] = 3; argument0 = 'y'; return 0");
    w.AddScript("scr_clean", "return argument15 + argument9 + argument0 * 10");
    // The second call reuses the first one's storage; nested calls stack on top of it.
    EXPECT_EQ(Real("x = scr_dirty(1) + scr_clean(2)"), 20);
    // scr_dirty(4) returns 0, so scr_clean gets 1 and returns 10.
    EXPECT_EQ(Real("for (i = 0; i < 3; i += 1) { scr_dirty(1); x = scr_clean(scr_dirty(4) + 1) }"),
              10);
    // The top-level slot 15 stays 6 through both calls, so x is 0 + 20 + 6.
    EXPECT_EQ(Real("argument15 = 6; x = scr_dirty(1) + scr_clean(2) + argument15"), 26);
    EXPECT_TRUE(IsReal(w.engine.arguments[15], 6));
    EXPECT_TRUE(IsReal(w.engine.arguments[0], 0));
}

// Arguments are passed in a window of the caller's temporaries: places past the arguments
// read 0 even where an earlier expression left a value, and calls nest inside arguments.
TEST_F(ScriptCallTest, ArgumentWindowsStartClean) {
    w.AddScript("scr_four", "return argument0 + argument1 * 10 + argument2 * 100 + argument3");
    w.AddScript("scr_one", "return argument0 * 1000 + argument1 + argument2");
    // 1 + 20 + 300 + 4 = 325. scr_one(5) gives 5000 because its unused slots read 0, so x is 5325.
    EXPECT_EQ(Real("x = scr_four(1, 2, 3, 4) + scr_one(5)"), 5325);
    // The inner calls give 321 and 0, so scr_one returns 321 * 1000.
    EXPECT_EQ(Real("x = scr_one(scr_four(1, 2, 3, 0), scr_one(0))"), 321000);
    EXPECT_EQ(Real("var i; x = 0; for (i = 0; i < 3; i += 1) x += scr_four(i, i, i, i) + "
                   "scr_one(i)"),
              (0 + 1 + 2) * (112 + 1000));
    RunResult r = w.Run("x = scr_four(1, 2, 3, 4) + scr_one('a')");
    EXPECT_FALSE(r.ok);
    // 'a' * 1000 fails inside scr_one, and the message names the script before the error.
    EXPECT_TRUE(r.message.starts_with("In script scr_one:\r")) << r.message;
}

TEST_F(ScriptCallTest, LocalsBelongToOneExecution) {
    w.AddScript("scr_local", "var v; v = 10; return v");
    w.AddScript("scr_peek", "return v");
    // The script's v is its own: 10 plus the caller's 1.
    EXPECT_EQ(Real("var v; v = 1; x = scr_local() + v"), 11);
    // scr_peek cannot see the caller's local v, so the read fails.
    RunResult r = w.Run("var v; v = 1; x = scr_peek()");
    EXPECT_FALSE(r.ok);
}

TEST_F(ScriptCallTest, FailuresCarryTheScriptChain) {
    w.AddScript("scr_a", "x = 1;\r\ny = scr_b()");
    w.AddScript("scr_b", "return z + 1");
    RunResult r = w.Run("k = scr_a()");
    EXPECT_FALSE(r.ok);
    // Each script in the chain adds one "In script" line, outermost first, followed by the line of
    // code and the column of z in "return z + 1".
    EXPECT_EQ(r.message,
              "In script scr_a:\rIn script scr_b:\rError in code at line 1:\r   return z + 1\r\r"
              "at position 8: Unknown variable z");
    RValue out;
    // Index 1 is scr_b. Calling it directly fails on z and stores the text "ERROR" in out.
    EXPECT_FALSE(CallScript(w.engine, 1, &w.self, &w.self, out, nullptr, 0));
    EXPECT_TRUE(IsText(out, "ERROR"));
}

TEST_F(ScriptCallTest, RunawayRecursionStops) {
    w.AddScript("scr_loop", "return scr_loop(argument0 + 1)");
    RunResult r = w.Run("x = scr_loop(0)");
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.ends_with(kRecursionMessage));
    EXPECT_TRUE(r.message.starts_with("In script scr_loop:\rIn script scr_loop:\r"));
    // The depth counter is back to 0 after the failure, so later calls start from the bottom.
    EXPECT_EQ(w.engine.call_depth, 0);
    // Deep but finite recursion works.
    w.AddScript("scr_depth", "if argument0 <= 0 return 0; return scr_depth(argument0 - 1) + 1");
    // A depth of 1000 stays within the limit that stopped scr_loop.
    EXPECT_EQ(Real("x = scr_depth(1000)"), 1000);
}

// A call remembers the script it ran only while no script's code changed, in the same game.
TEST_F(ScriptCallTest, CallsFindReplacedScripts) {
    w.AddScript("scr_f", "return 1");
    // Compiled once, the caller is then run against replaced code, new script objects and another
    // engine.
    CCode caller{"return scr_f() * 10 + scr_f()", false};
    ASSERT_TRUE(caller.Compile(w.engine));
    const auto run = [&](ScriptEngine& engine) {
        RValue out;
        EXPECT_TRUE(Execute(engine, &w.self, &w.self, caller, out))
            << engine.errors.pending_message;
        return out.real;
    };
    const auto code = [&](std::string_view text) {
        auto unit = std::make_shared<CCode>(std::string(text), false);
        EXPECT_TRUE(unit->Compile(w.engine));
        return unit;
    };
    EXPECT_EQ(run(w.engine), 11);
    // Replacing the code of script 0 is seen by the next run: 2 * 10 + 2.
    w.game.scripts.Get(0)->SetCode(code("return 2"));
    EXPECT_EQ(run(w.engine), 22);
    // a new script in the slot, compiled by its first call
    w.game.scripts.items[0] = std::make_unique<CScript>();
    w.game.scripts.Get(0)->SetScriptText("return 3");
    // The new script has only text, so the call compiles it: 3 * 10 + 3.
    EXPECT_EQ(run(w.engine), 33);
    w.game.scripts.Get(0)->SetCode(code("return 2"));
    EXPECT_EQ(run(w.engine), 22);
    // another game whose script 0 differs, run by its own engine
    ScriptWorld other;
    other.AddScript("scr_g", "return 4");
    // Running the same caller with another engine uses that game's script 0, which returns 4.
    EXPECT_EQ(run(other.engine), 44);
    EXPECT_EQ(run(w.engine), 22);
    w.game.scripts.Clear();
    w.AddScript("scr_h", "return 5");
    // After Clear, scr_h is added at index 0, which the caller reaches by name: 5 * 10 + 5.
    EXPECT_EQ(run(w.engine), 55);
}

TEST_F(ScriptCallTest, ExecuteVariants) {
    CCode bad{"x = q", false};
    ASSERT_TRUE(bad.Compile(w.engine));
    RValue out = RValue::Real(5);
    // On failure, out is overwritten with the text "ERROR" and the error is left pending.
    EXPECT_FALSE(ExecuteOrMark(w.engine, &w.self, &w.self, bad, out));
    EXPECT_TRUE(IsText(out, "ERROR"));
    EXPECT_TRUE(w.engine.errors.pending);

    w.engine.settings.display_errors = false;
    // With display_errors off, ExecuteReporting clears the pending error, sets error_occurred and
    // keeps the formatted text in last_error.
    EXPECT_FALSE(ExecuteReporting(w.engine, &w.self, &w.self, bad, out));
    EXPECT_FALSE(w.engine.errors.pending);
    EXPECT_TRUE(w.engine.errors.error_occurred);
    EXPECT_TRUE(w.engine.errors.last_error.starts_with("ERROR in\r\n"));
    EXPECT_TRUE(w.engine.errors.last_error.ends_with("at position 5: Unknown variable q"));
}

}  // namespace
}  // namespace tb
