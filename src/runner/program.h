// What every platform's program entry does around its own platform: the command lines that
// need no game, the recording and replay, and the run itself.
#pragma once

#include "runner/command_line.h"
#include "world/input_system.h"

namespace tb {

class Runner;

// Answers a command line that needs no game (a bad one, --help, --version, the registry
// commands, no game named): true, with the exit status in `status`, when it did.
bool AnswerWithoutGame(const ParsedCommandLine& cl, int& status);

// The recording and the replay the options name (none for --info); false after saying why.
bool PrepareProgramInput(const RunnerOptions& options, InputOptions& out);

// Prints the game's summary (--info) or runs the game; the program's exit status.
int RunProgram(Runner& runner, const RunnerOptions& options);

}  // namespace tb
