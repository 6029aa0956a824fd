// The step's walks over every instance, which share work between them where the order of
// effects allows: what is drawn in which order after destruction and depth changes anywhere in
// the step, and positions remembered to the bit.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "harness.h"
#include "resources/object.h"
#include "resources/room.h"
#include "runner/game.h"
#include "runner/runner.h"

namespace tb {
namespace {

using Trace = std::vector<std::string>;

CObject& AddObject(Game& g, const std::string& name, int32_t depth) {
    g.objects.Add(std::make_unique<CObject>(), name);
    CObject& obj = *g.objects.Get(g.objects.Count() - 1);
    obj.Depth = depth;
    return obj;
}

void On(CObject& obj, int kind, int number, const std::string& code) {
    obj.GetOrCreateEvent(kind, number)->AddCodeAction(code);
}

void Place(Game& g, int object) {
    auto inst = std::make_unique<CInstance>();
    inst->id = ++g.last_instance_id;
    inst->object_index = object;
    g.rooms.Get(0)->instances.push_back(std::move(inst));
}

// The show_debug_message texts of a headless run of `steps` steps.
Trace RunSteps(const Game& g, int64_t steps) {
    test::ScratchDir dir;
    test::WriteBytes(dir.path / "g.bin", pack::WriteGameFile(g));
    Trace trace;
    RunnerOptions options;
    options.headless = true;
    options.steps = steps;
    options.game_path = (dir.path / "g.bin").string();
    RunnerHost host;
    host.fail = [&](std::string_view t) { trace.push_back("fail: " + std::string(t)); };
    host.script.debug_message = [&](std::string_view t) { trace.emplace_back(t); };
    host.script.show_error = [&](std::string_view t, bool) {
        trace.push_back("error: " + std::string(t));
        return ErrorChoice::kIgnore;
    };
    Runner runner(options, host, {});
    runner.StartRunner();
    runner.Shutdown();
    return trace;
}

// Each Draw event names its instance; a line per drawing (the room is drawn once when it is
// entered, then in every step) collects the drawing order.
TEST(StepPasses, DrawingOrderFollowsDepthsChangedAnywhereInTheStep) {
    Game g = test::MinimalGame();
    g.last_instance_id = 100000;
    // P, Q, R start at depths 10, 5, 0: drawn P Q R.
    CObject& p = AddObject(g, "P", 10);
    CObject& q = AddObject(g, "Q", 5);
    CObject& r = AddObject(g, "R", 0);
    CObject& log = AddObject(g, "L", -1000);  // drawn last: ends the step's line
    const std::string step = "global.step += 1;";
    On(log, ev_create, 0, "global.step = 0; global.order = '';");
    On(log, ev_step, ev_step_begin, step + " global.order = '';");
    On(log, ev_draw, 0, "show_debug_message(global.order);");
    for (auto [obj, name] : {std::pair{&p, "P"}, {&q, "Q"}, {&r, "R"}})
        On(*obj, ev_draw, 0, std::string("global.order += '") + name + "';");
    // Step 2, End step: Q goes deepest of all and is destroyed; R goes behind P. The removal
    // leaves P (10) before R (20), which the drawing must put right.
    On(q, ev_step, ev_step_end, "if (global.step == 2) { depth = 30; instance_destroy(); }");
    On(r, ev_step, ev_step_end, "if (global.step == 2) depth = 20;");
    // Step 3, a Draw event: P goes behind R; seen from the next drawing on.
    On(p, ev_draw, 0, "if (global.step == 3) depth = 40;");
    // Step 5, Step event: R goes behind P again and the script draws the room at once.
    On(r, ev_step, ev_step_normal,
       "if (global.step == 5) { depth = 50; global.order = 'redraw '; screen_redraw(); "
       "global.order = ''; }");
    for (int o = 0; o < 4; ++o) Place(g, o);
    EXPECT_EQ(RunSteps(g, 5), (Trace{"PQR", "PQR", "RP", "RP", "PR", "redraw RP", "RP"}));
}

TEST(StepPasses, PreviousPositionKeepsTheSignOfZero) {
    Game g = test::MinimalGame();
    g.last_instance_id = 100000;
    CObject& a = AddObject(g, "A", 0);
    On(a, ev_create, 0, "global.n = 0;");
    // At the start of step 2 x is -0 and xprevious +0: equal as numbers, not as values.
    // arctan2(0, v) tells them apart (pi for -0).
    On(a, ev_step, ev_step_begin,
       "show_debug_message(string(arctan2(0, xprevious) > 1) + ' ' + string(arctan2(0, x) > 1));");
    On(a, ev_step, ev_step_normal,
       "global.n += 1; if (global.n == 1) { x = -5; x *= 0; } else { x = 1; x = 0; }");
    Place(g, 0);
    EXPECT_EQ(RunSteps(g, 3), (Trace{"0 0", "1 1", "0 0"}));
}

}  // namespace
}  // namespace tb
