/*
 * Handles the program entry around a platform. AnswerWithoutGame settles command lines that need
 * no game, PrepareProgramInput sets up recording and replay, and RunProgram either prints the
 * game's summary or starts the runner and shuts it down.
 */
#include "runner/program.h"

#include <cstdio>

#include "runner/game_summary.h"
#include "runner/input_options.h"
#include "runner/runner.h"
#include "system/registry.h"
#include "system/registry_command.h"

namespace tb {

bool AnswerWithoutGame(const ParsedCommandLine& cl, int& status) {
    // Checked in this order, so an error wins over --help and --help over --version; status 2
    // marks a bad command line, 0 a plain answer.
    if (!cl.error.empty()) {
        std::fprintf(stderr, "tamberlo: %s\n%s\n(tamberlo --help lists the options)\n",
                     cl.error.c_str(), kUsageLine);
        status = 2;
    } else if (cl.help) {
        std::fputs(kUsage, stdout);
        status = 0;
    } else if (cl.version) {
        std::printf("%s\n", VersionText("tamberlo").c_str());
        status = 0;
    } else if (cl.registry.kind != RegistryCommand::Kind::kNone) {
        Registry registry;
        status = RunRegistryCommand(cl.registry, registry, stdout, stderr);
    } else if (cl.options.game_path.empty()) {
        // No game named is a bad command line: nothing to run and no window to show.
        std::fputs(kUsage, stderr);
        status = 2;
    } else {
        // Only a command line that names a game and asks for nothing else falls through to the
        // run.
        return false;
    }
    return true;
}

bool PrepareProgramInput(const RunnerOptions& options, InputOptions& out) {
    out = InputOptions();
    // --info only reads the game, so the replay and the recording stay empty.
    if (options.info) return true;
    std::string error;
    if (PrepareInputOptions(options, out, error)) return true;
    std::fprintf(stderr, "tamberlo: %s\n", error.c_str());
    return false;
}

int RunProgram(Runner& runner, const RunnerOptions& options) {
    if (options.info) {
        if (!runner.LoadGame()) return 1;
        std::fputs(DescribeGame(runner.game).c_str(), stdout);
        return 0;
    }
    if (!runner.StartRunner()) return 1;
    // Reached only after a successful start; a failed start returns 1 and leaves graphics to be
    // released by the runner's destructor.
    runner.Shutdown();
    return 0;
}

}  // namespace tb
