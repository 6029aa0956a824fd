// Operations a game may call a great many times in one step, each of which must cost the same
// however many times it was called before: numbered tables that hand out the lowest free
// number, paths growing point by point, texts growing piece by piece in instance and global
// variables, and resources copied or merged over and over. Each benchmark runs `range(0)`
// calls in a fresh game; `per_call` should stay flat from 10k to 160k calls.
//
//     cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMBERLO_BENCH=ON
//     ninja -C build-bench bench_growth && build-bench/bench_growth
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "graphics/graphics.h"
#include "resources/game.h"
#include "resources/room.h"
#include "resources/sprite.h"
#include "runner/runner.h"
#include "script/code.h"
#include "script/interpreter.h"
#include "world/instance.h"

namespace tb {
namespace {

// A game with one room, a headless device and two sprites: 0 (8 x 8, one frame) and 1 (the
// same), made as a loaded game makes them.
struct Scene {
    Runner runner;
    Game& game = runner.game;
    CRoom room;
    Graphics g;
    ScriptEngine& engine = runner.engine;
    CInstance self;
    bool ok = true;

    explicit Scene(bool graphics) {
        engine.game = &game;
        engine.room = &room;
        game.last_instance_id = 100000;
        if (graphics) {
            DeviceOptions o;
            o.headless = true;
            o.window_width = 64;
            o.window_height = 64;
            ok = InitDevice(g, o, 64, 64);
            g.game_window.Attach();
            g.game = &game;
        }
        for (int i = 0; i < 2; ++i) {
            auto s = std::make_unique<CSprite>();
            s->Width = s->Height = 8;
            s->frames.emplace_back(8, 8, 0xFF00FF00u);
            s->textures.assign(1, -1);
            if (graphics) CreateSpriteTextures(g.textures, *s);
            game.sprites.Add(std::move(s), "spr" + std::to_string(i));
        }
    }
    bool Run(const std::string& text) {
        CCode code{text, false};
        if (!code.Compile(engine)) return false;
        RValue result;
        return Execute(engine, &self, &self, code, result);
    }
};

// `range(0)` runs of `call` after `setup`, in a fresh scene each time; with `loop` the code
// runs as it is, with N replaced by `range(0)`.
void Calls(benchmark::State& state, bool graphics, const char* setup, const char* call,
           bool loop = false) {
    const int64_t n = state.range(0);
    std::string text = "repeat (" + std::to_string(n) + ") { " + call + " }";
    if (loop) {
        text = call;
        text.replace(text.find('N'), 1, std::to_string(n));
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<Scene>(graphics);
        if (!scene->ok || !scene->Run(setup)) return state.SkipWithError("no scene");
        CCode code{text, false};
        if (!code.Compile(scene->engine)) return state.SkipWithError("does not compile");
        RValue result;
        state.ResumeTiming();
        const bool ran = Execute(scene->engine, &scene->self, &scene->self, code, result);
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
        if (!ran) return state.SkipWithError("does not run");
    }
    state.counters["per_call"] = benchmark::Counter(
        double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DsListCreate(benchmark::State& state) {
    Calls(state, false, "", "ds_list_create()");
}
void BM_PathAddPointSmoothClosed(benchmark::State& state) {
    Calls(state, false, "p = path_add(); path_set_kind(p, 1); path_set_closed(p, true)",
          "path_add_point(p, random(640), random(480), 100)");
}
void BM_PathAddPointStraightOpen(benchmark::State& state) {
    Calls(state, false, "p = path_add(); path_set_closed(p, false)",
          "path_add_point(p, random(640), random(480), 100)");
}
void BM_InstanceTextAppend(benchmark::State& state) {
    Calls(state, false, "s = ''", "s += 'abcd'");
}
void BM_GlobalTextAppend(benchmark::State& state) {
    Calls(state, false, "global.g = ''", "global.g += 'abcd'");
}
void BM_SurfaceCreate(benchmark::State& state) {
    Calls(state, true, "", "surface_create(4, 4)");
}
void BM_ParticleSystemCreate(benchmark::State& state) {
    Calls(state, false, "", "part_system_create()");
}
void BM_SpriteDuplicate(benchmark::State& state) {
    Calls(state, true, "", "sprite_duplicate(0)");
}
// Merging a sprite into itself doubles its frames: the cost per frame added stays flat.
void BM_SpriteMergeIntoItself(benchmark::State& state) {
    Calls(state, true, "", "while (sprite_get_number(0) < N) sprite_merge(0, 0)", true);
}

#define TB_GROWTH(name) \
    BENCHMARK(name)     \
        ->Arg(10000)    \
        ->Arg(20000)    \
        ->Arg(40000)    \
        ->Arg(80000)    \
        ->Arg(160000)   \
        ->Iterations(1) \
        ->Unit(benchmark::kMillisecond)
TB_GROWTH(BM_DsListCreate);
TB_GROWTH(BM_PathAddPointSmoothClosed);
TB_GROWTH(BM_PathAddPointStraightOpen);
TB_GROWTH(BM_InstanceTextAppend);
TB_GROWTH(BM_GlobalTextAppend);
TB_GROWTH(BM_SurfaceCreate);
TB_GROWTH(BM_ParticleSystemCreate);
TB_GROWTH(BM_SpriteDuplicate);
TB_GROWTH(BM_SpriteMergeIntoItself);

}  // namespace
}  // namespace tb

BENCHMARK_MAIN();
