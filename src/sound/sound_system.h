// The sound side of a run: the engine with its samples, the CD drive, and the operations
// that turn sound resources into samples (preparing, discarding, adding, replacing,
// deleting). The runner holds one for the whole run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "resources/resource_list.h"
#include "resources/sound.h"
#include "sound/cd_audio.h"
#include "sound/engine.h"

namespace tb {

class RandomGenerator;
class ScriptEngine;

struct SoundSystem {
    SoundEngine engine;
    CdAudio cd;
    std::string temp_dir;               // multimedia sounds are written here
    RandomGenerator* random = nullptr;  // draws the names of those files
};

// Snd_Prepare: the sound's sample from its data, falling back to a multimedia file in the
// temporary directory; then its effects, volume and pan.
void PrepareSound(SoundSystem& sys, CSound& snd);
void DiscardSound(SoundSystem& sys, CSound& snd);
// The sample, preparing the sound first when it has none (-1 when it cannot have one).
int SoundSample(SoundSystem& sys, CSound& snd);
// LoadFromFile: false when the file does not exist.
bool LoadSoundFromFile(SoundSystem& sys, CSound& snd, const std::string& file, int32_t kind,
                       bool preload);
// Appends a sound named "__newsound" + its index; -1 (and no slot) when the file is missing.
int AddSound(SoundSystem& sys, ResourceList<CSound>& list, const std::string& file, int32_t kind,
             bool preload);
// Into an existing index, creating the sound in an empty slot; false for an index out of
// range or a missing file.
bool ReplaceSound(SoundSystem& sys, ResourceList<CSound>& list, int index, const std::string& file,
                  int32_t kind, bool preload);
void DeleteSound(SoundSystem& sys, ResourceList<CSound>& list, int index);

// A sound system drawing from `random`, its files in `temp_dir`; the CD drive is the
// "cdaudio" folder beside the game file (none when `game_path` is empty).
std::unique_ptr<SoundSystem> StartSoundSystem(RandomGenerator& random, const std::string& temp_dir,
                                              SoundOptions options, const std::string& game_path);

}  // namespace tb
