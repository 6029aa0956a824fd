// tamberlo [options] GAMEFILE, built for wasm and run by node: the desktop program's command
// line and headless contract, with the web platform. Files are the host's (node's file system
// is mounted as it is), so paths mean what they mean natively.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/web/web_platform.h"
#include "runner/command_line.h"
#include "runner/program.h"
#include "runner/runner.h"

static int RunMain(const std::vector<std::string>& args) {
    tb::ParsedCommandLine cl = tb::ParseCommandLine(args);
    int status = 0;
    if (tb::AnswerWithoutGame(cl, status)) return status;
    if (!cl.options.info && !cl.options.frames_dir.empty()) {
        // Without a page there is no canvas to draw frames on.
        std::fprintf(stderr,
                     "tamberlo: cannot write frames to %s: nothing is drawn without a "
                     "page\n",
                     cl.options.frames_dir.c_str());
        return 2;
    }
    if (!cl.options.headless && !cl.options.info) {
        std::fputs("tamberlo: without a page only --headless runs\n", stderr);
        return 2;
    }
    tb::InputOptions input_options;
    if (!tb::PrepareProgramInput(cl.options, input_options)) return 2;
    tb::WebPlatform platform(std::move(input_options));
    tb::Runner runner(cl.options, &platform);
    return tb::RunProgram(runner, cl.options);
}

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const int status = RunMain(args);
    // Standard output is a JS stream: flush it before node ends the program.
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}
