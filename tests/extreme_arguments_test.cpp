// Every built-in function called with extreme numbers and a long text in each argument position,
// in a headless run (graphics, sound, files) of a game in a scratch working directory with
// secure mode on. A call may answer with a script error; under the sanitizers it must never
// overflow, read out of bounds or crash. The registry is walked in shards so that ctest runs
// them side by side.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"
#include "platform/desktop.h"
#include "resources/object.h"
#include "resources/room.h"
#include "runner/runner.h"
#include "script/engine.h"
#include "script/registry.h"
#include "world/instance.h"
#include "world/world.h"

namespace tb {
namespace {

namespace fs = std::filesystem;

// Left out, each for its reason; everything else registered is called.
const std::set<std::string_view> kExcluded = {
    // End or restart the game, or (show_error with a true flag) abort it.
    "game_end", "game_restart", "action_restart_game", "show_error",
    // Wait for a real key or button.
    "keyboard_wait", "mouse_wait",
    // Start other programs.
    "execute_program", "execute_shell",
    // Change the scheduling priority of the test process itself.
    "set_program_priority",
    // Reach the network and wait there for answers (hundreds of milliseconds a call); their
    // packets are covered by the transport's fuzz target.
    "mplay_init_ipx", "mplay_init_tcpip", "mplay_init_modem", "mplay_init_serial",
    "mplay_session_find", "mplay_session_create", "mplay_session_join", "mplay_ipaddress"};

constexpr int kShards = 8;
// Variadic functions are called with this many arguments.
constexpr int kVariadicArguments = 4;

std::vector<RValue> ExtremeValues() {
    // 1e12 has a 64-bit integer but overflows once scaled (milliseconds to sound frames).
    return {RValue::Real(1e12),
            RValue::Real(1e300),
            RValue::Real(-1e300),
            RValue::Real(std::numeric_limits<double>::quiet_NaN()),
            RValue::Real(2147483648.0),
            RValue::Real(-2147483649.0),
            RValue::String(RString(std::string(70 * 1024, 'a')))};
}

struct Sweep {
    int calls = 0;
    std::vector<std::string> names;  // of the functions called
};

// Calls functions [from, to) of the registry, each with every extreme in every position and
// real 0 elsewhere. Each call starts from a clean error state and leaves no room change behind.
void SweepRange(Runner& runner, int from, int to, Sweep& sweep) {
    ScriptEngine& engine = runner.engine;
    World& world = runner.world;
    const std::vector<RValue> extremes = ExtremeValues();
    for (int id = from; id < to; ++id) {
        const FunctionEntry& f = engine.functions.At(id);
        if (kExcluded.contains(f.name)) continue;
        const int argc = f.argc < 0 ? kVariadicArguments : f.argc;
        sweep.names.push_back(f.name);
        if (std::getenv("SWEEP_VERBOSE")) std::fprintf(stderr, "%s\n", f.name.c_str());
        for (int position = 0; position < std::max(argc, 1); ++position) {
            for (const RValue& extreme : extremes) {
                std::vector<RValue> args(kMaxArguments, RValue::Real(0));
                if (argc > 0) args[size_t(position)] = extreme;
                CRoom* room = world.Room();
                CInstance* self =
                    room && !room->instances.empty() ? room->instances[0].get() : nullptr;
                RValue result;
                f.handler(runner, self, self, argc, result, args.data());
                ++sweep.calls;
                engine.errors.pending = false;
                engine.errors.aborting = false;
                world.pending_change = kNoChange;
                if (argc == 0) break;
            }
        }
    }
}

class ExtremeArguments : public ::testing::TestWithParam<int> {};

TEST_P(ExtremeArguments, EveryBuiltinTakesEveryExtremeInEveryPosition) {
    test::ScratchDir dir;
    const fs::path cwd = fs::current_path();
    fs::create_directories(dir.path / "work");
    ASSERT_EQ(chdir((dir.path / "work").c_str()), 0);

    Game g = test::MinimalGame();
    test::AddCodeObject(g, "sweeper", 0, 0, "show_debug_message('sweep')");
    auto inst = std::make_unique<CInstance>();
    inst->id = ++g.last_instance_id;
    inst->object_index = 0;
    g.rooms.Get(0)->instances.push_back(std::move(inst));
    test::WriteBytes(dir.path / "g.bin", pack::WriteGameFile(g));

    // The desktop platform, headless, with its message boxes silenced.
    struct Quiet : DesktopPlatform {
        Quiet() : DesktopPlatform(true) {}
        void Message(std::string_view) override {}
    } platform;
    RunnerOptions options;
    options.headless = true;
    options.secure = true;
    options.steps = 2;
    options.game_path = (dir.path / "g.bin").string();
    Runner* running = nullptr;
    Sweep sweep;
    bool swept = false;
    const auto debug_message = [&](std::string_view text) {
        if (text != "sweep" || swept) return;
        swept = true;
        const int count = running->engine.functions.Count();
        const int shard = GetParam();
        SweepRange(*running, count * shard / kShards, count * (shard + 1) / kShards, sweep);
    };
    {
        Runner runner(options, &platform);
        running = &runner;
        runner.engine.host.show_error = [](std::string_view, bool) { return ErrorChoice::kIgnore; };
        runner.engine.host.debug_message = debug_message;
        testing::internal::CaptureStdout();
        EXPECT_TRUE(runner.StartRunner());
        runner.Shutdown();
        testing::internal::GetCapturedStdout();
    }
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    ASSERT_TRUE(swept);
    EXPECT_GT(sweep.calls, 100) << sweep.names.front() << " .. " << sweep.names.back();
}

INSTANTIATE_TEST_SUITE_P(Shards, ExtremeArguments, ::testing::Range(0, kShards));

}  // namespace
}  // namespace tb
