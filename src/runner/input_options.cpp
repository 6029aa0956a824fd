/*
 * Loads the replay named on the command line, with its dialogs, and turns replaying on; opens a
 * recorder for a named recording file; stops with false at the first failure.
 */
#include "runner/input_options.h"

#include <memory>

#include "world/replay.h"

namespace tb {

bool PrepareInputOptions(const RunnerOptions& options, InputOptions& out, std::string& error) {
    // Reset first, so nothing from the caller's earlier options survives.
    out = InputOptions();
    if (!options.replay_file.empty()) {
        if (!LoadReplay(options.replay_file, out.replay, error, &out.dialogs)) return false;
        out.replaying = true;
    }
    if (!options.record_file.empty()) {
        auto recorder = std::make_shared<ReplayRecorder>();
        if (!recorder->Open(options.record_file, error)) return false;
        out.recorder = std::move(recorder);
    }
    return true;
}

}  // namespace tb
