// The runner: the one owner of a running game's state, from start-up to shut-down, and the
// load, prepare and shut-down sequences. Every subsystem is a member, constructed in start-up
// order and destroyed in reverse; built-in functions are handed the runner and reach
// everything through it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dialogs/dialogs.h"
#include "ds/store.h"
#include "extensions/extensions.h"
#include "graphics/graphics.h"
#include "multiplayer/multiplayer.h"
#include "particles/particles.h"
#include "planning/planning.h"
#include "resources/game.h"
#include "resources/included_files.h"
#include "runner/command_line.h"
#include "runner/platform.h"
#include "runner/temp_dir.h"
#include "script/engine.h"
#include "sound/sound_system.h"
#include "system/system_state.h"
#include "world/world.h"

namespace tb {

class Runner {
  public:
    // `platform` (null: the base Platform, which shows nothing) outlives the runner.
    explicit Runner(RunnerOptions options = {}, Platform* platform = nullptr);
    ~Runner();
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // Load, prepare and run. False when the start failed (its message has been shown).
    bool StartRunner();
    bool LoadGame();
    bool PrepareGame();
    // The default run: headless runs on the virtual clock; --steps limits the steps.
    void RunWorld();
    void Shutdown();

    RunnerOptions options;

  private:
    Platform none_;

  public:
    Platform& platform;
    // True once the run was asked to stop from outside; the game loop ends at the next step
    // boundary and the start sequence ends before the game runs.
    std::function<bool()> stop_requested;

    // --- the game's state, in start-up order
    // The language, its built-ins and the one random generator, which is seeded before the
    // temporary directory draws its name from it.
    ScriptEngine engine;

  private:
    bool seeded_;

  public:
    TempDirectory temp;
    // Where the included-file functions export to; its secure flag is the engine's
    // (settings.secure_mode, the one flag), copied in where a context is handed out.
    IncludedFileContext files;
    Game game;            // the resources as loaded
    SystemState system;   // files, INI, registry, programs, parameters
    DialogState dialogs;  // the runner's own windows and where their answers come from
    DataStructures data_structures;
    ParticleState particles;
    PlanningState planning;
    Extensions extensions;
    Multiplayer multiplayer;
    // Samples, music and the CD drive: started by "Preparing sounds" (or by the first sound
    // call of a run that prepared none), released at shut-down.
    std::unique_ptr<SoundSystem> sound;
    Graphics graphics;  // its device is made by "Preparing graphics"
    World world;        // the running game: rooms, instances, the loop's state

  private:
    void Progress(int percent, std::string_view caption);
    void Fail(std::string_view text);
    bool released_ = false;
};

// "Preparing sounds": starts the sound system (through the audio device when `device`) and
// prepares every preloaded sound. Always succeeds.
bool PrepareSounds(Runner& r, bool device);
void ReleaseSounds(Runner& r);
// The runner's sound system, started on the clock when nothing started it yet.
SoundSystem& SoundOf(Runner& r);

}  // namespace tb
