// Steps of a running room: N instances of three objects with Step, Alarm 0 and End step
// events doing light arithmetic, run headless. Reports steps per second for 1,000, 10,000,
// 100,000 and 200,000 instances and the time per instance-step, whose growth should stay linear.
// A fourth object without events fills a quarter of the room: the step must not visit it.
// Times are CPU time of the best of several blocks of steps (the machine is shared).
// `bench_world N [steps]` runs that size alone, for profiling; `bench_world floor [ahead]` times,
// walk by walk, bare walks over the lines the step's walks read (their memory floor).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "cpu_timer.h"
#include "gamefile/settings.h"
#include "resources/game.h"
#include "resources/object.h"
#include "resources/room.h"
#include "runner/compile_stages.h"
#include "runner/runner.h"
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
    Runner runner;
    Game& game = runner.game;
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

    ScriptEngine& engine = runner.engine;
    if (!CompileAllObjects(engine, game)) return 0;
    World& world = runner.world;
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

// The memory floors of the walks of one step of this room (see walk_floor.h), walk by walk in
// step order, in ns per instance of the room: which lines of which instances each walk reads.
// Walkers (object 0) run step, alarm 0 and end step events, counters (1) step events, tickers
// (2) end step events; events read the instance's flags line (1) and variable list (3) and the
// variables' storage, the walkers' step event also the position (0) and box (2) lines. The
// alarm walk read the flags line too until the room's clean stamp spared it, and the removal
// walk is left out while the stamp holds.
struct FloorWalk {
    const char* name;
    double (*time)(const CRoom& room, size_t ahead, int reps);
};

template <class T, class List>
double Time(const CRoom& room, const List& list, size_t ahead, int reps) {
    uint64_t sum = 0;
    const double s = bench::BestPerCall(5, reps, [&] { sum += bench::Walk<T>(list, ahead); });
    if (sum == 1) __builtin_trap();  // keeps the reads
    return s / double(room.instances.size()) * 1e9;
}

template <class T>
double All(const CRoom& room, size_t ahead, int reps) {
    return Time<T>(room, room.instances, ahead, reps);
}

template <int object, class T>
double Of(const CRoom& room, size_t ahead, int reps) {
    return Time<T>(room, room.object_instances[object], ahead, reps);
}

template <int a, class Ta, int b, class Tb>
double Both(const CRoom& room, size_t ahead, int reps) {
    return Of<a, Ta>(room, ahead, reps) + Of<b, Tb>(room, ahead, reps);
}

using bench::Turn;
constexpr int kWalker = 0, kCounter = 1, kTicker = 2;
const FloorWalk kFloorWalks[] = {
    {"remember 0", All<Turn<false, false, 0>>},
    {"alarms 1+4", Of<kWalker, Turn<true, false, 1, 4>>},
    {"alarms 4", Of<kWalker, Turn<true, false, 4>>},
    {"step", Both<kWalker, Turn<false, true, 0, 1, 2, 3>, kCounter, Turn<false, true, 1, 3>>},
    {"motion 0+1", All<Turn<false, false, 0, 1>>},
    {"end step", Both<kWalker, Turn<false, true, 1, 3>, kTicker, Turn<false, true, 1, 3>>},
    {"removal 1", All<Turn<false, false, 1>>},
    {"animate 1w", All<Turn<true, false, 1>>},
};
constexpr size_t kFloorWalkCount = sizeof(kFloorWalks) / sizeof(kFloorWalks[0]);
// Left out of the floor after the change: the alarms' flags line, the removal.
constexpr bool kWalkedBefore[kFloorWalkCount] = {true, true, false, true, true, true, true, true};
constexpr bool kWalkedAfter[kFloorWalkCount] = {true, false, true, true, true, true, false, true};

std::vector<double> MeasureFloor(int instances, size_t ahead) {
    std::vector<double> f(kFloorWalkCount);
    WithRoom(instances, [&](World& world) {
        const CRoom& room = *world.Room();
        const int reps = std::max(2, 2000000 / instances);
        // Walked in step order, so that each walk finds the cache as the step leaves it.
        for (size_t w = 0; w < kFloorWalkCount; ++w) f[w] = kFloorWalks[w].time(room, ahead, reps);
        return 0.0;
    });
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "floor") {
        // `bench_world floor [ahead]`: ns per instance of the room of bare walks over the lines.
        const size_t ahead = argc > 2 ? size_t(std::atoi(argv[2])) : 40;
        const int sizes[] = {1000, 10000, 100000, 200000};
        std::vector<std::vector<double>> f;
        for (int n : sizes) f.push_back(MeasureFloor(n, ahead));
        std::printf("%-12s %9s %9s %9s %9s %9s  (ahead %zu)\n", "walk", "1000", "10000", "100000",
                    "200000", "growth", ahead);
        for (size_t w = 0; w < kFloorWalkCount; ++w) {
            std::printf("%-12s", kFloorWalks[w].name);
            for (const auto& at : f) std::printf(" %9.2f", at[w]);
            std::printf(" %9.2f\n", f.back()[w] - f.front()[w]);
        }
        for (const bool* walked : {kWalkedBefore, kWalkedAfter}) {
            std::printf("%-12s", walked == kWalkedBefore ? "step before" : "step after");
            std::vector<double> sum;
            for (const auto& at : f) {
                double t = 0;
                for (size_t w = 0; w < kFloorWalkCount; ++w) t += walked[w] ? at[w] : 0;
                sum.push_back(t);
                std::printf(" %9.2f", t);
            }
            std::printf(" %9.2f  (x%.2f)\n", sum.back() - sum.front(), sum.back() / sum.front());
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
