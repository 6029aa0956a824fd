// Built-ins with a fast form, called from compiled code, give what their general handler gives
// through the reference evaluator: results, shown messages and pending errors alike, for every
// kind of operand the fast call reads in place and for the ones it copies out first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "script/code.h"
#include "script/engine.h"
#include "script/interpreter.h"
#include "script/program.h"
#include "script/registry.h"
#include "script_harness.h"
#include "script_reference.h"

namespace tb {
namespace {

// One structure of each kind, number 0, with a few entries of both kinds.
constexpr const char* kSetup =
    "s = ds_stack_create(); ds_stack_push(s, 1); ds_stack_push(s, 'k');"
    "q = ds_queue_create(); ds_queue_enqueue(q, 1); ds_queue_enqueue(q, 'k');"
    "ds_queue_enqueue(q, 2.5);"
    "l = ds_list_create(); ds_list_add(l, 1); ds_list_add(l, 'k'); ds_list_add(l, 2.5);"
    "m = ds_map_create(); ds_map_add(m, 1, 'one'); ds_map_add(m, 'k', 2); ds_map_add(m, 2.5, 3);"
    "p = ds_priority_create(); ds_priority_add(p, 'k', 1); ds_priority_add(p, 1, 2);"
    "g = ds_grid_create(3, 3); ds_grid_set(g, 1, 1, 'k'); ds_grid_set(g, 2, 0, 7);";

struct Outcome {
    bool compiled = false;
    bool ok = false;
    bool fast = false;  // the compiled code calls a fast form
    RValue result;
    std::string message;
    std::vector<std::string> shown;
};

// A world whose code runs as instructions or, with `reference`, by the reference evaluator
// (which calls every built-in through its general handler).
struct Side {
    test::ScriptWorld w;
    bool reference;
    std::vector<std::string> shown;

    explicit Side(bool use_reference, const std::vector<std::string>& functions)
        : reference(use_reference) {
        w.engine.host.show_error = [this](std::string_view t, bool) {
            shown.push_back(std::string(t));
            return ErrorChoice::kIgnore;
        };
        w.AddScript("same", "return argument0;");
        // each function called with its arguments from argument slots
        for (const std::string& f : functions) {
            const int argc = w.engine.functions.At(w.engine.functions.Find(f)).argc;
            std::string call = "return " + f + "(";
            for (int i = 0; i < argc; ++i)
                call += (i ? ", argument" : "argument") + std::to_string(i);
            w.AddScript("via_" + f, call + ");");
        }
        EXPECT_TRUE(w.Run(kSetup).ok);
    }

    Outcome Run(const std::string& source, bool as_zero) {
        shown.clear();
        w.engine.settings.uninitialized_as_zero = as_zero;
        Outcome o;
        CCode code{source, false};
        o.compiled = code.Compile(w.engine);
        if (!o.compiled) {
            o.message = w.engine.errors.pending_message;
            return o;
        }
        for (const MIns& m : code.program->code)
            o.fast |= m.op == MOp::kCallFast || m.op == MOp::kCallFastMore;
        o.ok = reference ? reference::Execute(w.engine, &w.self, &w.self, code, o.result)
                         : Execute(w.engine, &w.self, &w.self, code, o.result);
        if (!o.ok) o.message = w.engine.errors.pending_message;
        o.shown = shown;
        return o;
    }
};

bool SameValue(const RValue& a, const RValue& b) {
    if (a.IsString() != b.IsString()) return false;
    if (a.IsString()) return a.text.view() == b.text.view();
    return a.real == b.real || (std::isnan(a.real) && std::isnan(b.real));
}

std::vector<std::string> FastFunctions() {
    test::ScriptWorld w;
    std::vector<std::string> names;
    for (int i = 0; i < w.engine.functions.Count(); ++i)
        if (w.engine.functions.At(i).fast) names.push_back(w.engine.functions.At(i).name);
    return names;
}

// The call of f with the arguments as the source texts `v`, in one of several shapes: constants,
// locals and argument slots read in place, a temporary among them (leaves before it copied out
// first), and unset locals (one, or all with a temporary last: the first must fail first).
std::string Source(const std::string& f, const std::vector<std::string>& v, int shape, int t) {
    const size_t n = v.size();
    auto list = [&](auto arg) {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += (i ? ", " : "") + arg(i);
        return s;
    };
    auto local = [](size_t i) { return "l" + std::to_string(i); };
    const std::string locals = "var l0, l1, l2, l3;\n";
    std::string assigned;
    for (size_t i = 0; i < n; ++i) assigned += local(i) + " = " + v[i] + ";\n";
    switch (shape) {
        case 0:
            return "return " + f + "(" + list([&](size_t i) { return v[i]; }) + ");";
        case 1:
            return locals + assigned + "return " + f + "(" + list(local) + ");";
        case 2:
            return "return via_" + f + "(" + list([&](size_t i) { return v[i]; }) + ");";
        case 3:  // a temporary last: the locals before it are copied out in order
            return locals + assigned + "return " + f + "(" +
                   list([&](size_t i) { return i + 1 == n ? "same(" + v[i] + ")" : local(i); }) +
                   ");";
        case 4: {  // one local left unset
            std::string s = locals;
            for (size_t i = 0; i < n; ++i)
                if (i != size_t(t) % n) s += local(i) + " = " + v[i] + ";\n";
            return s + "return " + f + "(" + list(local) + ");";
        }
        default:  // all unset, a temporary last
            return locals + "return " + f + "(" + list([&](size_t i) {
                       return i + 1 == n ? "same(" + local(i) + ")" : local(i);
                   }) +
                   ");";
    }
}

TEST(BuiltinFormsTest, FastFormsAgreeWithTheGeneralHandlers) {
    const std::vector<std::string> functions = FastFunctions();
    for (const char* name :
         {"ds_map_find_value", "ds_map_add", "ds_map_exists", "ds_list_add", "ds_list_find_value",
          "ds_stack_push", "ds_queue_dequeue", "ds_grid_get", "ds_grid_set", "ds_map_size"})
        EXPECT_NE(std::find(functions.begin(), functions.end(), name), functions.end()) << name;
    Side machine(false, functions), reference(true, functions);
    // a live number, none, a text (0), one rounded to 0, a negative one
    const char* kIds[] = {"0", "1", "'0'", "0.4", "-1"};
    const char* kValues[] = {"1", "'k'", "2.5", "99", "-1", "0", "1.5"};
    int failures = 0;
    for (const std::string& f : functions) {
        const int argc = machine.w.engine.functions.At(machine.w.engine.functions.Find(f)).argc;
        const bool ds = f.starts_with("ds_");
        for (int t = 0; t < 10 && failures < 10; ++t) {
            std::vector<std::string> v;
            for (int i = 0; i < argc; ++i)
                v.push_back(i == 0 && ds ? kIds[t % 5] : kValues[(t * (i + 2) + i) % 7]);
            for (int shape = 0; shape < 6; ++shape) {
                const std::string source = Source(f, v, shape, t);
                const bool as_zero = shape >= 4 && t % 2 == 1;
                const Outcome m = machine.Run(source, as_zero);
                const Outcome r = reference.Run(source, as_zero);
                EXPECT_TRUE(m.fast || shape == 2) << source;  // shape 2 calls in the script
                const bool same = m.compiled == r.compiled && m.ok == r.ok &&
                                  m.message == r.message && SameValue(m.result, r.result) &&
                                  m.shown == r.shown;
                if (!same) {
                    ++failures;
                    ADD_FAILURE() << source << "\nmachine: " << m.ok << " " << m.message << " "
                                  << m.shown.size() << "\nreference: " << r.ok << " " << r.message
                                  << " " << r.shown.size();
                }
            }
        }
    }
    // What the calls left in the structures.
    for (const char* kind : {"stack", "queue", "list", "map", "priority", "grid"}) {
        const std::string source = std::string("return ds_") + kind + "_write(0);";
        EXPECT_TRUE(
            SameValue(machine.Run(source, false).result, reference.Run(source, false).result))
            << kind;
    }
}

// The order of the failures and the values the fast calls see, spelt out.
TEST(BuiltinFormsTest, OperandsInPlaceFailInTheirOrder) {
    test::ScriptWorld w;
    w.AddScript("same", "return argument0;");
    ASSERT_TRUE(w.Run(kSetup).ok);
    struct Case {
        const char* source;
        const char* error;  // empty: no error
        double result;
    };
    const Case cases[] = {
        {"var a, b; return ds_map_find_value(a, same(b))", "Unknown variable a", 0},
        {"var a, b; return ds_map_find_value(same(a), b)", "Unknown variable a", 0},
        {"var a, b; a = 0; return ds_map_find_value(a, b)", "Unknown variable b", 0},
        {"var a, b, c; a = 0; b = 1; return ds_map_add(a, b, c)", "Unknown variable c", 0},
        {"var a, b, c; a = 0; c = 1; return ds_grid_set(a, b, c, 5)", "Unknown variable b", 0},
        {"var a, b; a = 0; b = 'k'; return ds_map_find_value(a, b)", "", 2},
        {"var a; a = 0; return ds_grid_get(a, 2, same(0)) + ds_list_find_value(a, 0)", "", 8},
        {"return ds_map_exists(0, 2.5) * 10 + ds_map_exists(0, 2)", "", 10},
    };
    for (const Case& c : cases) {
        const test::RunResult r = w.Run(c.source);
        EXPECT_EQ(r.ok, c.error[0] == 0) << c.source;
        if (c.error[0] != 0) {
            EXPECT_EQ(r.text, c.error) << c.source;
        } else {
            EXPECT_TRUE(test::IsReal(r.result, c.result)) << c.source;
        }
    }
}

}  // namespace
}  // namespace tb
