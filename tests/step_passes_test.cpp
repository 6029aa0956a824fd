// The step's walks over every instance, which share work between them where the order of
// effects allows: what is drawn in which order after destruction and depth changes anywhere in
// the step, and positions remembered to the bit.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "harness.h"
#include "headless_trace.h"
#include "resources/game.h"
#include "resources/object.h"
#include "resources/room.h"
#include "room_draw_harness.h"
#include "runner/runner.h"
#include "world/events.h"
#include "world/world.h"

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

// Steps of a room drawn on a headless device, the events compiled in place.
struct StepDrawing : test::RoomDrawTest {
    std::vector<std::string> trace;

    void SetUp() override {
        RoomDrawTest::SetUp();
        engine.host.debug_message = [this](std::string_view t) { trace.emplace_back(t); };
    }
    void On(int object, int kind, int number, const std::string& code) {
        CEvent* e = game.objects.Get(object)->GetOrCreateEvent(kind, number);
        e->AddCodeAction(code);
        ASSERT_TRUE(CompileAction(engine, e->actions.back()));
    }
};

// Each Draw event names its instance; the last one drawn prints the drawing's order.
TEST_F(StepDrawing, OrderFollowsDepthsChangedAnywhereInTheStep) {
    const int p = AddObject(), q = AddObject(), r = AddObject(), log = AddObject();
    On(log, ev_step, ev_step_begin, "global.step += 1; global.order = '';");
    On(log, ev_draw, 0, "show_debug_message(global.order);");
    for (auto [obj, name] : {std::pair{p, "P"}, {q, "Q"}, {r, "R"}})
        On(obj, ev_draw, 0, std::string("global.order += '") + name + "';");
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
    engine.settings.uninitialized_as_zero = true;  // global.step starts at 0
    Place(p, 0, 0, 10);
    Place(q, 0, 0, 5);
    Place(r, 0, 0, 0);
    Place(log, 0, 0, -1000);
    BuildEventLists(game, world->events);
    for (int i = 0; i < 5; ++i) Step(*world);
    EXPECT_EQ(trace, (Trace{"PQR", "RP", "RP", "PR", "redraw RP", "RP"}));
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
    EXPECT_EQ(test::HeadlessTrace(g, 3), (Trace{"0 0", "1 1", "0 0"}));
}

}  // namespace
}  // namespace tb
