// The collision event pass: the order of the events over the listed pairs, the treatment of
// solid instances (put back, events both ways, the second move, put back again), and the grid
// against the plain walk over all pairs on worlds whose events change everything.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "collision_fixtures.h"
#include "resources/object.h"
#include "runner/compile_stages.h"
#include "runner/runner.h"
#include "script_harness.h"
#include "world/broad_phase.h"
#include "world/collision.h"
#include "world/events.h"
#include "world/world.h"

namespace tb {
namespace {

// A world of one room whose objects get their events from code; the pass is run directly.
struct PassWorld {
    Runner runner;
    Game& game = runner.game;
    ScriptEngine& engine = runner.engine;
    World* world = &runner.world;
    int block = -1;

    PassWorld() {
        game.last_instance_id = 100000;
        engine.game = &game;
        block = test::AddBlockSprite(game, 16, 16);
    }
    int AddObject(const std::string& name, bool solid) {
        auto o = std::make_unique<CObject>();
        o->SpriteIndex = block;
        o->MaskIndex = -1;
        o->Solid = solid;
        return game.objects.Add(std::move(o), name);
    }
    void On(int object, int kind, int number, const std::string& code) {
        game.objects.Get(object)->GetOrCreateEvent(kind, number)->AddCodeAction(code);
    }
    // Compiles the events, lists them and makes the room.
    void Start() {
        ASSERT_TRUE(CompileAllObjects(engine, game));
        BuildEventLists(game, world->events);
        world->rooms.resize(1);
        world->rooms[0] = std::make_unique<CRoom>();
        world->room = 0;
        engine.room = world->Room();
        ASSERT_TRUE(test::RunCode(engine, "global.log = '';").ok);
    }
    // An instance at (x, y) that was at (x - hspeed, y - vspeed) when the step began.
    CInstance& Moving(int object, double x, double y, double hspeed = 0, double vspeed = 0) {
        CInstance& inst = CreateInstance(*world->Room(), game, object, x, y);
        SetHspeed(inst, hspeed);
        SetVspeed(inst, vspeed);
        inst.xprevious = x - hspeed;
        inst.yprevious = y - vspeed;
        return inst;
    }
    std::string Log() {
        return std::string(test::RunExpression(engine, "global.log").result.text.view());
    }
};

// Each collision event writes "self>other ".
std::string Logged(const char* extra = "") {
    return std::string(
               "global.log += string(id - 100000) + '>' + string(other.id - 100000) + "
               "' '; ") +
           extra;
}

TEST(CollisionPass, PairsInListOrderBothWaysAndBothOrdersForOneObject) {
    for (bool all_pairs : {false, true}) {
        PassWorld p;
        const int ball = p.AddObject("ball", false);
        const int wall = p.AddObject("wall", false);
        p.On(ball, ev_collision, ball, Logged());
        p.On(wall, ev_collision, ball, Logged());
        p.Start();
        p.world->collision_all_pairs = all_pairs;
        p.Moving(ball, 0, 0);    // 1
        p.Moving(wall, 8, 0);    // 2
        p.Moving(ball, 10, 0);   // 3
        p.Moving(ball, 100, 0);  // 4, alone
        RunCollisionEvents(*p.world);
        // Pairs (ball, ball), then (wall, ball); the balls meet in both orders, and each
        // meeting runs the events of both instances (ball's for the wall does not exist).
        EXPECT_EQ(p.Log(), "1>3 3>1 3>1 1>3 2>1 2>3 ") << all_pairs;
    }
}

TEST(CollisionPass, SolidInstancesArePutBackAndMoveAgain) {
    struct Case {
        const char* event;  // the mover's collision event with the wall
        double x;           // where the mover ends
        const char* log;
    } cases[] = {
        {"", 14, "m14 w "},                      // moves again into the wall: put back again
        {"hspeed = -4;", 10, "m14 w "},          // bounced: moves away
        {"hspeed = 0;", 14, "m14 w "},           // stopped
        {"hspeed = 2;", 16, "m14 w "},           // 16 .. 31 stops short of the wall at 32
        {"hspeed = 3;", 14, "m14 w "},           // 17 .. 32 still meets
        {"solid = true;", 14, "m14 w "},         // both solid: the same
        {"other.solid = false;", 14, "m14 w "},  // neither solid now: no second move
    };
    for (const Case& c : cases) {
        PassWorld p;
        const int mover = p.AddObject("mover", false);
        const int wall = p.AddObject("wall", true);
        p.On(mover, ev_collision, wall,
             std::string("global.log += 'm' + string(x) + ' ';") + c.event);
        p.On(wall, ev_collision, mover, "global.log += 'w ';");
        p.Start();
        CInstance& m = p.Moving(mover, 18, 0, 4);  // from 14: box 18 .. 33 meets 32 .. 47
        CInstance& w = p.Moving(wall, 32, 0);
        m.path_positionprevious = 0.25;
        m.path_position = 0.5;
        RunCollisionEvents(*p.world);
        EXPECT_EQ(m.x, c.x) << c.event;
        EXPECT_EQ(m.bbox_left, int(c.x)) << c.event;
        EXPECT_EQ(m.path_position, 0.25) << c.event;
        EXPECT_EQ(w.x, 32) << c.event;
        EXPECT_EQ(p.Log(), c.log) << c.event;
    }
}

TEST(CollisionPass, NonSolidInstancesKeepTheirPlaces) {
    PassWorld p;
    const int mover = p.AddObject("mover", false);
    const int rock = p.AddObject("rock", false);
    p.On(mover, ev_collision, rock, Logged());
    p.On(rock, ev_collision, mover, Logged());
    p.Start();
    CInstance& m = p.Moving(mover, 18, 0, 4);
    CInstance& r = p.Moving(rock, 32, 0);
    RunCollisionEvents(*p.world);
    EXPECT_EQ(m.x, 18);
    EXPECT_EQ(r.x, 32);
    // Both (mover, rock) and (rock, mover) are listed: each visits the collision.
    EXPECT_EQ(p.Log(), "1>2 2>1 2>1 1>2 ");
}

// A one-pixel box that lies exactly where the box of an instance without a mask is put still
// meets; the instance without a mask there meets nothing.
TEST(CollisionPass, ABoxAtTheFarAwayPlaceStillMeets) {
    for (bool all_pairs : {false, true}) {
        PassWorld p;
        const int dot = test::AddBlockSprite(p.game, 1, 1);
        const int mover = p.AddObject("mover", false);
        const int rock = p.AddObject("rock", false);
        const int ghost = p.AddObject("ghost", false);
        p.game.objects.Get(mover)->SpriteIndex = dot;
        p.game.objects.Get(rock)->SpriteIndex = dot;
        p.game.objects.Get(ghost)->SpriteIndex = -1;
        p.On(mover, ev_collision, rock, Logged());
        p.On(mover, ev_collision, ghost, Logged());
        p.Start();
        p.world->collision_all_pairs = all_pairs;
        CInstance& m = p.Moving(mover, kNoBox, kNoBox);
        p.Moving(ghost, kNoBox, kNoBox);
        CInstance& r = p.Moving(rock, kNoBox, kNoBox);
        p.Moving(rock, 40, 40);
        ASSERT_EQ(m.bbox_left, kNoBox);
        ASSERT_EQ(r.bbox_bottom, kNoBox);
        RunCollisionEvents(*p.world);
        EXPECT_EQ(p.Log(), "1>3 ") << all_pairs;
    }
}

TEST(CollisionPass, EventsThatDestroyCreateAndMoveAreSeenAtOnce) {
    for (bool all_pairs : {false, true}) {
        PassWorld p;
        const int a = p.AddObject("a", false);
        const int b = p.AddObject("b", false);
        // The first b hit is destroyed; the second one jumps onto the third a; a new b made
        // on top of the first a is not visited for it, but is for the later ones.
        p.On(a, ev_collision, b,
             Logged("if (other.id == 100002) with (other) instance_destroy();"
                    "if (other.id == 100003) other.x = 200;"
                    "if (id == 100001 && other.id == 100003) instance_create(x, y, b);"));
        p.Start();
        p.world->collision_all_pairs = all_pairs;
        p.Moving(a, 0, 0);    // 1
        p.Moving(b, 4, 0);    // 2
        p.Moving(b, 8, 0);    // 3
        p.Moving(a, 200, 0);  // 4
        p.Moving(a, 2, 0);    // 5
        RunCollisionEvents(*p.world);
        EXPECT_EQ(p.Log(), "1>2 1>3 4>3 5>6 ") << all_pairs;
    }
}

TEST(CollisionPass, MouseEventsTestThePointPrecisely) {
    PassWorld p;
    const int button = p.AddObject("button", false);
    p.game.objects.Get(button)->SpriteIndex =
        test::AddArtSprite(p.game, {{test::Art({"#...", ".#..", "..#.", "...#"})}});
    p.On(button, ev_mouse, 0, "global.log += 'left ';");
    p.Start();
    CreateInstance(*p.world->Room(), p.game, button, 0, 0);
    p.world->input.mouse_held[1] = true;
    p.world->input.mouse_x = 1;
    p.world->input.mouse_y = 0;  // inside the box, off the mask
    Step(*p.world);
    EXPECT_EQ(p.Log(), "");
    p.world->input.mouse_y = 1;
    Step(*p.world);
    EXPECT_EQ(p.Log(), "left ");
}

// --- the grid against the plain walk

// Runs the game `steps` steps, its collisions through all pairs or the grid, and gives what
// `finish` reads of the world before the game ends.
template <typename Finish>
std::string RunSteps(Game& game, bool all_pairs, int steps, Finish finish) {
    Runner runner;
    runner.game = std::move(game);
    ScriptEngine& engine = runner.engine;
    if (!CompileAllObjects(engine, runner.game)) return "compile failed";
    World& world = runner.world;
    world.collision_all_pairs = all_pairs;
    world.clock.virtual_time = true;
    if (!StartGame(world)) return "start failed";
    for (int s = 0; s < steps; ++s) Step(world);
    std::string out = finish(world, engine);
    EndGame(world);
    return out;
}

// A room of w x h with n instances at random places (seeded), instance i of object
// object_of(i), made the first room of the game.
template <typename ObjectOf>
void AddScatteredRoom(Game& game, int w, int h, int n, uint32_t seed, ObjectOf object_of,
                      const char* creation_code) {
    auto room = std::make_unique<CRoom>();
    room->Width = w;
    room->Height = h;
    std::mt19937 rng(seed);
    for (int i = 0; i < n; ++i) {
        auto inst = std::make_unique<CInstance>();
        inst->id = ++game.last_instance_id;
        inst->object_index = object_of(i);
        inst->x = inst->xstart = double(rng() % uint32_t(w));
        inst->y = inst->ystart = double(rng() % uint32_t(h));
        room->instances.push_back(std::move(inst));
    }
    room->CreationCode = creation_code;
    game.rooms.Add(std::move(room), "room0");
    game.room_order = {0};
}

// A room full of instances of four objects with sprites of several sizes (some precise,
// scaled, rotated, very large or missing), moving and wrapping, whose collision events log
// themselves and then, depending on the pair and the step, destroy, jump, create, change object or
// sprite, deactivate, bounce or turn solid. Returns the log and the final places. `queries`,
// when given, is the End step code of every object; it may fold its results into global.h,
// which the log then shows at each step.
std::string RunRandomWorld(uint32_t seed, bool all_pairs, int steps,
                           const std::string& queries = "") {
    Game game;
    game.last_instance_id = 100000;
    std::vector<int> sprites = {
        test::AddBlockSprite(game, 8, 8),
        test::AddBlockSprite(game, 20, 6),
        test::AddArtSprite(game,
                           {{test::Art({"..##..", ".####.", "######", ".####.", "..##.."})}, 3, 2}),
        test::AddArtSprite(game, {{test::Art({"#...#", ".#.#.", "..#..", ".#.#.", "#...#"}),
                                   test::Art({"#####", "#...#", "#...#", "#...#", "#####"})},
                                  2,
                                  2}),
    };
    std::mt19937 rng(seed);
    auto pick = [&rng](int n) { return int(rng() % uint32_t(n)); };
    const int objects = 4;
    for (int o = 0; o < objects; ++o) {
        auto obj = std::make_unique<CObject>();
        obj->SpriteIndex = sprites[size_t(o)];
        obj->MaskIndex = -1;
        obj->Solid = o == 3;
        obj->Visible = true;
        game.objects.Add(std::move(obj), "o" + std::to_string(o));
    }
    const std::string reaction =
        "k = (id * 7 + other.id * 3 + global.step) mod 29;"
        "if (k == 0) instance_destroy();"
        "else if (k == 1) x += 37;"
        "else if (k == 2 && instance_number(all) < 400) instance_create(x + 3, y, o1);"
        "else if (k == 3) { hspeed = -hspeed; vspeed = -vspeed; }"
        "else if (k == 4) instance_change(o2, false);"
        "else if (k == 5) sprite_index = spr3;"
        "else if (k == 6) instance_deactivate_object(other);"
        "else if (k == 7) solid = !solid;"
        "else if (k == 8) other.y -= 9;"
        "else if (k == 9) image_xscale = 2;"
        "else if (k == 10 || k == 11) {"
        "  o = o0; if (k == 11) o = o3; n = instance_number(o);"
        "  if (n > 0) with (instance_find(o, (id + global.step) mod n)) { x = other.x; y = "
        "other.y; }"
        "}";
    for (int o = 0; o < objects; ++o) {
        CObject& obj = *game.objects.Get(o);
        obj.GetOrCreateEvent(ev_create, 0)
            ->AddCodeAction(
                "hspeed = (id mod 7) - 3; vspeed = ((id div 7) mod 5) - 2;"
                "if (id mod 5 == 0) image_angle = (id mod 4) * 30;"
                "if (id mod 3 == 0) image_yscale = 1.5; image_index = id mod 2;"
                "if (id mod 23 == 0) { image_xscale = 8; image_yscale = 6; }"
                "if (id mod 19 == 0) sprite_index = -1;");
        obj.GetOrCreateEvent(ev_step, ev_step_normal)->AddCodeAction("move_wrap(true, true, 0);");
        if (!queries.empty()) obj.GetOrCreateEvent(ev_step, ev_step_end)->AddCodeAction(queries);
        // Random pairs, always including a pair of one object with itself.
        for (int j = 0; j < objects; ++j) {
            if (j != o && pick(3) == 0) continue;
            obj.GetOrCreateEvent(ev_collision, j)
                ->AddCodeAction(
                    "global.log += string(id) + '>' + string(other.id) + '@' + string(x) + ',' + "
                    "string(y) + ' ';" +
                    reaction);
        }
    }
    CObject& control = *game.objects.Get(0);
    control.GetOrCreateEvent(ev_step, ev_step_begin)
        ->AddCodeAction("if (id == global.first) { global.step += 1; instance_activate_all(); }");
    if (!queries.empty())
        control.GetOrCreateEvent(ev_step, ev_step_begin)
            ->AddCodeAction("if (id == global.first) global.log += 'h' + string(global.h) + ' ';");
    auto room = std::make_unique<CRoom>();
    room->Width = 240;
    room->Height = 180;
    for (int i = 0; i < 160; ++i) {
        auto inst = std::make_unique<CInstance>();
        inst->id = ++game.last_instance_id;
        inst->object_index = pick(objects);
        inst->x = inst->xstart = pick(240);
        inst->y = inst->ystart = pick(180);
        room->instances.push_back(std::move(inst));
    }
    // The first instance of object 0 counts the steps.
    room->instances[0]->object_index = 0;
    room->CreationCode = "global.first = " + std::to_string(room->instances[0]->id) +
                         "; global.step = 0; global.log = ''; global.h = 0;";
    game.rooms.Add(std::move(room), "room0");
    game.room_order = {0};

    return RunSteps(game, all_pairs, steps, [&](World& world, ScriptEngine& engine) {
        if (!all_pairs && !queries.empty() &&
            !(world.collision_grid && world.collision_grid->queries))
            return std::string("the index was not used");
        std::string out(test::RunExpression(engine, "global.log").result.text.view());
        out += "\n";
        for (const auto& inst : world.Room()->instances)
            out += std::to_string(inst->id) + ":" + std::to_string(inst->x) + "," +
                   std::to_string(inst->y) + " ";
        return out;
    });
}

// Movers against rocks that mostly rest, so the grid keeps its filing of the rocks from pass to
// pass, while now and then a rock moves, loses or regains its mask, is created or destroyed.
std::string RunRestingRocks(bool all_pairs) {
    Game game;
    game.last_instance_id = 100000;
    const int block = test::AddBlockSprite(game, 8, 8);
    for (const char* name : {"mover", "rock", "control"}) {
        auto obj = std::make_unique<CObject>();
        obj->SpriteIndex = std::string(name) == "control" ? -1 : block;
        obj->MaskIndex = -1;
        game.objects.Add(std::move(obj), name);
    }
    game.objects.Get(0)
        ->GetOrCreateEvent(ev_create, 0)
        ->AddCodeAction("hspeed = (id mod 5) - 2; vspeed = ((id div 5) mod 3) - 1;");
    game.objects.Get(0)
        ->GetOrCreateEvent(ev_step, ev_step_normal)
        ->AddCodeAction("move_wrap(true, true, 0);");
    game.objects.Get(0)
        ->GetOrCreateEvent(ev_collision, 1)
        ->AddCodeAction("global.log += string(id) + '>' + string(other.id) + ' ';");
    game.objects.Get(2)
        ->GetOrCreateEvent(ev_step, ev_step_begin)
        ->AddCodeAction(
            "global.step += 1; global.s = global.step mod 4; n = instance_number(rock);"
            "m = instance_find(mover, global.step mod instance_number(mover));"
            "global.mx = m.x; global.my = m.y;"
            "if (n > 0) with (instance_find(rock, global.step mod n)) {"
            "  if (global.s == 0) { x = global.mx + 2; y = global.my + 1; }"
            "  else if (global.s == 1) sprite_index = -1;"
            "  else if (global.s == 2) instance_destroy();"
            "}"
            "if (global.s == 3) instance_create(global.mx - 3, global.my + 2, rock);");
    AddScatteredRoom(
        game, 120, 90, 90, 5, [](int i) { return i == 0       ? 2
                                                 : i % 3 == 0 ? 0
                                                              : 1; },
        "global.step = 0; global.log = '';");

    return RunSteps(game, all_pairs, 60, [](World&, ScriptEngine& engine) {
        return std::string(test::RunExpression(engine, "global.log").result.text.view());
    });
}

// A crowd whose collision events push the instances met (and now and then themselves), so
// that the grid sees hundreds of boxes change within each pass, more than it checks one by one:
// it files them again and sweeps the rest of the pass anew, several times a pass. Returns a
// hash of the events in order, their count and the final places.
std::string RunPushingCrowd(bool all_pairs) {
    Game game;
    game.last_instance_id = 100000;
    const int block = test::AddBlockSprite(game, 8, 8);
    for (const char* name : {"mover", "rock"}) {
        auto obj = std::make_unique<CObject>();
        obj->SpriteIndex = block;
        obj->MaskIndex = -1;
        game.objects.Add(std::move(obj), name);
    }
    const std::string log =
        "global.n += 1; global.h = (global.h * 31 + id * 7 + other.id) mod 1000003;";
    game.objects.Get(0)
        ->GetOrCreateEvent(ev_create, 0)
        ->AddCodeAction("hspeed = (id mod 3) - 1; vspeed = ((id div 3) mod 3) - 1;");
    game.objects.Get(0)
        ->GetOrCreateEvent(ev_step, ev_step_normal)
        ->AddCodeAction("move_wrap(true, true, 0);");
    game.objects.Get(0)
        ->GetOrCreateEvent(ev_collision, 1)
        ->AddCodeAction(log +
                        "other.x += 3; other.y -= 1; if ((id + other.id) mod 3 == 0) x += 1;");
    // One object with itself: its lane is both swept and filed.
    game.objects.Get(1)
        ->GetOrCreateEvent(ev_collision, 1)
        ->AddCodeAction(log + "if (id mod 4 == 0) other.y += 2;");
    AddScatteredRoom(
        game, 200, 200, 500, 11, [](int i) { return i % 2; }, "global.n = 0; global.h = 0;");
    return RunSteps(game, all_pairs, 12, [](World& world, ScriptEngine& engine) {
        std::string out(test::RunExpression(engine, "string(global.n) + ' ' + string(global.h)")
                            .result.text.view());
        for (const auto& inst : world.Room()->instances)
            out += " " + std::to_string(inst->x) + "," + std::to_string(inst->y);
        return out;
    });
}

TEST(CollisionPass, TheGridFiledAgainDuringAPassGivesTheEventsOfAllPairs) {
    const std::string grid = RunPushingCrowd(false);
    const std::string all = RunPushingCrowd(true);
    EXPECT_GT(std::stoi(all), 3000);
    EXPECT_EQ(grid, all);
}

// An object made while the game runs gets a collision event with the movers before the room
// has a table for it, then instances, some of them made by those very events.
std::string RunObjectMadeOnTheWay(bool all_pairs) {
    Game game;
    game.last_instance_id = 100000;
    const int block = test::AddBlockSprite(game, 8, 8);
    for (const char* name : {"mover", "control"}) {
        auto obj = std::make_unique<CObject>();
        obj->SpriteIndex = std::string(name) == "mover" ? block : -1;
        obj->MaskIndex = -1;
        game.objects.Add(std::move(obj), name);
    }
    game.objects.Get(0)
        ->GetOrCreateEvent(ev_create, 0)
        ->AddCodeAction("hspeed = (id mod 5) - 2; vspeed = ((id div 5) mod 3) - 1;");
    game.objects.Get(0)
        ->GetOrCreateEvent(ev_step, ev_step_normal)
        ->AddCodeAction("move_wrap(true, true, 0);");
    game.objects.Get(1)
        ->GetOrCreateEvent(ev_step, ev_step_begin)
        ->AddCodeAction(
            "global.step += 1;"
            "if (global.step == 2) {"
            "  global.o = object_add(); object_set_sprite(global.o, spr0);"
            "  object_event_add(mover, ev_collision, global.o, \"global.log += string(id) + '>' + "
            "string(other.id) + ' '; if ((id + other.id) mod 4 == 0 && instance_number(global.o) "
            "< 150) instance_create(x + 5, y - 3, global.o);\");"
            "}"
            "if (global.step == 4) with (mover) if (id mod 6 == 0) instance_create(x + 2, y + 1, "
            "global.o);");
    AddScatteredRoom(
        game, 120, 90, 80, 3, [](int i) { return i == 0 ? 1 : 0; },
        "global.step = 0; global.log = '';");
    return RunSteps(game, all_pairs, 30, [](World&, ScriptEngine& engine) {
        return std::string(test::RunExpression(engine, "global.log").result.text.view());
    });
}

TEST(CollisionPass, AnObjectMadeOnTheWayCollidesThroughTheGridAsThroughAllPairs) {
    const std::string grid = RunObjectMadeOnTheWay(false);
    const std::string all = RunObjectMadeOnTheWay(true);
    EXPECT_GT(std::count(all.begin(), all.end(), '>'), 100);
    EXPECT_EQ(grid, all);
}

TEST(CollisionPass, TheGridKeptBetweenPassesGivesTheEventsOfAllPairs) {
    const std::string grid = RunRestingRocks(false);
    const std::string all = RunRestingRocks(true);
    EXPECT_GT(std::count(all.begin(), all.end(), '>'), 100);
    EXPECT_EQ(grid, all);
}

TEST(CollisionPass, TheGridGivesExactlyTheEventsOfAllPairs) {
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        const std::string grid = RunRandomWorld(seed, false, 40);
        const std::string all = RunRandomWorld(seed, true, 40);
        // Enough happens for the comparison to mean something.
        EXPECT_GT(std::count(all.begin(), all.end(), '>'), 300) << seed;
        EXPECT_EQ(grid, all) << seed;
    }
}

// Every place, position and collision query, from every instance at every step, folded into a
// running hash; some instances also move to contact or destroy what lies at a point.
TEST(CollisionPass, TheQueryIndexAnswersExactlyAsTheWalk) {
    const std::string queries =
        "var r, i;"
        "r[0] = place_free(x + 3, y - 2);"
        "r[1] = place_empty(x - 4, y + 1);"
        "r[2] = place_meeting(x + 2, y + 2, id mod 4);"
        "r[3] = instance_place(x - 3, y, all);"
        "r[4] = instance_place(x + 5, y + 1, (id + 1) mod 4);"
        "r[5] = instance_position(x + 1, y + 1, all);"
        "r[6] = position_meeting(x + 4, y - 3, (id + 2) mod 4);"
        "r[7] = position_empty(x - 2, y + 6);"
        "r[8] = collision_point(x + 7, y, all, id mod 2, true);"
        "r[9] = collision_rectangle(x - 10, y - 6, x + 12, y + 4, (id + 2) mod 4, id mod 3 == 0,"
        "  true);"
        "r[10] = collision_circle(x, y, 9 + id mod 5, all, id mod 2, true);"
        "r[11] = collision_ellipse(x + 14, y + 3, x - 6, y - 8, all, true, id mod 2);"
        "r[12] = collision_line(x - 20, y - 15, x + 25, y + 10, all, id mod 2, true);"
        "r[13] = floor(distance_to_object(all) * 1000);"
        "r[14] = floor(distance_to_object((id + 3) mod 4) * 1000);"
        "r[15] = instance_nearest(x + 30, y - 20, all);"
        "r[16] = instance_nearest(x, y, id mod 4);"
        "r[17] = collision_rectangle(-100, -100, 400, 300, all, false, true);"
        "r[18] = instance_place(x + 1, y, 100001 + (id mod 40));"
        "for (i = 0; i < 19; i += 1) global.h = (global.h * 31 + r[i]) mod 1000003;"
        "if (id mod 13 == 0) move_contact_solid((id * 17) mod 360, 6);"
        "if ((id + global.step) mod 37 == 0) position_destroy(x + 3, y + 3);";
    for (uint32_t seed : {1u, 2u, 3u}) {
        const std::string index = RunRandomWorld(seed, false, 30, queries);
        const std::string walk = RunRandomWorld(seed, true, 30, queries);
        // The counting instance may be destroyed on the way.
        EXPECT_GT(std::count(walk.begin(), walk.end(), 'h'), 8) << seed;
        EXPECT_EQ(index, walk) << seed;
    }
}

// The furthest instance through the index's origins, with its tie rule (whole positions and
// whole query points make equal distances common), in the same changing worlds.
TEST(CollisionPass, TheFurthestInstanceThroughTheIndexIsTheWalks) {
    const std::string queries =
        "var r, i;"
        "r[0] = instance_furthest(x, y, all);"
        "r[1] = instance_furthest(120, 90, all);"
        "r[2] = instance_furthest(x + 0.5, y - 20, id mod 4);"
        "r[3] = instance_furthest(floor(x / 2), 0, (id + 1) mod 4);"
        "r[4] = instance_furthest(-5000, 3, all);"
        "r[5] = instance_furthest(x, y, 100001 + (id mod 40));"
        "for (i = 0; i < 6; i += 1) global.h = (global.h * 31 + r[i]) mod 1000003;"
        "if ((id + global.step) mod 29 == 0) instance_destroy();";
    for (uint32_t seed : {1u, 2u, 3u}) {
        const std::string index = RunRandomWorld(seed, false, 30, queries);
        const std::string walk = RunRandomWorld(seed, true, 30, queries);
        EXPECT_GT(std::count(walk.begin(), walk.end(), 'h'), 8) << seed;
        EXPECT_EQ(index, walk) << seed;
    }
}

}  // namespace
}  // namespace tb
