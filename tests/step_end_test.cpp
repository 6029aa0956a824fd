// The end of the step: destroyed instances leave, the drawing order is restored, the
// backgrounds move and then every instance's animation advances, each animation end event
// seeing the instances before it advanced and those after it not yet, in drawing order.
// Whether or not anything draws in between, the events see the same world.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "resources/object.h"
#include "resources/room.h"
#include "runner/compile_stages.h"
#include "graphics/graphics.h"
#include "runner/runner.h"
#include "script_harness.h"
#include "world/events.h"
#include "world/instance_ops.h"
#include "world/world.h"

namespace tb {
namespace {

// Instances in making order (ids 100001 ...): a, doomed (destroyed at the end step), watch_ac,
// c, watch_cf, f. Without sprites every instance reaches its animation's end at every step;
// the watchers log the image indices of the instances they watch and the first background's
// place when theirs does.
struct Case {
    const char* name;
    double c_depth;  // the others lie at depth 0
    bool automatic_draw;
    const char* log;  // after one step
};

std::string RunCase(const Case& c, bool draw_hook) {
    Runner runner;
    Game& game = runner.game;
    game.last_instance_id = 100000;
    ScriptEngine& engine = runner.engine;
    engine.game = &game;
    auto add = [&](const char* name) {
        return game.objects.Add(std::make_unique<CObject>(), name);
    };
    auto on = [&](int object, int kind, int number, const std::string& code) {
        game.objects.Get(object)->GetOrCreateEvent(kind, number)->AddCodeAction(code);
    };
    auto watch = [](const char* name, int first, int second) {
        const auto index = [](int id) {
            return "with (" + std::to_string(id) + ") global.log += string(image_index) + ',';";
        };
        return std::string("global.log += '") + name + ":';" + index(first) + index(second) +
               "global.log += string(background_x[0]) + ' ';";
    };
    const int plain = add("plain");
    const int doomed = add("doomed");
    on(doomed, ev_step, ev_step_end, "instance_destroy();");
    on(doomed, ev_other, ev_animation_end, "global.log += 'doomed ';");
    const int watch_ac = add("watch_ac");
    on(watch_ac, ev_other, ev_animation_end, watch("b", 100001, 100004));
    const int watch_cf = add("watch_cf");
    on(watch_cf, ev_other, ev_animation_end, watch("e", 100004, 100006));
    if (!CompileAllObjects(engine, game)) return "compile failed";

    World& world = runner.world;
    BuildEventLists(game, world.events);
    world.rooms.push_back(std::make_unique<CRoom>());
    world.room = 0;
    CRoom& room = *world.Room();
    engine.room = &room;
    room.backgrounds[0].HSpeed = 1;
    world.automatic_draw = c.automatic_draw;
    if (draw_hook) {
        // The room is really drawn, on the headless device.
        DeviceOptions o;
        o.headless = true;
        if (!InitDevice(runner.graphics, o, 64, 48)) return "no device";
    }
    if (!test::RunCode(engine, "global.log = '';").ok) return "no log";
    const struct {
        int object;
        double image_speed;
    } made[] = {{plain, 0.25}, {doomed, 1},   {watch_ac, 1},
                {plain, 0.5},  {watch_cf, 1}, {plain, 0.75}};
    for (const auto& m : made)
        CreateInstance(room, game, m.object, 0, 0).image_speed = m.image_speed;
    room.instances[3]->depth = c.c_depth;

    Step(world);
    std::string out = std::string(test::RunExpression(engine, "global.log").result.text.view());
    for (const auto& inst : room.instances) out += "|" + std::to_string(inst->image_index);
    return out;
}

TEST(StepEnd, AnimationEndEventsSeeTheAnimationUpToThemInDrawingOrder) {
    const Case cases[] = {
        {"in order", 0, true,
         "b:0.25,0,1 e:0.50,0,1 |0.250000|1.000000|0.500000|1.000000|0.750000"},
        // The depth sort puts c first: both watchers see it advanced.
        {"c deeper", 10, true,
         "b:0.25,0.50,1 e:0.50,0,1 |0.500000|0.250000|1.000000|1.000000|0.750000"},
        // Without automatic drawing nothing sorts: c stays after b.
        {"c deeper, no drawing", 10, false,
         "b:0.25,0,1 e:0.50,0,1 |0.250000|1.000000|0.500000|1.000000|0.750000"},
        // The sort puts a shallower c last: e comes before both c and f.
        {"c shallower", -10, true,
         "b:0.25,0,1 e:0,0,1 |0.250000|1.000000|1.000000|0.750000|0.500000"},
    };
    for (const Case& c : cases) {
        for (bool hook : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (hook ? ", drawn" : ", not drawn"));
            EXPECT_EQ(RunCase(c, hook), c.log);
        }
    }
}

}  // namespace
}  // namespace tb
