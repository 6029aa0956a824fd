// Steps of a running room: N instances of three objects with Step, Alarm 0 and End step
// events doing light arithmetic, run headless. Reports steps per second for 1,000, 10,000,
// 100,000 and 200,000 instances and the time per instance-step, whose growth should stay linear.
// A fourth object without events fills a quarter of the room: the step must not visit it.
// Times are CPU time of the best of several blocks of steps (the machine is shared).
// `bench_world N [steps]` runs that size alone, for profiling; `bench_world floor [ahead]` times
// bare walks over the lines the walks over every instance read (their memory floor).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "cpu_timer.h"
#include "resources/object.h"
#include "resources/room.h"
#include "runner/compile_stages.h"
#include "runner/game.h"
#include "runner/settings.h"
#include "script/engine.h"
#include "walk_floor.h"
#include "world/events.h"
#include "world/world.h"

namespace {

using namespace tb;

void AddObject(Game& game, const char* name,
               std::initializer_list<std::pair<int, const char*>> events) {
    auto obj = std::make_unique<CObject>();
    for (const auto& [kind_number, code] : events)
        obj->GetOrCreateEvent(kind_number / 1000, kind_number % 1000)->AddCodeAction(code);
    game.objects.Add(std::move(obj), name);
}

// Times what `measure` does with a running room of `instances` instances after its first step.
template <class Measure>
double WithRoom(int instances, Measure&& measure) {
    Game game;
    ResetSettings(game.settings);
    game.last_instance_id = 100000;
    AddObject(game, "walker",
              {{3000, "v = x * 0.5 + y; x += 1; if (x > 1000) x = 0;"},
               {2000, "alarm[0] = 10; n += 1;"},
               {3002, "t = v + 1;"}});
    AddObject(game, "counter", {{3000, "c += 1;"}, {0, "alarm[0] = 1 + id mod 10; c = 0;"}});
    AddObject(game, "ticker", {{3002, "s = c * 2;"}, {0, "c = 0; s = 0;"}});
    AddObject(game, "idle", {});
    auto room = std::make_unique<CRoom>();
    room->Width = 1024;
    room->Height = 768;
    room->Speed = 1000000;
    for (int i = 0; i < instances; ++i) {
        auto inst = std::make_unique<CInstance>();
        inst->id = ++game.last_instance_id;
        inst->object_index = i % 4;
        inst->x = inst->xstart = double(i % 1000);
        inst->y = inst->ystart = double(i / 1000);
        room->instances.push_back(std::move(inst));
    }
    game.rooms.Add(std::move(room), "room0");
    game.room_order = {0};

    ScriptEngine engine;
    engine.game = &game;
    if (!CompileAllObjects(engine, game)) return 0;
    World world(game, engine);
    world.clock.virtual_time = true;
    if (!StartGame(world)) return 0;
    Step(world);  // the first step sorts and settles
    const double seconds = measure(world);
    EndGame(world);
    return seconds;
}

// CPU seconds per step, the best of `blocks` blocks of `reps` steps.
double Run(int instances, int blocks, int reps) {
    return WithRoom(instances, [&](World& world) {
        return bench::BestPerCall(blocks, reps, [&world] { Step(world); });
    });
}

// The memory floors of the walks over every instance (see walk_floor.h): remembering positions
// reads line 0, moving lines 0 and 1, the removal line 1, the animation changes line 1.
struct Floor {
    double line0, lines01, line1, line1_written;
};

Floor MeasureFloor(int instances, size_t ahead) {
    Floor f{};
    WithRoom(instances, [&](World& world) {
        const CRoom& room = *world.Room();
        const int reps = std::max(2, 2000000 / instances);
        f.line0 = bench::WalkLines<false, 0>(room.instances, ahead, reps);
        f.lines01 = bench::WalkLines<false, 0, 1>(room.instances, ahead, reps);
        f.line1 = bench::WalkLines<false, 1>(room.instances, ahead, reps);
        f.line1_written = bench::WalkLines<true, 1>(room.instances, ahead, reps);
        return 0.0;
    });
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "floor") {
        // `bench_world floor [ahead]`: ns per instance of bare walks over the lines.
        const size_t ahead = argc > 2 ? size_t(std::atoi(argv[2])) : 40;
        std::printf("%10s %10s %10s %10s %10s  (ahead %zu)\n", "instances", "line 0", "lines 0+1",
                    "line 1", "1 written", ahead);
        for (int n : {1000, 10000, 100000, 200000}) {
            const Floor f = MeasureFloor(n, ahead);
            std::printf("%10d %10.2f %10.2f %10.2f %10.2f\n", n, f.line0, f.lines01, f.line1,
                        f.line1_written);
        }
        return 0;
    }
    std::printf("%10s %8s %12s %14s %16s\n", "instances", "steps", "s/step", "steps/s",
                "ns/instance-step");
    auto report = [](int n, int blocks, int reps, double base) {
        const double s = Run(n, blocks, reps);
        const double per = s / n * 1e9;
        std::printf("%10d %8d %12.6f %14.1f %16.1f  (x%.2f of 1,000)\n", n, blocks * reps, s, 1 / s,
                    per, base > 0 ? per / base : 1.0);
        return per;
    };
    if (argc > 1) {
        const int steps = argc > 2 ? std::atoi(argv[2]) : 10;
        report(std::atoi(argv[1]), 1, steps, 0);
        return 0;
    }
    double base = 0;
    for (int n : {1000, 10000, 100000, 200000}) {
        // About the same work per block at every size.
        const int reps = std::max(2, 20000000 / n / 100);
        const double per = report(n, 5, reps, base);
        if (base == 0) base = per;
    }
    return 0;
}
