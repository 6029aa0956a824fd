// The sound functions: playing, volume, pan, effects and 3D placement of sound resources,
// and the global volume, tempo and search directory.
#include <cmath>

#include "functions/arguments.h"
#include "functions/register.h"
#include "resources/game.h"
#include "runner/runner.h"
#include "script/errors.h"
#include "script/registry.h"
#include "sound/sound_system.h"

namespace tb {

namespace {

// Gives every handler the registry's signature. The two instance pointers stay unnamed, and the
// other parameters are marked maybe_unused because many handlers ignore them.
#define TB_SOUND_HANDLER(name)                                              \
    void name(Runner& r, CInstance*, CInstance*, [[maybe_unused]] int argc, \
              [[maybe_unused]] RValue& result, [[maybe_unused]] const RValue* args)

constexpr const char* kNoSound = "Sound does not exist.";

// Arg returns this for any index at or past argc, so a short call reads default RValue values,
// converted by Number and Int, instead of reading past the array.
const RValue kNoArgument;

const RValue& Arg(int argc, const RValue* args, int i) {
    return i < argc ? args[i] : kNoArgument;
}
double Real(int argc, const RValue* args, int i) {
    return Number(Arg(argc, args, i));
}
int32_t Whole(int argc, const RValue* args, int i) {
    return Int(Arg(argc, args, i));
}

// The sample of the sound named by the first argument (prepared on first use), or -1 after
// "Sound does not exist." for a sound that does not exist.
int SampleArg(Runner& r, int argc, const RValue* args) {
    CSound* snd = r.game.sounds.Get(Whole(argc, args, 0));
    if (!snd) {
        ShowRuntimeError(r.engine, kNoSound, false);
        return -1;
    }
    return SoundSample(SoundOf(r), *snd);
}

SoundEngine& Engine(Runner& r) {
    return SoundOf(r).engine;
}

// Like every handler built on SampleArg, this reaches the engine only for a sample of 0 or more; a
// bad index has already been reported by then.
TB_SOUND_HANDLER(sound_play) {
    int s = SampleArg(r, argc, args);
    if (s >= 0) Engine(r).Play(s, false);
}

// The same as sound_play, except that the second argument to Play is true.
TB_SOUND_HANDLER(sound_loop) {
    int s = SampleArg(r, argc, args);
    if (s >= 0) Engine(r).Play(s, true);
}

TB_SOUND_HANDLER(sound_stop) {
    int s = SampleArg(r, argc, args);
    if (s >= 0) Engine(r).Stop(s);
}

TB_SOUND_HANDLER(sound_stop_all) {
    Engine(r).StopAll();
}

TB_SOUND_HANDLER(sound_isplaying) {
    // Unlike the SampleArg handlers, a missing sound returns silently and leaves result untouched.
    // An existing sound gives 1 only when it has a sample and the engine reports that sample
    // playing.
    CSound* snd = r.game.sounds.Get(Whole(argc, args, 0));
    if (!snd) return;
    int s = SoundSample(SoundOf(r), *snd);
    result.SetReal(s >= 0 && Engine(r).IsPlaying(s) ? 1 : 0);
}

TB_SOUND_HANDLER(sound_volume) {
    int s = SampleArg(r, argc, args);
    // The 0 sits where sound_fade passes its third argument, so sound_volume(s, v) makes the same
    // SetVolume call as sound_fade(s, v, 0).
    if (s >= 0) Engine(r).SetVolume(s, 0, Real(argc, args, 1));
}

TB_SOUND_HANDLER(sound_fade) {
    int s = SampleArg(r, argc, args);
    // In SetVolume's order, the script's third argument goes before the volume.
    if (s >= 0) Engine(r).SetVolume(s, Whole(argc, args, 2), Real(argc, args, 1));
}

TB_SOUND_HANDLER(sound_pan) {
    int s = SampleArg(r, argc, args);
    if (s >= 0) Engine(r).SetPan(s, Real(argc, args, 1));
}

TB_SOUND_HANDLER(sound_background_tempo) {
    // Tempo, global volume and the search directory apply to the engine as a whole, so these
    // handlers take no sound and make no existence check.
    Engine(r).Tempo(Real(argc, args, 0));
}

TB_SOUND_HANDLER(sound_global_volume) {
    Engine(r).GlobalVolume(Real(argc, args, 0));
}

TB_SOUND_HANDLER(sound_set_search_directory) {
    const RValue& dir = Arg(argc, args, 0);
    // Any argument that is not a text sets the empty text as the directory.
    Engine(r).SearchDirectory(dir.IsString() ? std::string(dir.text.view()) : "");
}

TB_SOUND_HANDLER(sound_effect_set) {
    int s = SampleArg(r, argc, args);
    // The second argument is read as a whole number and handed to SetEffects unchanged.
    if (s >= 0) Engine(r).SetEffects(s, Whole(argc, args, 1));
}

TB_SOUND_HANDLER(sound_effect_chorus) {
    int s = SampleArg(r, argc, args);
    if (s < 0) return;
    // Script arguments 1 to 7 fill the settings in order; the fifth and seventh are read as whole
    // numbers and the rest as reals.
    EffectSettings::Chorus p{Real(argc, args, 1), Real(argc, args, 2),  Real(argc, args, 3),
                             Real(argc, args, 4), Whole(argc, args, 5), Real(argc, args, 6),
                             Whole(argc, args, 7)};
    Engine(r).Chorus(s, p);
}

TB_SOUND_HANDLER(sound_effect_compressor) {
    int s = SampleArg(r, argc, args);
    if (s < 0) return;
    // Script arguments 1 to 6, all read as reals, fill the settings in order.
    EffectSettings::Compressor p{Real(argc, args, 1), Real(argc, args, 2), Real(argc, args, 3),
                                 Real(argc, args, 4), Real(argc, args, 5), Real(argc, args, 6)};
    Engine(r).Compressor(s, p);
}

TB_SOUND_HANDLER(sound_effect_echo) {
    int s = SampleArg(r, argc, args);
    if (s < 0) return;
    // Script arguments 1 to 4 are read as reals and argument 5 as a whole number.
    EffectSettings::Echo p{Real(argc, args, 1), Real(argc, args, 2), Real(argc, args, 3),
                           Real(argc, args, 4), Whole(argc, args, 5)};
    Engine(r).Echo(s, p);
}

TB_SOUND_HANDLER(sound_effect_flanger) {
    int s = SampleArg(r, argc, args);
    if (s < 0) return;
    // The same layout as chorus: arguments 5 and 7 are whole numbers and the others are reals.
    EffectSettings::Flanger p{Real(argc, args, 1), Real(argc, args, 2),  Real(argc, args, 3),
                              Real(argc, args, 4), Whole(argc, args, 5), Real(argc, args, 6),
                              Whole(argc, args, 7)};
    Engine(r).Flanger(s, p);
}

TB_SOUND_HANDLER(sound_effect_gargle) {
    int s = SampleArg(r, argc, args);
    // Both values, arguments 1 and 2, are read as whole numbers.
    if (s >= 0) Engine(r).Gargle(s, {Whole(argc, args, 1), Whole(argc, args, 2)});
}

TB_SOUND_HANDLER(sound_effect_equalizer) {
    int s = SampleArg(r, argc, args);
    if (s >= 0)
        Engine(r).Equalizer(s, {Real(argc, args, 1), Real(argc, args, 2), Real(argc, args, 3)});
}

TB_SOUND_HANDLER(sound_effect_reverb) {
    int s = SampleArg(r, argc, args);
    if (s < 0) return;
    // Script arguments 1 to 4 are read as reals, in order.
    Engine(r).Reverb(
        s, {Real(argc, args, 1), Real(argc, args, 2), Real(argc, args, 3), Real(argc, args, 4)});
}

TB_SOUND_HANDLER(sound_3d_set_sound_position) {
    // Script arguments 1 to 3 are passed in order as the three coordinates; the velocity handler
    // below has the same layout.
    int s = SampleArg(r, argc, args);
    if (s >= 0)
        Engine(r).Position3D(s, Real(argc, args, 1), Real(argc, args, 2), Real(argc, args, 3));
}

TB_SOUND_HANDLER(sound_3d_set_sound_velocity) {
    int s = SampleArg(r, argc, args);
    if (s >= 0)
        Engine(r).Velocity3D(s, Real(argc, args, 1), Real(argc, args, 2), Real(argc, args, 3));
}

TB_SOUND_HANDLER(sound_3d_set_sound_distance) {
    int s = SampleArg(r, argc, args);
    // Script arguments 1 and 2 are read as reals.
    if (s >= 0) Engine(r).Distance3D(s, Real(argc, args, 1), Real(argc, args, 2));
}

TB_SOUND_HANDLER(sound_3d_set_sound_cone) {
    int s = SampleArg(r, argc, args);
    if (s < 0) return;
    // Arguments 4 and 5 are read as whole numbers, and arguments 1 to 3 and 6 as reals.
    Engine(r).Cone3D(s, Real(argc, args, 1), Real(argc, args, 2), Real(argc, args, 3),
                     Whole(argc, args, 4), Whole(argc, args, 5), Real(argc, args, 6));
}

}  // namespace

// Each count is the highest argument index a handler reads, plus one. For example, chorus reads
// the sound and seven values, so it registers 8; sound_stop_all reads nothing, so it registers 0.
void RegisterSoundFunctions(FunctionRegistry& r) {
    r.Register("sound_play", sound_play, 1);
    r.Register("sound_loop", sound_loop, 1);
    r.Register("sound_stop", sound_stop, 1);
    r.Register("sound_stop_all", sound_stop_all, 0);
    r.Register("sound_isplaying", sound_isplaying, 1);
    r.Register("sound_volume", sound_volume, 2);
    r.Register("sound_fade", sound_fade, 3);
    r.Register("sound_pan", sound_pan, 2);
    r.Register("sound_background_tempo", sound_background_tempo, 1);
    r.Register("sound_global_volume", sound_global_volume, 1);
    r.Register("sound_set_search_directory", sound_set_search_directory, 1);
    r.Register("sound_effect_set", sound_effect_set, 2);
    r.Register("sound_effect_chorus", sound_effect_chorus, 8);
    r.Register("sound_effect_compressor", sound_effect_compressor, 7);
    r.Register("sound_effect_echo", sound_effect_echo, 6);
    r.Register("sound_effect_flanger", sound_effect_flanger, 8);
    r.Register("sound_effect_gargle", sound_effect_gargle, 3);
    r.Register("sound_effect_equalizer", sound_effect_equalizer, 4);
    r.Register("sound_effect_reverb", sound_effect_reverb, 5);
    r.Register("sound_3d_set_sound_position", sound_3d_set_sound_position, 4);
    r.Register("sound_3d_set_sound_velocity", sound_3d_set_sound_velocity, 4);
    r.Register("sound_3d_set_sound_distance", sound_3d_set_sound_distance, 3);
    r.Register("sound_3d_set_sound_cone", sound_3d_set_sound_cone, 7);
}

}  // namespace tb
