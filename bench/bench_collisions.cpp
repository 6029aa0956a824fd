// The collision pass: N moving instances with a collision event against N resting ones, spread
// over a room that grows with N so the density stays the same (16 x 16 boxes, one instance per
// 40 x 40 pixels on average), run headless. Reports steps per second and the time per
// instance-step for N = 2,000, 20,000 and 200,000, whose growth should stay linear, and at
// 20,000 the same world with the pass forced to test all pairs. The pass is also timed alone,
// once on a world left as it is and once with every instance moved by its speed between the
// passes (untimed), as in a step. Times are CPU time of the best of several blocks (the
// machine is shared).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string_view>

#include "cpu_timer.h"
#include "gamefile/settings.h"
#include "resources/game.h"
#include "resources/object.h"
#include "resources/room.h"
#include "runner/compile_stages.h"
#include "runner/runner.h"
#include "walk_floor.h"
#include "world/collision.h"
#include "world/instance.h"
#include "world/instance_ops.h"
#include "world/world.h"

namespace {

using namespace tb;

struct Result {
    double seconds = 0;        // per step
    double pass_seconds = 0;   // per collision pass alone, on the last state
    double moved_seconds = 0;  // per collision pass alone, everything moved before each
    double hits = 0;           // collision events per step, on average
};

// The best of `blocks` blocks of `reps` steps, then of `blocks` blocks of `pass_reps` passes
// alone. The movers leave the room in time, so every size runs the same number of steps.
// With `floor`, the world is handed to it after the first step instead, and nothing is timed.
Result Run(int n, int blocks, int reps, int pass_reps, bool all_pairs,
           const std::function<void(World&)>& floor = {}) {
    Runner runner;
    Game& game = runner.game;
    ResetSettings(game.settings);
    game.last_instance_id = 100000;
    auto sprite = std::make_unique<CSprite>();
    sprite->Width = sprite->Height = 16;
    sprite->frames.emplace_back(16, 16, 0xFF000000);
    sprite->textures.assign(1, -1);
    sprite->Precise = false;
    sprite->ComputeBoundingBox();
    sprite->BuildMasks();
    game.sprites.Add(std::move(sprite), "block");
    for (const char* name : {"mover", "rock"}) {
        auto obj = std::make_unique<CObject>();
        obj->SpriteIndex = 0;
        obj->MaskIndex = -1;
        game.objects.Add(std::move(obj), name);
    }
    game.objects.Get(0)->GetOrCreateEvent(ev_collision, 1)->AddCodeAction("global.hits += 1;");
    game.objects.Get(0)
        ->GetOrCreateEvent(ev_create, 0)
        ->AddCodeAction("direction = (id * 37) mod 360; speed = 2;");

    auto room = std::make_unique<CRoom>();
    const int side = int(std::sqrt(2.0 * n) * 40);
    room->Width = room->Height = side;
    room->Speed = 1000000;
    room->CreationCode = "global.hits = 0;";
    std::mt19937 rng(7);
    for (int i = 0; i < 2 * n; ++i) {
        auto inst = std::make_unique<CInstance>();
        inst->id = ++game.last_instance_id;
        inst->object_index = i % 2;
        inst->x = inst->xstart = double(rng() % uint32_t(side));
        inst->y = inst->ystart = double(rng() % uint32_t(side));
        room->instances.push_back(std::move(inst));
    }
    game.rooms.Add(std::move(room), "room0");
    game.room_order = {0};

    ScriptEngine& engine = runner.engine;
    if (!CompileAllObjects(engine, game)) return {};
    World& world = runner.world;
    world.clock.virtual_time = true;
    world.automatic_draw = false;
    world.collision_all_pairs = all_pairs;
    if (!StartGame(world)) return {};
    Step(world);  // the first step files and settles
    Result r;
    if (floor) {
        floor(world);
        EndGame(world);
        return r;
    }
    r.seconds = bench::BestPerCall(blocks, reps, [&world] { Step(world); });
    RValue hits;
    engine.globals.Get(engine.VariableIdOf("hits"), 0, hits, true);
    r.hits = hits.real / (blocks * reps + 1);
    // The pass alone: its events only count, so the world stays as it is.
    r.pass_seconds = bench::BestPerCall(blocks, pass_reps, [&world] { RunCollisionEvents(world); });
    // The pass after every instance moved, as in a step; the moving is not timed.
    r.moved_seconds = 1e300;
    for (int b = 0; b < blocks; ++b) {
        double spent = 0;
        for (int k = 0; k < pass_reps; ++k) {
            // Forth and back, so that the movers stay in the room however many passes run.
            const double sign = k % 2 ? -1 : 1;
            for (const auto& inst : world.Room()->instances)
                SetPosition(*inst, game, inst->x + sign * inst->hspeed,
                            inst->y + sign * inst->vspeed);
            const double start = bench::ThreadSeconds();
            RunCollisionEvents(world);
            spent += bench::ThreadSeconds() - start;
        }
        r.moved_seconds = std::min(r.moved_seconds, spent / pass_reps);
    }
    EndGame(world);
    return r;
}

// Nanoseconds per instance and step, of the whole step and of the pass alone.
struct PerInstance {
    double step = 0, pass = 0, moved = 0;
};

PerInstance Per(int n, const Result& r) {
    const double d = 2.0 * n / 1e9;
    return {r.seconds / d, r.pass_seconds / d, r.moved_seconds / d};
}

void Print(const char* pass, int n, int steps, const Result& r, const PerInstance& base) {
    const PerInstance p = Per(n, r);
    std::printf("%-9s %7d %7d %5d %9.1f %10.1f %6.2f %11.1f %6.2f %11.1f %6.2f %9.0f\n", pass, n,
                2 * n, steps, 1 / r.seconds, p.step, base.step > 0 ? p.step / base.step : 1.0,
                p.pass, base.pass > 0 ? p.pass / base.pass : 1.0, p.moved,
                base.moved > 0 ? p.moved / base.moved : 1.0, r.hits);
}

}  // namespace

int main(int argc, char** argv) {
    // bench_collisions grid: the sizes without the slow all-pairs world.
    const bool grid_only = argc > 1 && std::string_view(argv[1]) == "grid";
    // bench_collisions floor [ahead]: the memory floor of the walks over every instance (see
    // walk_floor.h): remembering positions reads line 0, moving a mover lines 0 to 2, the
    // removal line 1, the animation changes line 1. The box line 2 alone is what a pass over
    // the instances' own boxes would read; the pass reads the rooms' box arrays instead.
    if (argc > 1 && std::string_view(argv[1]) == "floor") {
        const size_t ahead = argc > 2 ? size_t(std::atoi(argv[2])) : 40;
        std::printf("%7s %7s %10s %10s %10s %10s  ns per instance (ahead %zu)\n", "movers", "total",
                    "line 0", "lines 0-2", "line 2", "1 written", ahead);
        for (int n : {2000, 20000, 200000}) {
            Run(n, 1, 1, 1, false, [&](World& world) {
                const auto& list = world.Room()->instances;
                const int reps = std::max(2, 4000000 / n);
                std::printf("%7d %7zu %10.2f %10.2f %10.2f %10.2f\n", n, list.size(),
                            bench::WalkLines<false, 0>(list, ahead, reps),
                            bench::WalkLines<false, 0, 1, 2>(list, ahead, reps),
                            bench::WalkLines<false, 2>(list, ahead, reps),
                            bench::WalkLines<true, 1>(list, ahead, reps));
            });
        }
        return 0;
    }
    // bench_collisions N [all|grid] [reps]: only that world, for profiling.
    if (argc > 1 && !grid_only) {
        const int n = std::atoi(argv[1]);
        const bool all = argc > 2 && std::string_view(argv[2]) == "all";
        const int reps = argc > 3 ? std::max(1, std::atoi(argv[3])) : all ? 3 : 20;
        Print(all ? "all-pairs" : "grid", n, reps, Run(n, 1, reps, reps, all), {});
        return 0;
    }
    std::printf("%-9s %7s %7s %5s %9s %10s %6s %11s %6s %11s %6s %9s\n", "pass", "movers", "total",
                "steps", "steps/s", "ns/i-step", "growth", "pass ns/i-s", "growth", "moved ns/i",
                "growth", "hits/step");
    PerInstance base;
    for (int n : {2000, 20000, 200000}) {
        // 20 steps at every size; the passes alone about the same work per block.
        const Result r = Run(n, 5, 4, std::max(4, 400000 / n), false);
        Print("grid", n, 20, r, base);
        if (base.step == 0) base = Per(n, r);
        if (n == 20000 && !grid_only) {
            const Result all = Run(n, 1, 2, 2, true);
            Print("all-pairs", n, 2, all, base);
            std::printf(
                "at %d the grid's pass is %.0fx faster than all pairs (%.0fx by whole steps)\n", n,
                all.pass_seconds / r.pass_seconds, all.seconds / r.seconds);
        }
    }
    return 0;
}
