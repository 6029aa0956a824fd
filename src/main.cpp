// tamberlo [options] GAMEFILE
#include <cstdio>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "runner/command_line.h"
#include "runner/program.h"
#include "runner/runner.h"
#include "system/big_stack.h"
#include "system/stop_signals.h"
#include "system/writable_folder.h"

static int RunMain(const std::vector<std::string>& args) {
    tb::ParsedCommandLine cl = tb::ParseCommandLine(args);
    int status = 0;
    if (tb::AnswerWithoutGame(cl, status)) return status;
    if (!cl.options.info && !cl.options.frames_dir.empty()) {
        // A run whose frames cannot be written is refused before it starts, not run blind.
        std::string why;
        if (!tb::PrepareWritableFolder(cl.options.frames_dir, why)) {
            std::fprintf(stderr, "tamberlo: cannot write frames to %s: %s\n",
                         cl.options.frames_dir.c_str(), why.c_str());
            return 2;
        }
    }
    tb::InputOptions input_options;
    if (!tb::PrepareProgramInput(cl.options, input_options)) return 2;
    tb::DesktopPlatform platform(cl.options.headless || cl.options.info, std::move(input_options));
    tb::Runner runner(cl.options, &platform);
    // From here on a stop request ends the run cleanly; the temporary directory exists.
    tb::InstallStopSignals(runner.temp.Path());
    runner.stop_requested = [] { return tb::StopSignal() != 0; };
    return tb::RunProgram(runner, cl.options);
}

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Everything runs on one thread with room for deeply nested script calls.
    const int status = tb::RunWithStack(size_t(512) << 20, [&] { return RunMain(args); });
    // Stopped by a signal: everything is shut down; end the way the signal asks.
    tb::FinishStopSignal();
    return status;
}
