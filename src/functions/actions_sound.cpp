// The sound and CD actions.
#include "functions/actions_common.h"
#include "functions/register.h"
#include "functions/shared_handlers.h"
#include "resources/game.h"
#include "resources/sound.h"
#include "script/errors.h"
#include "sound/sound_system.h"

namespace tb {

namespace {

using namespace actions;

// The sample of the sound named by the first argument; -1 after `missing` when there is no
// such sound.
int SampleOf(Runner& r, const RValue& v, const char* missing) {
    // An unknown sound shows the caller's message; the -1 makes the callers do nothing.
    CSound* sound = r.game.sounds.Get(Int(v));
    if (!sound) {
        ShowRuntimeError(r.engine, missing, false);
        return -1;
    }
    // SoundSample may also give a negative sample, which the callers skip in the same way.
    return SoundSample(SoundOf(r), *sound);
}

TB_ACTION(action_sound) {
    const int sample = SampleOf(r, a[0], "Trying to play non-existing sound.");
    // The second argument counts as set from 0.5 upward.
    if (sample >= 0) SoundOf(r).engine.Play(sample, Number(a[1]) >= 0.5);
}

TB_ACTION(action_end_sound) {
    const int sample = SampleOf(r, a[0], "Trying to stop non-existing sound.");
    if (sample >= 0) SoundOf(r).engine.Stop(sample);
}

TB_ACTION(action_cd_play) {
    // The first and last track numbers go to cd_play unchanged.
    CallBuiltin<2>(kCdPlay, r, self, other, {a[0], a[1]});
}

TB_ACTION(action_cd_stop) {
    CallBuiltin<0>(kCdStop, r, self, other, {});
}

TB_ACTION(action_cd_pause) {
    CallBuiltin<0>(kCdPause, r, self, other, {});
}

TB_ACTION(action_cd_resume) {
    CallBuiltin<0>(kCdResume, r, self, other, {});
}

}  // namespace

// Each count is how many arguments the action list passes.
void RegisterSoundActions(FunctionRegistry& r) {
    r.Register("action_sound", &action_sound, 2);
    r.Register("action_end_sound", &action_end_sound, 2);
    r.Register("action_cd_play", &action_cd_play, 2);
    r.Register("action_cd_stop", &action_cd_stop, 0);
    r.Register("action_cd_pause", &action_cd_pause, 0);
    r.Register("action_cd_resume", &action_cd_resume, 0);
}

}  // namespace tb
