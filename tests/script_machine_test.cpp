// Random well-formed programs run by the register machine and by the reference evaluator: the
// results, the messages (with their positions) and the variables left behind must agree.
// TAMBERLO_DIFFERENTIAL_PROGRAMS=N runs N programs instead of the default.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "resources/game.h"
#include "script/code.h"
#include "script/engine.h"
#include "script/interpreter.h"
#include "script/program.h"
#include "script_harness.h"
#include "script_reference.h"

namespace tb {
namespace {

using test::ScriptWorld;

class ProgramGenerator {
  public:
    // `ids`: the instances in the room (the object obj and its child kid).
    ProgramGenerator(uint32_t seed, std::vector<int32_t> ids) : rng_(seed), ids_(std::move(ids)) {}

    std::string Program() {
        loops_ = 0;
        in_loop_ = 0;
        std::string text = "var a, b, c, s, arr, m, q;\n";
        if (R(3))
            text +=
                "q = " + std::string(Pick({"5", "-7", "6.5", "3000000001", "-2147483650", "'q'"})) +
                ";\n";
        // Now and then a variable stays undefined, so that reads of it fail.
        for (const char* name : {"a", "b", "c", "x", "y", "global.g", "v", "obj.v", "kid.v"})
            if (R(10)) text += std::string(name) + " = " + Number() + ";\n";
        text += "s = " + (R(2) ? Text() : Number()) + ";\n";
        if (R(8)) {
            for (int i = 0; i < 5; ++i)
                text += "arr[" + std::to_string(i) + "] = " + Number() + ";\n";
        }
        // Arrays on self, the locals, the instances and the globals, mostly filled.
        for (const char* array : {"m", "global.garr", "self.m", "obj.m"})
            if (R(4))
                text += "for (i = 0; i < 5; i += 1) for (j = 0; j < 5; j += 1) " +
                        std::string(array) + "[i, j] = i * 10 + j;\n";
        for (const char* array : {"obj.arr", "self.arr"})
            if (R(4)) text += "for (i = 0; i < 5; i += 1) " + std::string(array) + "[i] = i;\n";
        if (R(3)) text += "globalvar " + std::string(Pick({"gv", "u", "gv, v"})) + ";\n";
        const int n = 1 + R(6);
        for (int i = 0; i < n; ++i) text += Statement(3) + "\n";
        if (R(2)) text += "return " + Expression(3) + ";\n";
        return text;
    }

  private:
    int R(int n) { return int(rng_() % uint32_t(n)); }
    template <size_t N>
    const char* Pick(const char* const (&options)[N]) {
        return options[R(int(N))];
    }

    std::string Number() {
        static constexpr const char* kNumbers[] = {"0", "1",   "2",       "3",    "0.5",   "-1",
                                                   "7", "2.5", "1000000", "-3.5", "31999", "32000"};
        return Pick(kNumbers);
    }
    std::string Text() {
        static constexpr const char* kTexts[] = {"\"a\"", "\"bc\"", "\"\"", "\"12\"", "'x y'"};
        return Pick(kTexts);
    }
    std::string Local() {
        static constexpr const char* kLocals[] = {"a", "b", "c", "s"};
        return Pick(kLocals);
    }
    std::string Variable() {
        switch (R(12)) {
            case 0:
                return "x";
            case 1:
                return "self.x";
            case 2:
                return "global.g";
            case 3:
                return "y";
            case 4:
                return Pick({"v", "gv", "obj.v", "other.v", "kid.v", "global.gv"});
            case 5:
                return Specifier() + "." + Pick({"v", "x", "arr[1]", "m[1, 2]"});
            case 6:
                return std::string(Pick({"m", "global.garr", "self.m", "obj.m"})) + "[" + Index() +
                       ", " + Index() + "]";
            case 7:
                return std::string(Pick({"obj.arr", "other.arr", "global.garr", "self.arr"})) +
                       "[" + Index() + "]";
            default:
                return R(4) ? Pick({"a", "b", "c"}) : Local();
        }
    }
    // An instance specifier as an expression: the named ones, instances by id, objects,
    // locals holding one, and now and then a text or an invalid number.
    std::string Specifier() {
        switch (R(12)) {
            case 0:
            case 1:
                return "(" + std::to_string(ids_[size_t(R(int(ids_.size())))]) + ")";
            case 2:
                return "(" + Expression(1) + ")";
            case 3:
                return "(a)";
            case 4:
                return std::string("(") +
                       Pick({"noone", "global", "-7", "\"s\"", "-8", "100", "-1.5"}) + ")";
            default:
                return std::string("(") + Pick({"self", "other", "all", "obj", "kid"}) + ")";
        }
    }
    std::string WithTarget() {
        switch (R(6)) {
            case 0:
                return std::to_string(ids_[size_t(R(int(ids_.size())))]);
            case 1:
                return Expression(1);
            default:
                return Pick({"self", "other", "all", "obj", "kid", "noone", "global", "local",
                             "\"s\"", "-8", "100", "(a)"});
        }
    }
    std::string Index() { return R(5) ? std::to_string(R(5)) : Expression(1); }
    // A remainder as a switch's value: of a local (maybe unset, a text, not whole, beyond 32
    // bits) by constants whole or not, zero or texts, and now and then of any expression.
    std::string Selector() {
        if (R(4) == 0) return Expression(1) + " mod " + Pick({"4", "x"});
        return std::string(Pick({"a", "b", "c", "s", "q"})) + " mod " +
               Pick({"4", "3", "1", "2.5", "-3", "0", "'a'", "a"});
    }

    std::string Expression(int depth) {
        if (depth <= 0 || R(3) == 0) {
            switch (R(12)) {
                case 0:
                case 1:
                case 2:
                    return Number();
                case 3:
                    return R(3) ? Number() : Text();
                case 4:
                    return "arr[" + Index() + "]";
                case 5:
                    return "argument0";
                default:
                    return Variable();
            }
        }
        static constexpr const char* kBinary[] = {
            "+",  "-",  "*", "/", "div", "mod", "<",  "<=", "==", "!=", ">=", ">", "&&",
            "||", "^^", "|", "&", "^",   "<<",  ">>", "+",  "-",  "*",  "<",  "+"};
        switch (R(12)) {
            case 10:
            case 11:
                return ScriptCall(depth - 1);
            case 0:
                return std::string(Pick({"-", "!", "~", "+"})) + Expression(depth - 1);
            case 1:
                return "(" + Expression(depth - 1) + ")";
            case 2: {
                static constexpr const char* kCalls[] = {
                    "string(",    "real(",  "abs(",  "string_length(", "is_string(",
                    "scr_twice(", "floor(", "sqrt(", "sign("};
                return std::string(Pick(kCalls)) + Expression(depth - 1) + ")";
            }
            case 3:
                return "scr_add(" + Expression(depth - 1) + ", " + Expression(depth - 1) + ")";
            case 4:
                if (R(3) == 0)  // four operands read in place or computed, in order
                    return "point_distance(" + Expression(depth - 1) + ", " +
                           Expression(depth - 1) + ", " + Expression(depth - 1) + ", " +
                           Expression(depth - 1) + ")";
                return "max(" + Expression(depth - 1) + ", " + Expression(depth - 1) + ")";
            default:
                return Expression(depth - 1) + " " + Pick(kBinary) + " " + Expression(depth - 1);
        }
    }

    // Calls of the scripts that call scripts: recursion with arguments, exit inside a with
    // deep in the chain, errors at any depth (now and then past the depth limit), scripts
    // with locals between scripts without and calling themselves.
    std::string ScriptCall(int depth) {
        const std::string count =
            R(8) ? std::to_string(R(5)) : (R(2) ? Expression(0) : "min(" + Expression(0) + ", 4)");
        switch (R(6)) {
            case 5:
                return "scr_args(" + Expression(depth) + ", " + Expression(0) + ")";
            case 4:
                return "scr_loc(" + count + ", " + Expression(depth) + ")";
            case 0:
                return "scr_rec(" + count + ", " + Expression(depth) + ")";
            case 1:
                return "scr_deep(" + count + ", " + Expression(depth) + ", " + WithTarget() + ")";
            case 2:
                return "scr_mix(" + count + ", " + Expression(depth) + ")";
            default:
                return "scr_none(" + Expression(depth) + ")";
        }
    }

    std::string Target() {
        if (R(4) == 0) return "arr[" + Index() + "]";
        return Variable();
    }

    std::string Statement(int depth) {
        const int kind = depth <= 0 ? R(3) : R(18);
        switch (kind) {
            case 0:
            case 1:
            case 2: {
                static constexpr const char* kAssign[] = {
                    "=", "=", "+=", "-=", "*=", "/=", "|=", "&=", "^="};
                return Target() + " " + Pick(kAssign) + " " + Expression(2) + ";";
            }
            case 3:
                return "if (" + Expression(2) + ") " + Statement(depth - 1) +
                       (R(2) ? " else " + Statement(depth - 1) : "");
            case 4: {
                std::string text = "{";
                for (int i = R(3); i >= 0; --i) text += " " + Statement(depth - 1);
                return text + " }";
            }
            case 5: {
                const std::string k = "k" + std::to_string(loops_++);
                return "for (" + k + " = 0; " + k + " < " + std::to_string(R(4)) + "; " + k +
                       " += 1) " + Body(depth);
            }
            case 6: {
                const std::string w = "w" + std::to_string(loops_++);
                return "{ " + w + " = 0; while (" + w + " < " + std::to_string(R(4)) + ") { " + w +
                       " += 1; " + Body(depth) + " } }";
            }
            case 7: {
                const std::string d = "d" + std::to_string(loops_++);
                return "{ " + d + " = 0; do { " + d + " += 1; " + Body(depth) + " } until (" + d +
                       " >= " + std::to_string(1 + R(3)) + ") }";
            }
            case 8:
                // Counts are bounded: a shifted negative number would run for ages.
                return "repeat (" +
                       (R(5)   ? std::to_string(R(4))
                        : R(8) ? "min(" + Expression(1) + ", 5)"
                               : Text()) +
                       ") " + Body(depth);
            case 9:
                if (in_loop_ > 0 || R(8) == 0) return R(2) ? "break;" : "continue;";
                return Statement(depth - 1);
            case 10:
                if (R(3) == 0)  // a remainder picks the entry: negative, not whole, not real
                    return "switch (" + Selector() + ") { case -1: " + Statement(depth - 1) +
                           " break; case 0: " + Statement(depth - 1) +
                           " case 1: " + Statement(depth - 1) +
                           " break; case 3: " + Statement(depth - 1) +
                           " default: " + Statement(depth - 1) + " }";
                if (R(4) == 0)  // a table with gaps, a repeated label and no default
                    return "switch (" + (R(2) ? Expression(1) : Local() + " mod 7") +
                           ") { case 4: " + Statement(depth - 1) +
                           " break; case 2: " + Statement(depth - 1) +
                           " case 6: " + Statement(depth - 1) +
                           " break; case 2: " + Statement(depth - 1) + " }";
                if (R(2))  // whole labels only: a jump table
                    return "switch (" + Expression(1) + ") { case 2: " + Statement(depth - 1) +
                           " break; case 0: " + Statement(depth - 1) +
                           " case 1: " + Statement(depth - 1) +
                           " default: " + Statement(depth - 1) +
                           " case 3: " + Statement(depth - 1) + " }";
                return "switch (" + Expression(1) + ") { case 1: " + Statement(depth - 1) +
                       " break; case \"a\": " + Statement(depth - 1) +
                       " default: " + Statement(depth - 1) + " }";
            case 11:
                if (R(2)) return ScriptCall(1) + ";";
                return "scr_add(" + Expression(2) + ", " + Expression(1) + ");";
            case 12:
                if (R(5) == 0) return "globalvar " + std::string(Pick({"gv", "u", "v"})) + ";";
                return "with (" + WithTarget() + ") " + Body(depth);
            case 15:
                if (R(3)) return Target() + " " + Pick({"=", "+="}) + " " + Expression(3) + ";";
                {
                    // Headers with any statement in them (a break in the step leaves the
                    // enclosing loop).
                    const std::string k = "k" + std::to_string(loops_++);
                    const std::string init = k + " = 0", step = k + " += 1";
                    const std::string extra[] = {Statement(0), "break;", "continue;"};
                    return "for (" + (R(2) ? init : "{ " + init + "; " + extra[R(3)] + " }") +
                           "; " + k + " < " + std::to_string(R(4)) + "; " +
                           (R(2) ? step : "{ " + step + "; " + extra[R(3)] + " }") + ") " +
                           Body(depth);
                }
            case 16: {
                // a step and test on a local, with limits and steps of every kind; the counter
                // bounds loops whose step never gets there
                const std::string g = "g" + std::to_string(loops_++), v = Local();
                const std::string limit = R(2) ? std::to_string(R(5)) : Expression(0);
                const std::string step = R(2) ? Pick({"1", "0.5", "2"}) : Expression(0);
                const bool down = R(3) == 0;
                const std::string test = down ? Pick(kDown) : Pick(kUp);
                return "{ " + g + " = 0; for (" + v + " = " + (down ? "4" : "0") + "; " + v + test +
                       limit + "; " + v + (down ? " -= " : " += ") + step + ") { " + g +
                       " += 1; if (" + g + " > 6) break; " + Body(depth) + " } }";
            }
            case 17: {
                // a switch ends the body of a counted loop: its break and continue go to the step
                const std::string k = "k" + std::to_string(loops_++);
                ++in_loop_;
                std::string text = "for (" + k + " = " + Pick({"0", "-3", "0.5"}) + "; " + k +
                                   " < " + std::to_string(R(5)) + "; " + k + " += 1) switch (" + k +
                                   " mod " + Pick({"3", "2", "'a'"}) +
                                   ") { case 0: " + Statement(depth - 1) +
                                   " break; case 1: " + Statement(depth - 1) +
                                   " continue; case -1: " + Statement(depth - 1) +
                                   " default: " + Statement(depth - 1) + " }";
                --in_loop_;
                return text;
            }
            case 13:
                return R(6)   ? Statement(depth - 1)
                       : R(2) ? "exit;"
                              : "return " + Expression(2) + ";";
            default:
                return Target() + " " + Pick({"=", "+="}) + " " + Expression(3) + ";";
        }
    }
    static constexpr const char* kUp[] = {" < ", " <= ", " != "};
    static constexpr const char* kDown[] = {" > ", " >= ", " == "};

    std::string Body(int depth) {
        ++in_loop_;
        std::string text = Statement(depth - 1);
        --in_loop_;
        return text;
    }

    std::mt19937 rng_;
    std::vector<int32_t> ids_;
    int loops_ = 0;
    int in_loop_ = 0;
};

constexpr int kInstances = 4;

struct Outcome {
    bool compiled = false;
    bool ok = false;
    RValue result;
    std::string message;
    CVariableList self, globals;
    CVariableList instances[kInstances];
    double positions[kInstances][2] = {};
};

// A world whose code runs either as instructions or, with `reference`, by the reference
// evaluator (script calls included). Each run starts from empty variables. The room holds
// two instances of obj, one of its child kid and one of obj marked destroyed; self is not in
// the room.
struct Side {
    ScriptWorld w;
    bool reference;

    explicit Side(bool use_reference) : reference(use_reference) {
        w.AddScript("scr_add", "return argument0 + argument1;");
        w.AddScript("scr_twice",
                    "var t; t = argument0; if (is_string(t)) return t + t; return t * 2 - "
                    "argument1;");
        w.AddScript("scr_rec",
                    "if (argument0 <= 0) return argument1 + y * 0;\n"
                    "return scr_rec(argument0 - 1, argument1 + argument0);");
        w.AddScript("scr_deep",
                    "argument1 += 1;\n"
                    "if (argument0 <= 0) { with (argument2) { v = argument1; if (argument1 > 2) "
                    "exit; } return argument[1]; }\n"
                    "x = scr_deep(argument0 - 1, argument1, argument2);\n"
                    "argument[0] = x; argument5 = argument0;\n"
                    "return argument5 + argument1 * 10 + argument3;");
        w.AddScript("scr_mix",
                    "var t; t = scr_rec(argument0, argument1); if (argument0 > 2) exit;\n"
                    "return scr_deep(argument0, t, self) + scr_add(t, argument0);");
        w.AddScript("scr_none", "if (argument0 > 1) exit; if (argument0 > 0) return 1;");
        // a run of moves from argument slots and a constant into locals, then constants in
        // comparisons, arithmetic, remainders and steps, on whatever the caller passed
        w.AddScript("scr_args",
                    "var p, q, r, t; p = argument0; q = argument1; r = argument2; t = 2;\n"
                    "if (p < 3) p += q; if (q >= 1) q = p mod 3; t = (p != 0.5) + t * 2;\n"
                    "for (r = r; r < 2; r += 0.5) t += p;\n"
                    "return t * 2 - q;");
        // locals with rows, fresh in every call; argument slots past the two given, read in
        // place, by a computed index and after a write past them
        w.AddScript("scr_loc",
                    "var t, u; t[argument0 mod 3] = argument1;\n"
                    "u = argument[argument0 mod 4] + argument3 + argument2;\n"
                    "if (argument0 <= 0) { argument[6] = u; return t[0] + argument6 + "
                    "argument[7]; }\n"
                    "return scr_loc(argument0 - 1, t[argument0 mod 3] + u) + u;");
        const int obj = w.AddObject("obj");
        const int kid = w.AddObject("kid", obj);
        for (int object : {obj, kid, obj, obj}) w.AddInstance(object);
    }
    std::vector<int32_t> Ids() const {
        std::vector<int32_t> ids;
        for (const auto& inst : w.room.instances) ids.push_back(inst->id);
        return ids;
    }

    Outcome Run(const std::string& source, bool as_zero) {
        w.engine.ResetGlobals();
        w.self.variables.Clear();
        for (size_t i = 0; i < w.room.instances.size(); ++i) {
            CInstance& inst = *w.room.instances[i];
            inst.variables.Clear();
            inst.x = inst.y = 0;
            inst.destroyed = i == 2;
        }
        w.engine.settings.uninitialized_as_zero = as_zero;
        Outcome o;
        CCode code{source, false};
        o.compiled = code.Compile(w.engine);
        if (!o.compiled) {
            o.message = w.engine.errors.pending_message;
            return o;
        }
        o.ok = reference ? reference::Execute(w.engine, &w.self, &w.self, code, o.result)
                         : Execute(w.engine, &w.self, &w.self, code, o.result);
        if (!o.ok) o.message = w.engine.errors.pending_message;
        o.self.Assign(w.self.variables);
        o.globals.Assign(w.engine.globals);
        for (size_t i = 0; i < kInstances; ++i) {
            const CInstance& inst = *w.room.instances[i];
            o.instances[i].Assign(inst.variables);
            o.positions[i][0] = inst.x;
            o.positions[i][1] = inst.y;
        }
        return o;
    }
};

bool SameInstances(const Outcome& m, const Outcome& t) {
    for (int i = 0; i < kInstances; ++i) {
        if (!(m.instances[i] == t.instances[i])) return false;
        for (int k = 0; k < 2; ++k) {
            const double a = m.positions[i][k], b = t.positions[i][k];
            if (a != b && !(std::isnan(a) && std::isnan(b))) return false;
        }
    }
    return true;
}

bool SameValue(const RValue& a, const RValue& b) {
    if (a.IsString() != b.IsString()) return false;
    if (a.IsString()) return a.text.view() == b.text.view();
    return a.real == b.real || (std::isnan(a.real) && std::isnan(b.real));
}

TEST(MachineDifferentialTest, RandomProgramsAgreeWithTheReference) {
    int programs = 2000;
    if (const char* n = std::getenv("TAMBERLO_DIFFERENTIAL_PROGRAMS")) programs = std::atoi(n);
    Side machine(false), reference(true);
    ASSERT_EQ(machine.Ids(), reference.Ids());
    int failures = 0, errors = 0;
    for (int i = 0; i < programs && failures < 5; ++i) {
        ProgramGenerator gen(uint32_t(i) * 2654435761u + 17, machine.Ids());
        const std::string source = gen.Program();
        const bool as_zero = i % 5 == 0;
        const Outcome m = machine.Run(source, as_zero);
        const Outcome t = reference.Run(source, as_zero);
        if (!m.ok) ++errors;  // folding constants can fail at compile time too
        const bool same = m.compiled == t.compiled && m.ok == t.ok && m.message == t.message &&
                          (!m.ok || SameValue(m.result, t.result)) && m.self == t.self &&
                          m.globals == t.globals && SameInstances(m, t);
        if (!same) {
            ++failures;
            ADD_FAILURE() << "program " << i << ":\n"
                          << source << "\nmachine: " << m.ok << " " << m.message
                          << "\nreference: " << t.ok << " " << t.message;
        }
    }
    std::printf("%d programs, %d of them failing\n", programs, errors);
    // The generator must reach the error paths as well as the normal ones.
    if (programs >= 200) {
        EXPECT_GT(errors, programs / 20);
        EXPECT_LT(errors, programs - programs / 20);
    }
}

// The specialised forms on the values their short paths refuse: the general rules, the
// definedness of locals and the messages with their positions are the reference's.
TEST(MachineDifferentialTest, SpecialisedFormsFallBackExactly) {
    const char* const sources[] = {
        // a remainder deciding a switch: negative, beyond 32 bits, not whole, unset, a text
        "var q, r; r = 0; for (q = -5; q < 5; q += 1) switch (q mod 3) { case -2: r += 1; "
        "break; case -1: r += 10; break; case 0: r += 100; break; default: r += 1000 } return r",
        "var q, r; r = ''; q = 3000000001; switch (q mod 4) { case 1: r = 'one'; break; "
        "case 2: r = 'two'; case 0: r += 'zero'; } return r",
        "var q, r; q = -2147483650; switch (q mod 4) { case -2: r = 2; break; case -1: r = 1; "
        "case 0: r = 0; } return r",
        "var q, r; q = 7.5; r = 0; switch (q mod 2) { case 0: r = 1; case 1: r = 2; case 2: "
        "r = 3; default: r = 4 } return r",
        "var q, r; q = 7; r = 0; switch (q mod 2.5) { case 0: r = 1; case 1: r = 2; case 2: "
        "r = 3; default: r = 4 } return r",
        "var q, r; q = 7; r = 0; switch (q mod 0) { case 0: r = 1; case 1: r = 2; case 2: r = 3 }",
        "var q, r; r = 0; switch (q mod 4) { case 0: r = 1; case 1: r = 2; case 2: r = 3 }",
        "var q, r; q = 'a'; switch (q mod 4) { case 0: r = 1; case 1: r = 2; case 2: r = 3 }",
        "var q, d, r; q = 9; d = 4; switch (q mod d) { case 0: r = 1; case 1: r = 2; case 2: "
        "r = 3 } return r",
        // a break or continue to a step whose local became a text, or undefined
        "var i, r; r = 0; for (i = 0; i < 4; i += 1) switch (i) { case 0: r += 1; break; case 1: "
        "i = 'a'; break; case 2: r += 5 }",
        "var i, r; r = 0; for (i = 0; i < 4; i += 1) { if (i == 2) { i = 'x'; continue } r += i }",
        "var i, r; r = 0; for (i = 5; i > 0; i -= 2) { r += i; if (i < 3) continue; r *= 2 } "
        "return r",
        // constant steps of a local: unset, a text, texts joined, the result of the unit
        "var s; s += 1",
        "var s; s = 'a'; s -= 1",
        "var s; s = 'a'; s += 'b'; s += 'c'; return s",
        "var s; s = 1; s -= 0.25; s += 2",
        "var s; s = 0; s -= 0; return 1 / (s - 0 + 1)",
    };
    Side machine(false), reference(true);
    for (const char* source : sources) {
        const Outcome m = machine.Run(source, false), t = reference.Run(source, false);
        EXPECT_TRUE(m.compiled) << source;
        EXPECT_EQ(m.ok, t.ok) << source << "\n" << m.message << "\n" << t.message;
        EXPECT_EQ(m.message, t.message) << source;
        if (m.ok && t.ok) {
            EXPECT_TRUE(SameValue(m.result, t.result)) << source;
        }
        EXPECT_TRUE(m.self == t.self) << source;
    }
}

// The forms that carry a real constant or take a run of moves: each is chosen where it
// belongs, and on operands their short path refuses (texts, unset locals, quotients beyond 32
// bits, a step turned text) gives the reference's result, message and position.
TEST(MachineFormTest, ConstantFormsAreChosenAndFallBackExactly) {
    struct Case {
        const char* source;
        MOp op;
    } cases[] = {
        {"var a; a = 1; return scr_add(a, 2.5)", MOp::kMoveK},
        {"var a; a = 'x'; return scr_add(a, 2.5) + scr_add(1, 'y')", MOp::kMoveK},
        {"return scr_add(2, 3.5) + scr_add(1, 'y') + max(0.5, -1, 4, 'z' == 'z')", MOp::kMoveKK},
        {"var a; a = 'x'; return a + 1", MOp::kAddK},
        {"var a; a = 2; return a + 0.5", MOp::kAddK},
        {"var a; return a + 1", MOp::kAddK},
        {"var a; a = 'x'; return 1 + (a - 2)", MOp::kSubK},
        {"return argument0 - 1", MOp::kSubK},
        {"var a; return a * 2", MOp::kMulK},
        {"var a; a = 3; return a * 2 * 'z'", MOp::kMulK},
        {"var a; a = 3000000001 * 4; return a mod 3", MOp::kModK},
        {"var a; a = -7.5; return a mod 2", MOp::kModK},
        {"var a; a = 'q'; return a mod 3", MOp::kModK},
        {"var a; return a mod 3", MOp::kModK},
        {"var a; a = 'x'; if (a < 2) return 1; return 2", MOp::kJumpLessK},
        {"var a; a = 2; if (a <= 2) return 1; return 2", MOp::kJumpLessEqualK},
        {"var a; if (a == 2) return 1; return 2", MOp::kJumpEqualK},
        {"var a; a = 'x'; while (a != 2) return 1; return 2", MOp::kJumpNotEqualK},
        {"var a; a = 0.5; if (a >= 0.5) return 1; return 2", MOp::kJumpGreaterEqualK},
        {"var a; a = 'x'; if (a > 2) return 1; return 2", MOp::kJumpGreaterK},
        {"var a; a = 'x'; return (a < 2) + 1", MOp::kLessK},
        {"var a; a = 2; return (a <= 2) + 1", MOp::kLessEqualK},
        {"var a; return (a == 2) + 1", MOp::kEqualK},
        {"var a; a = 1; return (a != 2) + 1", MOp::kNotEqualK},
        {"var a; a = 'x'; return (a >= 2) + 1", MOp::kGreaterEqualK},
        {"var a; a = 3; return (a > 2) + 1", MOp::kGreaterK},
        {"var s, t; s = 'a'; t = 'b'; s += t; s += t; return s", MOp::kAddLocal},
        {"var s, t; s = 1; t = 2.5; s += t", MOp::kAddLocal},
        {"var s, t; t = 1; s += t", MOp::kAddLocal},
        {"var s, t; s = 1; s += t", MOp::kAddLocal},
        {"var s, t; s = 'a'; t = 1; s += t", MOp::kAddLocal},
        // steps by a constant, to a constant limit (KK) or any other (K)
        {"var i, n; n = 0; for (i = 0; i < 3; i += 1) n += i; return n", MOp::kForLessKK},
        {"var i, n; n = 0; for (i = 0; i < 3; i += 1) if (i == 1) i = 'a'", MOp::kForLessKK},
        {"var i, n, m; m = 3; n = 0; for (i = 0; i < m; i += 1) { n += i; if (i == 1) m = 'a' } "
         "return n",
         MOp::kForLessK},
        {"var i, n; n = 0; for (i = 0; i <= 2; i += 0.5) n += 1; return n", MOp::kForLessEqualKK},
        {"var i, n; for (i = 0; i <= n; i += 0.5) n = 1", MOp::kForLessEqualK},
        {"var i; for (i = 0; i != 3; i += 1) { }", MOp::kForNotEqualKK},
        {"var i, z; z = 3; for (i = 0; i != z; i += 1) { }", MOp::kForNotEqualK},
        {"var i, n; n = 0; for (i = 4; i == 4; i -= 1) n += 1; return n * 10 + i",
         MOp::kForEqualKK},
        {"var i, n, z; z = 4; n = 0; for (i = 4; i == z; i -= 1) n += 1; return n * 10 + i",
         MOp::kForEqualK},
        {"var i, n; n = 0; for (i = 3; i >= 0; i -= 1) { n += i; if (i == 2) i = 'b' }",
         MOp::kForGreaterEqualKK},
        {"var i, n; n = 0; for (i = 5; i >= 'x'; i -= 2) n += i; return n", MOp::kForGreaterEqualK},
        {"var i, n; n = 0; for (i = 5; i > 0; i -= 2) n += i; return n", MOp::kForGreaterKK},
        {"var i, n, z; z = 0; n = 0; for (i = 5; i > z; i -= 2) n += i; return n",
         MOp::kForGreaterK},
        // runs of argument moves: texts anywhere, the last one's value as the unit's result
        {"var a, b, c; argument1 = 'x'; a = argument0; b = argument1; c = argument2; return "
         "string(a) + b + string(c)",
         MOp::kMoveArgs},
        {"var a, b; argument0 = 'p'; argument1 = 2; a = argument0; b = argument1", MOp::kMoveArgs},
        {"var a, b; argument1 = 'q'; a = argument0; b = argument1", MOp::kMoveArgs},
        {"var a, b, c, d, e; argument4 = 'e'; a = argument0; b = argument1; c = argument2; d = "
         "argument3; e = argument4",
         MOp::kMoveArgs},
        {"var a, b, c, d, e; argument3 = 3; a = argument0; b = argument1; c = argument2; d = "
         "argument3; e = argument4; return d + e",
         MOp::kMoveArgs},
        // a move that writes the result ends a run: the one of a for header does not
        {"var a, b; argument0 = 7; a = argument0; for (b = argument1; b < 0; b += 1) {}",
         MOp::kMoveLocal},
    };
    Side machine(false), reference(true);
    for (const Case& c : cases) {
        CCode code{c.source, false};
        ASSERT_TRUE(code.Compile(machine.w.engine)) << c.source;
        bool chosen = false;
        for (const MIns& m : code.program->code) chosen |= m.op == c.op;
        EXPECT_TRUE(chosen) << c.source;
        const Outcome m = machine.Run(c.source, false), t = reference.Run(c.source, false);
        EXPECT_EQ(m.ok, t.ok) << c.source << "\n" << m.message << "\n" << t.message;
        EXPECT_EQ(m.message, t.message) << c.source;
        if (m.ok && t.ok) {
            EXPECT_TRUE(SameValue(m.result, t.result)) << c.source;
        }
    }
    // neither a text constant nor a remainder by 0 is carried
    for (const char* source : {"var a; a = 'x'; return a + 'y'", "var a; a = 3; return a mod 0"}) {
        CCode code{source, false};
        ASSERT_TRUE(code.Compile(machine.w.engine)) << source;
        for (const MIns& m : code.program->code)
            EXPECT_TRUE(m.op != MOp::kAddK && m.op != MOp::kModK) << source;
    }
}

// Each source, run in a fresh world, succeeds with its real result.
struct RealCase {
    const char* source;
    double expected;
};
void ExpectReals(std::initializer_list<RealCase> cases) {
    for (const RealCase& c : cases) {
        ScriptWorld w;
        const test::RunResult r = w.Run(c.source);
        EXPECT_TRUE(r.ok) << c.source << ": " << r.message;
        EXPECT_EQ(r.result.real, c.expected) << c.source;
    }
}

// A for loop's header statements belong to the enclosing loop: a break or continue there
// leaves (or goes on with) that loop, not the for itself.
TEST(MachineFormTest, ForHeadersPassBreakAndContinueOn) {
    ExpectReals({
        {"r = 0; repeat (3) { for (k = 0; k < 5; break) r += 1; r += 10 } return r", 1},
        {"r = 0; repeat (3) { for (k = 0; k < 5; continue) r += 1; r += 10 } return r", 3},
        {"r = 0; repeat (3) { for ({ k = 0; break }; k < 5; k += 1) r += 1; r += 10 } return r", 0},
        {"r = 0; for (i = 0; i < 3; i += 1) for (k = 0; k < 5; { k += 1; if (k == 2) break }) "
         "r += 1; return r",
         2},
        {"r = 0; for (k = 0; k < 5; break) r += 1; r = 7; return r", 1},
    });
}

// A local defined through an element has the scalar real 0; a switch table sends the values
// it does not hold (not whole, texts, out of range) to the default or past the switch, and
// never tests the labels after the default.
TEST(MachineFormTest, ElementDefinedLocalsAndSwitchTables) {
    ExpectReals({
        {"var q; q[2] = 5; return q + 1", 1},
        {"var q; q[2] = 5; q += 2; return q", 2},
        {"var q, n; q[1] = 1; n = 0; for (q = q; q < 3; q += 1) n += 1; return n * 10 + q", 33},
        {"r = 0; switch (2.5) { case 1: r = 1; break; case 2: r = 2; break; case 3: r = 3; "
         "break; default: r = 9 } return r",
         9},
        {"r = 0; switch ('2') { case 1: case 2: case 3: r = 1; break; default: r = 2 } return r",
         2},
        {"r = 0; switch (7) { case 1: r = 1; case 2: r = 2; case 3: r = 3 } return r", 0},
        {"r = 0; switch (-1) { case 1: r = 1; case 2: r = 2; case 3: r = 3 } return r", 0},
        {"r = 0; switch (2) { case 2: r += 1; break; case 1: r = 5; case 2: r += 10; case 3: } "
         "return r",
         1},
        {"r = 0; switch (3) { case 1: case 2: case 0: r = 1; default: r += 9; break; case 3: r = "
         "3 } return r",
         9},
        {"r = 0; switch (-1) { case -1: r = 4; case 0: r += 1; break; case 1: r = 7 } return r", 5},
    });
}

// A remainder deciding a switch, a break and a continue that go straight to the step.
TEST(MachineFormTest, RemaindersDecideSwitchesInLoops) {
    ExpectReals({
        {"var q, r; r = 0; for (q = -5; q < 5; q += 1) switch (q mod 3) { case -2: r += 1; "
         "break; case -1: r += 10; break; case 0: r += 100; break; default: r += 1000 } return r",
         3322},
        {"var q, r; q = 7.5; switch (q mod 2) { case 1: r = 2; break; default: r = 4 } return r",
         4},
        {"var q, r; q = 7; switch (q mod 2.5) { case 1: r = 1; break; case 2: r = 2; break; "
         "case 3: r = 3 } return r",
         2},
        {"var q, r; q = 3000000001; switch (q mod 4) { case 0: r = 0; break; case 1: r = 1; "
         "break; case 2: r = 2 } return r",
         1},
        {"var i, r; r = 0; for (i = 0; i < 10; i += 1) switch (i mod 4) { case 0: r += 1; break; "
         "case 1: continue; case 2: r -= 2; default: r += 0.5 } return r",
         1},
    });
}

// Script calls run inside the caller's loop: what a callee leaves behind, its argument slots,
// self and other after an exit inside a with, and errors deep in a chain.
TEST(MachineFormTest, ScriptCallsInTheLoop) {
    struct Case {
        const char* source;
        const char* expected;  // the result as text, or the error message
    } cases[] = {
        // a script that writes nothing: a fresh target stays real 0 (even a temporary used
        // before), the result slot and the first operand of a returned value keep the result
        {"a = string(5); b = none(2); return b", "0"},
        {"x = 1 + none(2); return x", "1"},
        {"x = 7; none(2)", "7"},
        {"x = 7; return none(2)", "7"},
        {"x = 7; return none(2) + 1", "8"},
        {"x = 7; return -none(2) * 2", "-14"},
        {"x = 7; return 1 + none(2)", "1"},
        // arguments: the callee's writes and reads stay its own
        {"argument0 = 5; argument3 = 9; a = set(1, 2); return string(a) + ',' + "
         "string(argument0) + ',' + string(argument3) + ',' + string(argument1)",
         "'42,5,9,0'"},
        {"return sum(4, 0)", "10"},
        // exit inside a with in a callee: the caller's self is its own again
        {"x = 1; with_exit(0); x += 1; return x", "2"},
        // errors deep in a chain name every script, the outermost first
        {"return sum(3, 'a')",
         "In script sum:\rIn script sum:\rIn script sum:\rError in code at line 1:\r   if "
         "(argument0 <= 0) return argument1; return argument0 + sum(argument0 - 1, "
         "argument1)\r\rat position 58: Wrong type of arguments to +."},
        {"return sum(2000, 0)", "Script calls nested too deeply."},
        // argument slots past the given ones read real 0 whatever the caller's temporaries
        // there held before: in place, by a computed index, and for code run by the callee
        {"x = max(7, 8, 9, 10); return peek(1)", "0"},
        // scripts with locals: fresh ones in every call, errors and the depth limit as above
        {"return fact(5)", "120"},
        {"return fresh(2)",
         "In script fresh:\rIn script fresh:\rIn script fresh:\rError in code at line 1:\r   var "
         "v; "
         "if (argument0 > 0) { v = 5; return fresh(argument0 - 1); } return v;\r\rat position "
         "74: Unknown variable v"},
        {"return lsum(2, 'a')",
         "In script lsum:\rIn script lsum:\rError in code at line 1:\r   var t; t = argument0; if "
         "(t <= 0) return argument1; return t + lsum(t - 1, argument1)\r\rat position 64: Wrong "
         "type of arguments to +."},
        {"return lsum(2000, 0)", "Script calls nested too deeply."},
        // a local a call before left real 5 or a text in is unset again, and its scalar
        // reads 0 when an element write defines it
        {"a = keep(5, 1); return keep(0, 0)", "2"},
        {"a = keep('ab', 1); return keep(0, 0)", "2"},
        // texts made, passed and returned deep in a chain; the calls after it read reals
        {"return cat('ab', 3) + cat('c', 1)", "'abababc'"},
        {"a = cat('ab', 3); b = sum(3, 1); return string(b) + a", "'7ababab'"},
        {"a = keep(cat('x', 2), 1); return keep(0, 0) + lsum(2, 1)", "6"},
        // a script without return ends with its last statement's value, however many
        // assignments of arguments and constants come one after another before it
        {"return moves(3, 'x')", "'x'"},
        {"x = 5; moves(3, 4)", "4"},
        {"return moves2('p', 'q')", "'q'"},
        {"return moves2('p', 'q') + moves(1, 'r')", "'qr'"},
        // a callee without a with calling one that leaves by exit inside its with
        {"x = 1; y = via(); x += 1; return string(x) + string(y)", "'251'"},
        {"x = 1; via2(); return x", "9"},
        // chains deep enough to take several chunks of registers and locals, twice
        {"return sum(500, 0) + sum(400, 0)", "205450"},
        {"return deep(400) + deep(300)", "125350"},
    };
    ScriptWorld w;
    w.AddScript("none", "if (argument0 > 1) exit; return 1;");
    w.AddScript("set",
                "argument0 = 4; argument[2] = 1; return argument0 * 10 + argument1 + argument3;");
    w.AddScript("sum",
                "if (argument0 <= 0) return argument1; return argument0 + sum(argument0 - 1, "
                "argument1)");
    w.AddScript("with_exit", "with (obj) { x = 50; exit; }");
    w.AddScript("peek",
                "return argument1 + argument[argument0 + 1] * 10 + "
                "execute_string('return argument2 + argument[3]') * 100");
    w.AddScript("fact",
                "var r, a; a[argument0] = argument0; if (argument0 <= 1) return 1; r = "
                "fact(argument0 - 1); return r * a[argument0];");
    w.AddScript("fresh",
                "var v; if (argument0 > 0) { v = 5; return fresh(argument0 - 1); } return v;");
    w.AddScript("lsum",
                "var t; t = argument0; if (t <= 0) return argument1; return t + lsum(t - 1, "
                "argument1)");
    w.AddScript("keep",
                "var v; if (argument1 == 1) { v = argument0; return 1; } v[1] = 2; return v + "
                "v[1];");
    w.AddScript("cat",
                "var t; t = argument0; if (argument1 <= 0) return ''; return t + cat(t, "
                "argument1 - 1);");
    w.AddScript("moves", "var a, b; a = argument0; b = argument1;");
    w.AddScript("moves2", "var a, b; a = argument0; b = 2; a = argument1");
    w.AddScript("via", "return with_exit(0) + 1");
    w.AddScript("via2", "with_exit(0); x = 9;");
    w.AddScript("deep",
                "var a, b, c, d; a = argument0; if (a <= 0) return 0; b = deep(a - 1); return a "
                "+ b");
    const int obj = w.AddObject("obj");
    w.AddInstance(obj);
    for (const Case& c : cases) {
        const test::RunResult r = w.Run(c.source);
        std::string got;
        if (!r.ok) {
            got = r.message;
            if (got.ends_with("Script calls nested too deeply."))
                got = "Script calls nested too deeply.";
        } else if (r.result.IsString()) {
            got = "'" + r.result.text.str() + "'";
        } else {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%g", r.result.real);
            got = buf;
        }
        EXPECT_EQ(got, c.expected) << c.source;
    }
    // the depth limit leaves every slot and counter as it was
    EXPECT_EQ(w.engine.call_depth, 0);
    EXPECT_TRUE(w.Run("return sum(3, 1)").ok);
}

// Expressions nested hundreds deep need more temporaries than one frame of the value stack
// holds; they run all the same, and so do very long chains of texts.
TEST(MachineFormTest, DeepAndLongExpressions) {
    ScriptWorld w;
    // Each level holds seven temporaries while its last argument runs: 200 levels pass a
    // frame. The sanitizers' larger stack frames stop the parser sooner; there 40 levels run.
    test::RunResult r;
    for (int levels : {200, 40}) {
        std::string deep = "1";
        for (int i = 0; i < levels; ++i) deep = "max(a, a, a, a, a, a, " + deep + " + 1)";
        r = w.Run("var a; a = 2; x = " + deep + "; return x");
        if (!r.ok && r.text == "Code nested too deeply.") continue;
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.result.real, levels + 1);
        break;
    }
    EXPECT_TRUE(r.ok) << r.message;
    std::string chain = "s";
    for (int i = 0; i < 20000; ++i) chain += " + s";
    r = w.Run("s = 'ab'; return string_length(" + chain + ")");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.result.real, 40002);
}

}  // namespace
}  // namespace tb
