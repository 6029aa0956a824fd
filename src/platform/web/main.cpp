// tamberlo [options] GAMEFILE, built for wasm and run by node: the desktop program's command
// line and headless contract, with the web platform. Files are the host's (node's file system
// is mounted as it is), so paths mean what they mean natively.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/web/web_platform.h"
#include "runner/command_line.h"
#include "runner/game_summary.h"
#include "runner/input_options.h"
#include "runner/runner.h"
#include "system/registry.h"
#include "system/registry_command.h"

static int RunMain(const std::vector<std::string>& args) {
    tb::ParsedCommandLine cl = tb::ParseCommandLine(args);
    if (!cl.error.empty()) {
        std::fprintf(stderr, "tamberlo: %s\n%s\n(tamberlo --help lists the options)\n",
                     cl.error.c_str(), tb::kUsageLine);
        return 2;
    }
    if (cl.help) {
        std::fputs(tb::kUsage, stdout);
        return 0;
    }
    if (cl.version) {
        std::printf("%s\n", tb::VersionText("tamberlo").c_str());
        return 0;
    }
    if (cl.registry.kind != tb::RegistryCommand::Kind::kNone) {
        tb::Registry registry;
        return tb::RunRegistryCommand(cl.registry, registry, stdout, stderr);
    }
    if (cl.options.game_path.empty()) {
        std::fputs(tb::kUsage, stderr);
        return 2;
    }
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
    if (!cl.options.info) {
        std::string error;
        if (!tb::PrepareInputOptions(cl.options, input_options, error)) {
            std::fprintf(stderr, "tamberlo: %s\n", error.c_str());
            return 2;
        }
    }
    tb::WebPlatform platform(std::move(input_options));
    tb::Runner runner(cl.options, &platform);
    if (cl.options.info) {
        if (!runner.LoadGame()) return 1;
        std::fputs(tb::DescribeGame(runner.game).c_str(), stdout);
        return 0;
    }
    if (!runner.StartRunner()) return 1;
    runner.Shutdown();
    return 0;
}

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const int status = RunMain(args);
    // Standard output is a JS stream: flush it before node ends the program.
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}
