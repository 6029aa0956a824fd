// The page's runner: the page calls main with the desktop program's command line (the game
// file a path in the browser's memory file system). Messages go to the page through standard
// output and error; the exit status says how the run ended.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/web/page_platform.h"
#include "runner/command_line.h"
#include "runner/input_options.h"
#include "runner/runner.h"

static int RunPage(const std::vector<std::string>& args) {
    tb::ParsedCommandLine cl = tb::ParseCommandLine(args);
    if (!cl.error.empty()) {
        std::fprintf(stderr, "tamberlo: %s\n", cl.error.c_str());
        return 2;
    }
    if (cl.options.game_path.empty()) {
        std::fputs("tamberlo: no game file was given\n", stderr);
        return 2;
    }
    tb::InputOptions input_options;
    std::string error;
    if (!tb::PrepareInputOptions(cl.options, input_options, error)) {
        std::fprintf(stderr, "tamberlo: %s\n", error.c_str());
        return 2;
    }
    tb::PagePlatform platform(std::move(input_options));
    tb::Runner runner(cl.options, &platform);
    if (!runner.StartRunner()) return 1;
    runner.Shutdown();
    return 0;
}

int main(int argc, char** argv) {
    const int status = RunPage(std::vector<std::string>(argv + 1, argv + argc));
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}
