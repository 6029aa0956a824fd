// The recording and the replay named on the command line.
#pragma once

#include <string>

#include "runner/command_line.h"
#include "world/input_system.h"

namespace tb {

// Reads and checks the replay, creates the recording. False with the reason in `error`.
bool PrepareInputOptions(const RunnerOptions& options, InputOptions& out, std::string& error);

}  // namespace tb
