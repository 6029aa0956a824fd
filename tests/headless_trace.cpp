/*
 * Runs a game headless through the real Runner by first writing it to a scratch file. A recording
 * platform appends failures, debug messages and script errors to one trace in the order they fire.
 */
#include "headless_trace.h"

#include "harness.h"
#include "recording_platform.h"
#include "runner/game_file.h"
#include "runner/runner.h"

namespace tb::test {

std::vector<std::string> HeadlessTrace(const Game& g, int64_t steps) {
    ScratchDir dir;
    WriteBytes(dir.path / "g.bin", pack::WriteGameFile(g));
    std::vector<std::string> trace;
    RunnerOptions options;
    options.headless = true;
    options.steps = steps;
    options.game_path = (dir.path / "g.bin").string();
    test::RecordingPlatform host;
    host.fail = [&](std::string_view t) { trace.push_back("fail: " + std::string(t)); };
    host.script.debug_message = [&](std::string_view t) { trace.emplace_back(t); };
    host.script.show_error = [&](std::string_view t, bool) {
        trace.push_back("error: " + std::string(t));
        // Choosing ignore lets the run continue past a script error, so later steps can still add
        // lines.
        return ErrorChoice::kIgnore;
    };
    Runner runner(options, &host);
    runner.StartRunner();
    runner.Shutdown();
    return trace;
}

}  // namespace tb::test
