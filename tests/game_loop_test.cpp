// The running game: start order, room changes and persistence, the step's event order, the
// loop's timing on the virtual clock, and the room-change functions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "harness.h"
#include "recording_platform.h"
#include "resources/game.h"
#include "resources/object.h"
#include "resources/room.h"
#include "runner/runner.h"
#include "script_harness.h"
#include "world/input_system.h"
#include "world/world.h"

namespace tb {
namespace {

// --- building games

CObject& AddObject(Game& g, const std::string& name) {
    g.objects.Add(std::make_unique<CObject>(), name);
    // The new object is last in the list, so its index, Count() - 1, is the object_index that
    // Place takes.
    return *g.objects.Get(g.objects.Count() - 1);
}

void On(CObject& obj, int kind, int number, const std::string& code) {
    // Creates the event on first use and appends to it otherwise. Calling this twice on one event
    // gives two actions that run in order.
    obj.GetOrCreateEvent(kind, number)->AddCodeAction(code);
}

// show_debug_message of a text expression.
std::string Say(const std::string& expr) {
    return "show_debug_message(" + expr + ");";
}

CRoom& AddRoom(Game& g, const std::string& name) {
    g.rooms.Add(std::make_unique<CRoom>(), name);
    // The room is also added to the end of room_order, so rooms are visited in the order they are
    // added unless a test sets room_order itself.
    g.room_order.push_back(g.rooms.Count() - 1);
    return *g.rooms.Get(g.rooms.Count() - 1);
}

CInstance& Place(Game& g, CRoom& room, int object, double x, double y, const std::string& code = "",
                 int32_t id = 0) {
    auto inst = std::make_unique<CInstance>();
    // An id of 0 means take the next free id. An explicit id above last_instance_id raises the
    // counter, so later automatic ids never repeat it.
    inst->id = id ? id : ++g.last_instance_id;
    if (inst->id > g.last_instance_id) g.last_instance_id = inst->id;
    inst->object_index = object;
    inst->x = inst->xstart = inst->xprevious = x;
    inst->y = inst->ystart = inst->yprevious = y;
    inst->creation_code = code;
    room.instances.push_back(std::move(inst));
    return *room.instances.back();
}

Game NewGame() {
    Game g = test::MinimalGame();
    // With the counter at 100000, automatic ids begin at 100001.
    g.last_instance_id = 100000;
    return g;
}

// --- running games in this process through the runner's default run

struct Outcome {
    bool started = false;
    std::vector<std::string> trace;   // show_debug_message texts
    std::vector<std::string> errors;  // error window texts
    std::vector<std::string> fails;
};

// Writes the game to a scratch file and runs it headless for at most `steps` steps. It collects
// debug messages, error texts (each answered with Ignore) and platform failures. If `attach` is
// given, it receives the world through the platform's attach_world callback so a test can install
// hooks.
Outcome RunGameFile(const Game& g, int64_t steps, const std::function<void(World&)>& attach = {}) {
    test::ScratchDir dir;
    test::WriteBytes(dir.path / "g.bin", pack::WriteGameFile(g));
    Outcome out;
    RunnerOptions options;
    options.headless = true;
    options.steps = steps;
    options.game_path = (dir.path / "g.bin").string();
    test::RecordingPlatform host;
    host.fail = [&](std::string_view t) { out.fails.emplace_back(t); };
    host.script.debug_message = [&](std::string_view t) { out.trace.emplace_back(t); };
    host.script.show_error = [&](std::string_view t, bool) {
        out.errors.emplace_back(t);
        return ErrorChoice::kIgnore;
    };
    if (attach) host.attach_world = [&](Runner&, World& w) { attach(w); };
    Runner runner(options, &host);
    out.started = runner.StartRunner();
    runner.Shutdown();
    return out;
}

using Trace = std::vector<std::string>;

// --- starting and ending

TEST(GameLoopRooms, StartAndEndRunEventsInTheirOrder) {
    Game g = NewGame();
    for (std::string n : {"A", "B"}) {
        CObject& o = AddObject(g, n);
        On(o, ev_create, 0, Say("'" + n + " create'"));
        On(o, ev_other, ev_game_start, Say("'" + n + " game start'"));
        On(o, ev_other, ev_room_start, Say("'" + n + " room start'"));
        On(o, ev_other, ev_room_end, Say("'" + n + " room end'"));
        On(o, ev_other, ev_game_end, Say("'" + n + " game end'"));
    }
    CRoom& room = *g.rooms.Get(0);
    // The room's creation code prints its own id and object_index, which appear in the trace as 0
    // and 0.
    room.CreationCode = Say("'room code ' + string(id) + ' ' + string(object_index)");
    Place(g, room, 0, 10, 10, Say("'A code'"));
    Place(g, room, 1, 20, 10);
    Outcome r = RunGameFile(g, 1);
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.errors, Trace{});
    // The order is: an instance's creation code before its create event, and all create events
    // before game start. The room code runs after game start and before room start. Room end and
    // then game end close the one-step run.
    EXPECT_EQ(r.trace, (Trace{"A code", "A create", "B create", "A game start", "B game start",
                              "room code 0 0", "A room start", "B room start", "A room end",
                              "B room end", "A game end", "B game end"}));
}

TEST(GameLoopRooms, CreationCodeCompileErrorsAreReportedAndTheRoomStillStarts) {
    Game g = NewGame();
    CObject& a = AddObject(g, "A");
    On(a, ev_create, 0, Say("'A create'"));
    On(a, ev_other, ev_room_start, Say("'A room start'"));
    CRoom& room = *g.rooms.Get(0);
    // Both codes fail to compile, but the instances still get their events. The instance's error
    // comes before the room's, the same order in which creation code runs.
    room.CreationCode = "x = ;";
    Place(g, room, 0, 0, 0, "y = = 2;");
    Outcome r = RunGameFile(g, 1);
    EXPECT_EQ(r.trace, (Trace{"A create", "A room start"}));
    ASSERT_EQ(r.errors.size(), 2u);
    // The error texts use CR line endings, and the search includes the \r.
    EXPECT_NE(r.errors[0].find("COMPILATION ERROR in initialization code for instance\r"),
              std::string::npos)
        << r.errors[0];
    EXPECT_NE(r.errors[1].find("COMPILATION ERROR in room script\r"), std::string::npos)
        << r.errors[1];
}

TEST(GameLoopRooms, GotoInAnEventStopsTheRestOfTheStepAndShowsNoFrame) {
    Game g = NewGame();
    CObject& a = AddObject(g, "A");
    On(a, ev_step, ev_step_normal, Say("'A step'") + "room_goto(room1);");
    // A second action on the same event, after the one that changes room.
    a.GetOrCreateEvent(ev_step, ev_step_normal)->AddCodeAction(Say("'second action'"));
    On(a, ev_step, ev_step_end, Say("'A end step'"));
    On(a, ev_other, ev_room_end, Say("'A room end'"));
    CObject& b = AddObject(g, "B");
    On(b, ev_step, ev_step_normal, Say("'B step ' + string(room)"));
    On(b, ev_create, 0, Say("'B create'"));
    Place(g, *g.rooms.Get(0), 0, 0, 0);
    Place(g, *g.rooms.Get(0), 1, 0, 0);
    CRoom& second = AddRoom(g, "room1");
    Place(g, second, 1, 0, 0);
    std::vector<int32_t> rooms_at_frames;
    Outcome r = RunGameFile(g, 2, [&](World& w) {
        w.hooks.show_frame = [&w, &rooms_at_frames] { rooms_at_frames.push_back(w.room); };
    });
    EXPECT_EQ(r.errors, Trace{});
    // After A's goto, neither the second action, nor B's step in room 0, nor A's end step runs.
    // The next step runs in room 1.
    EXPECT_EQ(r.trace, (Trace{"B create", "A step", "A room end", "B create", "B step 1"}));
    EXPECT_EQ(rooms_at_frames, (std::vector<int32_t>{1}));  // the first step shows none
}

TEST(GameLoopRooms, PersistentRoomIsReenteredWithoutCreateEvents) {
    Game g = NewGame();
    CObject& a = AddObject(g, "A");
    On(a, ev_create, 0, Say("'A create'"));
    On(a, ev_other, ev_room_start, Say("'A start ' + string(x)"));
    // A leaves on its third step. Because room0 is persistent, coming back runs no creation code
    // and no create events, only room start, and x is still 3.
    On(a, ev_step, ev_step_normal, "x += 1; if (x == 3) room_goto(room1);");
    CObject& b = AddObject(g, "B");
    On(b, ev_create, 0, Say("'B create'"));
    On(b, ev_step, ev_step_normal, "room_goto(room0);");
    g.rooms.Get(0)->Persistent = true;
    g.rooms.Get(0)->CreationCode = Say("'room0 code'");
    Place(g, *g.rooms.Get(0), 0, 0, 0, Say("'A code'"));
    CRoom& second = AddRoom(g, "room1");
    Place(g, second, 1, 0, 0);
    Outcome r = RunGameFile(g, 6);
    EXPECT_EQ(r.errors, Trace{});
    EXPECT_EQ(r.trace,
              (Trace{"A code", "A create", "room0 code", "A start 0", "B create", "A start 3"}));
}

TEST(GameLoopRooms, CarriedPersistentInstanceReplacesTheOneWithItsId) {
    Game g = NewGame();
    CObject& p = AddObject(g, "P");
    p.Persistent = true;
    On(p, ev_create, 0, Say("'P create'"));
    On(p, ev_other, ev_room_start, Say("'P start ' + string(id) + ' ' + string(x)"));
    On(p, ev_step, ev_step_normal, "if (room == room0) { x = 7; room_goto(room1); }");
    CObject& q = AddObject(g, "Q");
    On(q, ev_create, 0, Say("'Q create ' + string(id)"));
    On(q, ev_step, ev_step_normal, Say("'Q step ' + string(id)"));
    Place(g, *g.rooms.Get(0), 0, 0, 0, "", 100001);
    CRoom& second = AddRoom(g, "room1");
    Place(g, second, 1, 0, 0, Say("'Q code'"), 100002);
    // This Q is placed with P's id. When P arrives, this Q runs neither its creation code nor its
    // create event, as the single "Q code" and "Q create 100002" in the trace show.
    Place(g, second, 1, 0, 0, Say("'Q code'"), 100001);
    std::vector<std::vector<int32_t>> ids;  // per step that runs to its end
    Outcome r = RunGameFile(g, 2, [&](World& w) {
        w.hooks.debug_refresh = [&w, &ids] {
            ids.emplace_back();
            for (const auto& inst : w.Room()->instances) ids.back().push_back(inst->id);
        };
    });
    EXPECT_EQ(r.errors, Trace{});
    EXPECT_EQ(r.trace, (Trace{"P create", "P start 100001 0", "Q code", "Q create 100002",
                              "P start 100001 7", "Q step 100002"}));
    // The first step ended at the room change. The second removed room1's own instance
    // 100001; the carried one comes last.
    EXPECT_EQ(ids, (std::vector<std::vector<int32_t>>{{100002, 100001}}));
}

TEST(GameLoopRooms, RestartRebuildsTheRoomWithItsStoredIds) {
    Game g = NewGame();
    CObject& a = AddObject(g, "A");
    On(a, ev_create, 0, Say("'create ' + string(id)"));
    On(a, ev_other, ev_game_start, "global.n = 0;");
    // room_restart on the first step rebuilds the room with the stored ids 100005 and 100009 and
    // runs the creation code again. x goes back to 5, but global.n keeps its count, so game start
    // does not run again (it would reset n to 0).
    On(a, ev_step, ev_step_normal, "global.n += 1; x = 50; if (global.n == 1) room_restart();");
    On(a, ev_other, ev_room_start, Say("'start ' + string(x) + ' ' + string(global.n)"));
    Place(g, *g.rooms.Get(0), 0, 5, 0, Say("'code ' + string(id)"), 100005);
    Place(g, *g.rooms.Get(0), 0, 5, 0, "", 100009);
    Outcome r = RunGameFile(g, 2);
    EXPECT_EQ(r.errors, Trace{});
    EXPECT_EQ(r.trace,
              (Trace{"code 100005", "create 100005", "create 100009", "start 5 0", "start 5 0",
                     "code 100005", "create 100005", "create 100009", "start 5 1", "start 5 1"}));
}

TEST(GameLoopRooms, GameRestartStartsAgainFromTheFirstRoom) {
    Game g = NewGame();
    CObject& a = AddObject(g, "A");
    On(a, ev_other, ev_game_start, Say("'game start'"));
    On(a, ev_other, ev_game_end, Say("'game end'"));
    On(a, ev_step, ev_step_normal, Say("'step ' + string(room)") + "room_goto_next();");
    Place(g, *g.rooms.Get(0), 0, 0, 0);
    CObject& b = AddObject(g, "B");
    // B's game_restart in room1 ends the game there: only B's game end runs, then game start and
    // room 0 follow. The run stops after A's next goto, again in room1, so A's own game end never
    // appears.
    On(b, ev_step, ev_step_normal, Say("'B step ' + string(room)") + "game_restart();");
    On(b, ev_other, ev_game_end, Say("'B game end'"));
    Place(g, AddRoom(g, "room1"), 1, 0, 0);
    Outcome r = RunGameFile(g, 3);
    EXPECT_EQ(r.errors, Trace{});
    EXPECT_EQ(r.trace, (Trace{"game start", "step 0", "B step 1", "B game end", "game start",
                              "step 0", "B game end"}));
}

// --- the step

TEST(GameLoopStep, EventsRunInTheStepOrder) {
    Game g = NewGame();
    CObject& a = AddObject(g, "A");
    // alarm[0] = 1 fires in the first step, and alarm[1] = 0 never fires.
    On(a, ev_create, 0, "alarm[0] = 1; alarm[1] = 0; image_speed = 0;");
    On(a, ev_step, ev_step_begin, Say("'begin'"));
    On(a, ev_alarm, 0, Say("'alarm 0'"));
    On(a, ev_alarm, 1, Say("'alarm 1'"));
    On(a, ev_step, ev_step_normal, Say("'step'"));
    On(a, ev_other, ev_outside, Say("'outside'"));
    On(a, ev_step, ev_step_end, Say("'end'") + "x += 100;");
    On(a, ev_other, ev_animation_end, Say("'animation end'"));
    // The end step's x += 100 moves the instance, and the room's outside test sees it from the
    // second step on, between step and end step.
    Place(g, *g.rooms.Get(0), 0, 600, 10);
    Outcome r = RunGameFile(g, 2);
    EXPECT_EQ(r.errors, Trace{});
    // Without a sprite an instance has no images: animation end fires every step. It is
    // outside the room (no box: its position) from the second step on.
    EXPECT_EQ(r.trace, (Trace{"begin", "alarm 0", "step", "end", "animation end", "begin", "step",
                              "outside", "end", "animation end"}));
}

TEST(GameLoopStep, InstancesGetEventsGroupedByObject) {
    Game g = NewGame();
    CObject& parent = AddObject(g, "Parent");
    On(parent, ev_step, ev_step_normal, Say("'step ' + string(id)"));
    CObject& child = AddObject(g, "Child");
    // Child inherits from Parent and defines its own step event with no actions.
    child.ParentIndex = 0;
    child.GetOrCreateEvent(ev_step, ev_step_normal);  // defined without actions
    CRoom& room = *g.rooms.Get(0);
    Place(g, room, 1, 0, 0, "", 100001);
    Place(g, room, 0, 0, 0, "", 100002);
    Place(g, room, 1, 0, 0, "", 100003);
    Outcome r = RunGameFile(g, 1);
    EXPECT_EQ(r.errors, Trace{});
    // Parent's instance 100002 runs first, then both Child instances together, even though 100002
    // was placed between them. The Child instances print through the parent's code.
    EXPECT_EQ(r.trace, (Trace{"step 100002", "step 100001", "step 100003"}));
}

TEST(GameLoopStep, KeyboardWalksSeeHeldPressedAndReleasedKeys) {
    Game g = NewGame();
    CObject& a = AddObject(g, "A");
    On(a, ev_keyboard, 65, Say("'hold A'"));
    On(a, ev_keyboard, 0, Say("'no key'"));
    On(a, ev_keyboard, 1, Say("'any key'"));
    On(a, ev_keypress, 65, Say("'press A'"));
    On(a, ev_keypress, 1, Say("'press any'"));
    On(a, ev_keypress, 0, Say("'press none'"));
    On(a, ev_keyrelease, 65, Say("'release A'"));
    On(a, ev_keyrelease, 0, Say("'release none'"));
    On(a, ev_step, ev_step_begin, Say("'--'"));
    Place(g, *g.rooms.Get(0), 0, 0, 0);
    Outcome r = RunGameFile(g, 3, [](World& w) {
        // The window's messages before steps 1 and 3: A goes down with a key that is pressed
        // without being held, then A comes up.
        InputHooks window;
        window.pump = [&w](std::vector<InputEvent>&) {
            InputState& in = w.input;
            if (w.step_number == 0)
                in.key_held[65] = in.key_pressed[65] = in.key_pressed[186] = true;
            if (w.step_number == 2) {
                in.key_held[65] = false;
                in.key_released[65] = true;
            }
        };
        InputSystem::Attach(w, std::move(window), {});
    });
    EXPECT_EQ(r.errors, Trace{});
    // Step 1: A is held and pressed, so there is no "press none", and there is "release none".
    // Step 2: A is still held, with no new presses. Step 3: nothing is held ("no key"), nothing is
    // pressed, and A is released.
    EXPECT_EQ(r.trace, (Trace{"--", "hold A", "any key", "press A", "press any", "release none",
                              "--", "hold A", "any key", "press none", "release none", "--",
                              "no key", "press none", "release A"}));
}

// --- timing

struct Timing {
    std::vector<int64_t> starts;  // clock at the start of each step
    std::vector<int32_t> fps;
};

// Runs an empty room at the given speed, recording the virtual clock and fps at the end of each
// step that runs to completion.
Timing TimeSteps(int32_t speed, int64_t steps, int64_t slow_step = -1) {
    Game g = NewGame();
    g.rooms.Get(0)->Speed = speed;
    Timing t;
    RunGameFile(g, steps, [&](World& w) {
        // The virtual clock stands still within a step: at its end it reads the step's start.
        // Step `slow_step` takes 50 ms of it.
        w.hooks.debug_refresh = [&w, &t, slow_step] {
            t.starts.push_back(w.clock.Now());
            t.fps.push_back(w.fps);
            // After the slow_step-th recording (counting from 1), the clock jumps 50 ms, which is
            // 50000 microseconds.
            if (int64_t(t.starts.size()) == slow_step) w.clock.virtual_now += 50000;
        };
    });
    return t;
}

TEST(GameLoopTiming, StepsFollowTheRoomSpeedOnTheVirtualClock) {
    struct Case {
        int32_t speed;
        int64_t period;
    } cases[] = {{30, 33333}, {60, 16666}, {1, 1000000}, {0, 1000000}, {-5, 1000000}};
    for (const Case& c : cases) {
        Timing t = TimeSteps(c.speed, 3);
        EXPECT_EQ(t.starts, (std::vector<int64_t>{0, c.period, 2 * c.period})) << c.speed;
    }
}

TEST(GameLoopTiming, ASlowStepIsNotMadeUpLater) {
    Timing t = TimeSteps(30, 4, 2);
    // Step 2 starts at 33333 and ends at 83333 after its 50 ms. Step 3 starts at 83333 rather than
    // 66666, and step 4 follows one period later at 116666.
    EXPECT_EQ(t.starts, (std::vector<int64_t>{0, 33333, 83333, 116666}));
}

TEST(GameLoopTiming, FpsChangesWhenAWholeSecondPasses) {
    Timing t = TimeSteps(30, 33);
    ASSERT_EQ(t.fps.size(), 33u);
    // Step 31 ends past the first second: from step 32 on fps holds that second's 30 steps.
    EXPECT_EQ(t.fps[30], 0);
    EXPECT_EQ(t.fps[31], 30);
    EXPECT_EQ(t.fps[32], 30);
}

TEST(GameLoopTiming, SleepWaitsOnTheLoopClock) {
    Game g = NewGame();
    CObject& a = AddObject(g, "A");
    // sleep(10) moves the clock 10 ms; 0 and -4 move it nothing. Step 1 ends at 10000. Step 2
    // starts at the period 33333 and ends at 43333.
    On(a, ev_step, ev_step_normal, "sleep(10); sleep(0); sleep(-4);");
    Place(g, *g.rooms.Get(0), 0, 0, 0);
    std::vector<int64_t> ends;
    RunGameFile(g, 2, [&ends](World& w) {
        w.hooks.debug_refresh = [&w, &ends] { ends.push_back(w.clock.Now()); };
    });
    EXPECT_EQ(ends, (std::vector<int64_t>{10000, 43333}));
}

// --- the room-change functions

TEST(GameLoopFunctions, FatalRoomErrorsEndTheGame) {
    struct Case {
        std::string code;
        std::string error;
    } cases[] = {
        {"room_goto(7);", "Unexisting room number: 7"},
        {"room_goto_next();", "Moving to next room after the last room."},
        {"room_goto_previous();", "Moving to previous room before the first room."},
    };
    for (const Case& c : cases) {
        Game g = NewGame();
        CObject& a = AddObject(g, "A");
        On(a, ev_step, ev_step_normal, c.code + Say("'after'"));
        On(a, ev_step, ev_step_end, Say("'end step'"));
        On(a, ev_other, ev_game_end, Say("'game end'"));
        Place(g, *g.rooms.Get(0), 0, 0, 0);
        Outcome r = RunGameFile(g, 5);
        EXPECT_TRUE(r.started);
        // The running code goes on to its end; nothing else of the game runs.
        EXPECT_EQ(r.trace, (Trace{"after", "game end"})) << c.code;
        ASSERT_EQ(r.errors.size(), 1u) << c.code;
        EXPECT_NE(r.errors[0].find(c.error), std::string::npos) << r.errors[0];
        // "FATAL" in the text marks the error as one that ends the game.
        EXPECT_NE(r.errors[0].find("FATAL"), std::string::npos) << r.errors[0];
    }
}

TEST(GameLoopFunctions, PreviousAndNextFollowTheRoomOrder) {
    test::ScriptWorld w;
    for (std::string n : {"r0", "r1", "r2"}) w.game.rooms.Add(std::make_unique<CRoom>(), n);
    // A null room at index 3 is named, but it is not in room_order.
    w.game.rooms.Add(nullptr, "");
    w.game.room_order = {2, 0, 1};
    struct Case {
        const char* expr;
        double value;
    } cases[] = {
        {"room_next(2)", 0},      {"room_next(0)", 1},     {"room_next(1)", -1},
        {"room_previous(2)", -1}, {"room_previous(1)", 0}, {"room_previous(0.4)", 2},
        {"room_next(3)", -1},     {"room_next(-1)", -1},   {"room_previous(99)", -1},
    };
    // room_next and room_previous look the room up in the order 2, 0, 1. Next of 2 is 0, and
    // previous of 2 is -1 because 2 is first. 0.4 is taken as room 0, whose previous is 2. Rooms
    // not in the order, such as the null room 3, -1 and 99, give -1.
    for (const Case& c : cases) {
        test::RunResult r = w.Eval(c.expr);
        ASSERT_TRUE(r.ok) << c.expr << ": " << r.message;
        EXPECT_EQ(r.result.real, c.value) << c.expr;
    }
}

TEST(GameLoopFunctions, GotoNextAndPreviousWalkTheOrder) {
    Game g = NewGame();
    CObject& a = AddObject(g, "A");
    On(a, ev_other, ev_room_start, Say("'room ' + string(room)"));
    On(a, ev_step, ev_step_normal,
       "if (room == room1) room_goto_previous(); else room_goto_next();");
    AddRoom(g, "room1");
    Place(g, AddRoom(g, "room2"), 0, 0, 0);
    a.Persistent = true;
    g.room_order = {2, 1, 0};
    // The first room is 2; its next is 1, whose previous is 2.
    Outcome r = RunGameFile(g, 3);
    EXPECT_EQ(r.errors, Trace{});
    EXPECT_EQ(r.trace, (Trace{"room 2", "room 1", "room 2", "room 1"}));
}

// --- the runner binary

TEST(GameLoopRunner, HeadlessRunsEndWithStatusZero) {
    Game g = NewGame();
    CObject& a = AddObject(g, "A");
    On(a, ev_step, ev_step_normal, Say("'step'"));
    On(a, ev_other, ev_game_end, Say("'game end'"));
    Place(g, *g.rooms.Get(0), 0, 0, 0);
    test::ScratchDir dir;
    test::WriteBytes(dir.path / "steps.bin", pack::WriteGameFile(g));
    // These actions are added after steps.bin is written, so only ends.bin ends itself, through
    // game_end on its second step. Its step event prints "step" before counting.
    On(a, ev_step, ev_step_normal, "global.n += 1; if (global.n == 2) game_end();");
    On(a, ev_create, 0, "global.n = 0;");
    test::WriteBytes(dir.path / "ends.bin", pack::WriteGameFile(g));

    // With --steps 3, the run stops after three steps and still runs game end. Each debug message
    // becomes one line on stdout.
    test::ProcessResult r = test::RunTamberlo({"--headless", "--steps", "3", dir / "steps.bin"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "step\nstep\nstep\ngame end\n");
    // Without --steps, the run lasts until game_end; it exits with status 0 and writes nothing to
    // stderr.
    r = test::RunTamberlo({"--headless", dir / "ends.bin"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "step\nstep\ngame end\n");
    EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace tb
