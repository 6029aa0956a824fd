// The end of the step leaves out the removal walk while nothing was destroyed and no depth
// written since the last animation walk, and the alarm walk skips the destroyed check while no
// instance can be destroyed: both must notice an instance destroyed, deactivated, changed or
// given a new depth in any event of any step, after steps that settled the room.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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

struct StepRoom {
    Runner runner;
    Game& game = runner.game;
    ScriptEngine& engine = runner.engine;
    World* world = &runner.world;
    CRoom* room = nullptr;

    StepRoom() {
        game.last_instance_id = 100000;
        engine.game = &game;
    }
    int Add(const char* name) { return game.objects.Add(std::make_unique<CObject>(), name); }
    void On(int object, int kind, int number, const std::string& code) {
        game.objects.Get(object)->GetOrCreateEvent(kind, number)->AddCodeAction(code);
    }
    // Compiles, and makes the room (drawn on the headless device: draw events run).
    bool Start() {
        if (!CompileAllObjects(engine, game)) return false;
        BuildEventLists(game, world->events);
        world->rooms.push_back(std::make_unique<CRoom>());
        world->room = 0;
        room = world->Room();
        room->Width = 100;
        room->Height = 100;
        engine.room = room;
        DeviceOptions o;
        o.headless = true;
        if (!InitDevice(runner.graphics, o, 100, 100)) return false;
        return test::RunCode(engine, "global.log = ''; global.n = 0;").ok;
    }
    CInstance& Make(int object, double x = 10) {
        CInstance& inst = CreateInstance(*room, game, object, x, 10);
        Dispatch(*world, &inst, &inst, ev_create, 0);
        return inst;
    }
    std::string Ids() const {
        std::string out;
        for (const auto& inst : room->instances) out += std::to_string(inst->id - 100000) + " ";
        return out;
    }
    std::string Log() {
        return std::string(test::RunExpression(engine, "global.log").result.text.view());
    }
};

TEST(StepRemoval, AnInstanceChangedInAnyEventOfASettledRoomIsSeenAtTheRightRemoval) {
    struct Event {
        const char* name;
        int kind, number;
        double x;        // where the actor stands (outside the room for the outside event)
        int seen_after;  // the step after which the removal or the sort shows the change
    };
    const Event events[] = {
        {"begin step", ev_step, ev_step_begin, 10, 3},
        {"alarm", ev_alarm, 0, 10, 3},
        {"step", ev_step, ev_step_normal, 10, 3},
        {"outside room", ev_other, ev_outside, -50, 3},
        {"end step", ev_step, ev_step_end, 10, 3},
        // After the step's removal and sort: the next step's removal has to see it.
        {"draw", ev_draw, 0, 10, 4},
        {"animation end", ev_other, ev_animation_end, 10, 4},
    };
    struct Change {
        const char* code;
        const char* ids;  // the actor is 2, and keeps its id when changed
    };
    const Change changes[] = {
        {"instance_destroy();", "1 3 4 "},
        {"depth = 5;", "2 1 3 4 "},
        {"instance_deactivate_object(self);", "1 3 4 "},
        {"instance_change(obj_plain, false);", "1 3 4 2 "},
        {"with (obj_plain) if (id == 100003) instance_destroy();", "1 2 4 "},
    };
    for (const Event& e : events) {
        for (const Change& c : changes) {
            SCOPED_TRACE(std::string(e.name) + ": " + c.code);
            StepRoom s;
            const int clock = s.Add("obj_clock");
            const int actor = s.Add("obj_actor");
            s.Add("obj_plain");
            s.On(clock, ev_step, ev_step_begin, "global.n += 1;");
            // The alarm fires at the third step, the other events act at it.
            s.On(actor, ev_create, 0, "alarm[0] = 3;");
            const std::string when = e.kind == ev_alarm ? "" : "if (global.n == 3) ";
            s.On(actor, e.kind, e.number, when + c.code);
            ASSERT_TRUE(s.Start());
            s.Make(clock);
            s.Make(actor, e.x);
            s.Make(2);
            s.Make(2);
            for (int step = 1; step <= 4; ++step) {
                Step(*s.world);
                if (step == 2) {
                    EXPECT_EQ(s.Ids(), "1 2 3 4 ");
                }
                if (step == e.seen_after) {
                    EXPECT_EQ(s.Ids(), c.ids) << "after step " << step;
                }
            }
            EXPECT_EQ(s.Ids(), c.ids);
        }
    }
}

TEST(StepRemoval, AnAlarmOfAnInstanceDestroyedInTheSameStepDoesNotRing) {
    struct Case {
        const char* name;
        int killer_kind, killer_number;
        const char* log;
    };
    // The victim's alarm rings at step 3; the killer destroys it at step 3 in its begin step,
    // or in its own alarm of the same walk just before the victim's turn. A victim destroyed
    // at step 2 never rings.
    const Case cases[] = {
        {"begin step", ev_step, ev_step_begin, "k "},
        {"same alarm walk", ev_alarm, 0, "k "},
        {"a step earlier, end step", ev_step, ev_step_end, "k "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepRoom s;
        const int clock = s.Add("obj_clock");
        const int mortal = s.Add("obj_mortal");
        s.On(clock, ev_step, ev_step_begin, "global.n += 1;");
        s.On(mortal, ev_alarm, 0, "global.log += string(tag);");
        const std::string step = c.killer_kind == ev_step && c.killer_number == ev_step_end
                                     ? "if (global.n == 2 && tag == 'k') "
                                     : "if (global.n == 3 && tag == 'k') ";
        s.On(
            mortal, c.killer_kind, c.killer_number,
            step + "{ global.log += 'k '; with (obj_mortal) if (tag == 'v') instance_destroy(); }");
        ASSERT_TRUE(s.Start());
        s.Make(clock);
        CInstance& killer = s.Make(mortal);
        CInstance& victim = s.Make(mortal);
        ASSERT_TRUE(test::RunCode(s.engine, "tag = 'k'; alarm[0] = 3;", &killer).ok);
        ASSERT_TRUE(test::RunCode(s.engine, "tag = 'v'; alarm[0] = 3;", &victim).ok);
        for (int n = 0; n < 4; ++n) Step(*s.world);
        // The killer's own alarm also rings at step 3 (after its begin step, before the
        // victim's turn), except in the case where that alarm is the killing one.
        const std::string expected = c.killer_kind == ev_alarm ? "kk " : std::string(c.log) + "k";
        EXPECT_EQ(s.Log(), expected);
        EXPECT_EQ(s.Ids(), "1 2 ");
    }
}

}  // namespace
}  // namespace tb
