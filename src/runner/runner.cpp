/*
 * Builds and drives the runner. The constructor wires the subsystems together, LoadGame reads the
 * file and copies its error settings into the engine, PrepareGame exports the included files and
 * runs the compile, sound and graphics stages with progress, and StartRunner chains them, opens
 * the debug window and hands the run to the platform. Every failure goes through Fail, which hides
 * the loading window before the message. Free functions give the script engine and the platform's
 * defaults a way back to the runner's world, extensions and sound system; Shutdown releases
 * graphics, then sound, then the exported files.
 */
#include "runner/runner.h"

#include "functions/builtin_variables.h"
#include "functions/register.h"
#include "runner/compile_stages.h"
#include "runner/game_file.h"
#include "runner/messages.h"
#include "sound/sound_system.h"
#include "system/file_bytes.h"
#include "system/paths.h"
#include "system/priority.h"

namespace tb {

namespace {

// Returns true only so it can initialise seeded_ in the member list, between engine and temp; a
// --seed is stored as the fixed seed before Randomize is called.
bool Seed(RandomGenerator& random, const RunnerOptions& options) {
    if (options.seed) random.fixed_seed = uint32_t(*options.seed);
    random.Randomize();
    return true;
}

}  // namespace

// Initialisers run in declaration order: platform binds to none_ when p is null, and seeded_ runs
// before temp draws its name from the generator.
Runner::Runner(RunnerOptions opts, Platform* p)
    : options(std::move(opts)),
      platform(p ? *p : none_),
      engine(*this),
      seeded_(Seed(engine.random, options)),
      temp([this](int n) { return int(engine.random.Below(uint32_t(n))); },
           [this](std::string_view text) { platform.Message(text); }),
      multiplayer(game.guid),
      world(game, engine, graphics, particles, extensions, sound) {
    RegisterBuiltinVariables(engine);
    RegisterAllFunctions(engine.functions);
    engine.game = &game;
    // Read once at start: a user who switches it on while a game runs gets it next time.
    engine.settings.secure_mode = options.secure || ReadSecureModeFlag(system.registry);
    system.parameters = options.arguments;
    // Secure mode starts off here; PrepareGame and Shutdown copy the engine's flag in before using
    // the context.
    files = {temp.Path(), false, [this](std::string_view text) { platform.Message(text); }};
    ConnectScoreTables(dialogs, system.registry);
    // Attach comes before the fallback below, so a message box the platform installs is kept.
    platform.Attach(*this);
    // A constant that is not valid ends the preparation: its message is part of the failure.
    if (!engine.host.message_box) engine.host.message_box = [this](std::string_view t) { Fail(t); };
}

Runner::~Runner() {
    // What was made on the device goes while the device exists.
    if (!released_) platform.ReleaseGraphics(*this);
}

// --- what the layers below reach through their owner

World& WorldOf(ScriptEngine& engine) {
    return engine.runner.world;
}

bool CallExtensionFunction(ScriptEngine& engine, int index, CInstance* self, CInstance* other,
                           int argc, const RValue* args, RValue& result) {
    return CallExtension(engine, engine.runner.extensions, index, self, other, argc, args, result);
}

void AbortGame(ScriptEngine& engine) {
    // The loop ends the game at the next point it checks.
    engine.runner.world.pending_change = kChangeAbort;
}

void ClearInput(ScriptEngine& engine) {
    engine.runner.world.input.Clear();
}

// --- the sound system's start and end

bool PrepareSounds(Runner& r, bool device) {
    // The platform's default passes false, rendering the mix on the clock without an audio device.
    SoundOptions o;
    o.device = device;
    o.audio_file = r.options.audio_file;
    o.message = [&r](std::string_view text) { r.platform.Message(text); };
    r.sound = StartSoundSystem(r.engine.random, r.temp.Path(), o, r.options.game_path);
    // Only sounds marked Preload are prepared now; empty slots in the list are skipped.
    for (auto& snd : r.game.sounds.items)
        if (snd && snd->Preload) PrepareSound(*r.sound, *snd);
    return true;
}

void ReleaseSounds(Runner& r) {
    // Each sound's sample handle is reset to -1 along with the system that owned it.
    r.sound.reset();
    for (auto& snd : r.game.sounds.items)
        if (snd) snd->sample = -1;
}

SoundSystem& SoundOf(Runner& r) {
    // Started on first use, with default options and no game path, when no "Preparing sounds"
    // stage ran.
    if (!r.sound) r.sound = StartSoundSystem(r.engine.random, r.files.temp_dir, {}, "");
    return *r.sound;
}

// --- the platform's defaults

bool Platform::PrepareSounds(Runner& r) {
    return tb::PrepareSounds(r, false);
}

void Platform::RunGame(Runner& r) {
    r.RunWorld();
}

void Platform::ReleaseSound(Runner& r) {
    ReleaseSounds(r);
}

// --- the start

void Runner::Progress(int percent, std::string_view caption) {
    platform.Progress(percent, caption);
}

void Runner::Fail(std::string_view text) {
    // A failure ends the start: the loading window goes before its message is shown.
    platform.HideLoadWindow();
    platform.Fail(text);
}

bool Runner::LoadGame() {
    // Without a game path nothing is read and no message is shown.
    if (options.game_path.empty()) return false;
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(HostPath(options.game_path), bytes)) {
        Fail(msg::kCannotRead);
        return false;
    }

    LoadContext ctx;
    ctx.temp_dir = temp.Path();
    // Load callbacks route through the runner, so a failure in the middle of the load also hides
    // the loading window.
    ctx.progress = [this](int p, std::string_view c) { Progress(p, c); };
    ctx.message = [this](std::string_view text) { platform.Message(text); };
    ctx.failure = [this](std::string_view text) { Fail(text); };
    ctx.find_builtin = [this](std::string_view name) { return engine.functions.Find(name); };
    HeaderSteps steps;
    steps.show_load_window = [this](const Game& g) { platform.ShowLoadWindow(g); };
    steps.load_graphics_library = [this] { return platform.LoadGraphicsLibrary(*this); };
    std::string failure = LoadGameFile(std::move(bytes), game, ctx, steps);
    if (!failure.empty()) {
        Fail(failure);
        return false;
    }
    // Libraries the game names are looked for beside the game file first.
    const std::string path = HostPath(options.game_path);
    // For "games/demo.gm" the folder is "games/"; a bare file name gives ".".
    const size_t slash = path.rfind('/');
    extensions.external.search.game_folder =
        slash == path.npos ? std::string(".") : path.substr(0, slash + 1);
    const GameSettings& s = game.settings;
    // The game's error settings reach the engine only after a successful load.
    engine.settings.uninitialized_as_zero = s.UninitializedAsZero;
    engine.settings.display_errors = s.DisplayErrors;
    engine.settings.write_errors = s.WriteErrors;
    engine.settings.abort_on_error = s.AbortOnError;
    return true;
}

bool Runner::PrepareGame() {
    SetProcessPriority(game.settings.Priority);

    Progress(50, "Extracting included files");
    // The engine's secure flag is the one that counts; it is copied in before exporting.
    files.secure_mode = engine.settings.secure_mode;
    if (!ExportAll(game.included_files, files)) {
        Fail(msg::kExtract);
        return false;
    }
    // Stages run in order and stop at the first failure, each showing its own message; extension
    // constants come before user constants, and scripts are compiled before time lines and
    // objects.
    struct Stage {
        int percent;
        const char* caption;
        const char* failure;
        std::function<bool()> run;
    } const sequence[] = {
        {54, "Preparing extension pacakges", msg::kPrepareExtensions,
         [this] {
             return DefineExtensionConstants(engine, game) &&
                    PrepareExtensions(engine, extensions, game, temp.Path());
         }},
        {56, "Preparing constants", msg::kConstants,
         [this] { return engine.DefineUserConstants(); }},
        {58, "Compiling scripts", msg::kCompileScripts,
         [this] { return CompileAllScripts(engine, game); }},
        {70, "Compiling time line actions", msg::kCompileTimeLines,
         [this] { return CompileAllTimeLines(engine, game); }},
        {72, "Compiling object actions", msg::kCompileObjects,
         [this] { return CompileAllObjects(engine, game); }},
        {80, "Preparing sounds", msg::kPrepareSounds,
         [this] { return platform.PrepareSounds(*this); }},
    };
    for (const Stage& stage : sequence) {
        Progress(stage.percent, stage.caption);
        if (!stage.run()) {
            Fail(stage.failure);
            return false;
        }
    }
    // Kept out of the table because its failure shows its own message and must release the sound
    // already started.
    Progress(90, "Preparing graphics");
    if (!platform.PrepareGraphics(*this)) {
        platform.ReleaseSound(*this);
        return false;
    }
    Progress(100, "Ready");
    platform.HideLoadWindow();
    return true;
}

bool Runner::StartRunner() {
    try {
        // An exception while loading is taken as a corrupt file; one while preparing or running is
        // reported as unexpected.
        if (!LoadGame()) return false;
    } catch (const std::exception&) {
        Fail(msg::kCorrupted);
        return false;
    }
    try {
        if (!PrepareGame()) {
            // A step that failed with its own message (the graphics) leaves nothing behind.
            platform.HideLoadWindow();
            return false;
        }
        // An outside stop between preparing and running counts as a successful start with no run.
        if (stop_requested && stop_requested()) return true;
        if (game.debug || options.debug) platform.OpenDebugWindow(*this);
        platform.RunGame(*this);
        return true;
    } catch (const std::exception&) {
        Fail(msg::kUnexpected);
        return false;
    }
}

void Runner::RunWorld() {
    world.clock.virtual_time = options.headless;
    world.steps_left = options.steps;
    // Set before AttachWorld, so the platform attaches its hooks to a world already configured.
    world.hooks.stop_requested = stop_requested;
    platform.AttachWorld(*this, world);
    RunGame(world);
}

void Runner::Shutdown() {
    // released_ is set right after, so the destructor does not release graphics a second time.
    platform.ReleaseGraphics(*this);
    released_ = true;
    platform.ReleaseSound(*this);
    // Included files are removed under the engine's current secure flag, the same one used when
    // exporting.
    files.secure_mode = engine.settings.secure_mode;
    RemoveAll(game.included_files, files);
}

}  // namespace tb
