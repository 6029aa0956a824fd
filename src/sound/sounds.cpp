/*
 * Loads sound files into CSound records, keeps their bytes in memory and turns them into engine
 * samples only when asked. LoadSoundFromFile fills a record, and PrepareSound makes the sample: it
 * tries kinds 0 to 2 from memory, and for kSoundMedia, or when that load fails, it writes the
 * bytes to a temporary file and loads the file. SoundSample calls PrepareSound on first use unless
 * the record was preloaded. AddSound, ReplaceSound and DeleteSound manage ResourceList slots by
 * index, and StartSoundSystem builds the shared SoundSystem.
 */
#include <filesystem>
#include <fstream>
#include <iterator>

#include "script/engine.h"
#include "script/random.h"
#include "sound/audio_decoder.h"
#include "sound/sound_system.h"
#include "system/paths.h"

namespace tb {

namespace {

// "a" + a random number below 100000 + the extension, a name not taken yet.
std::string TemporaryName(SoundSystem& sys, const std::string& extension) {
    // The error_code keeps exists() from throwing; a name whose status cannot be read counts as
    // free.
    std::error_code ec;
    for (int tries = 0; tries < 100000; ++tries) {
        // Without a generator the try count is used, so names run a0, a1, a2 in order.
        uint32_t n = sys.random ? sys.random->Below(100000) : uint32_t(tries);
        std::string name = JoinPath(sys.temp_dir, "a" + std::to_string(n) + extension);
        if (!std::filesystem::exists(name, ec)) return name;
    }
    // Empty when every try hit an existing file; PrepareSound then writes nothing and has no file
    // to load.
    return "";
}

}  // namespace

void PrepareSound(SoundSystem& sys, CSound& snd) {
    SoundEngine& e = sys.engine;
    // Freeing first lets PrepareSound be called again to reload without keeping the old handle.
    if (snd.sample >= 0) {
        e.Free(snd.sample);
        snd.sample = -1;
    }
    if (snd.Kind >= 0 && snd.Kind <= 2 && snd.has_data) {
        snd.sample = e.LoadMemory(snd.data, snd.Kind);
        // A negative handle means the engine rejected the bytes; switching to kSoundMedia makes
        // the block below retry them through a file.
        if (snd.sample < 0) snd.Kind = kSoundMedia;
    }
    if (snd.Kind == kSoundMedia) {
        if (snd.has_data) {
            std::string name = TemporaryName(sys, snd.FileType);
            if (!name.empty()) {
                std::ofstream out(name, std::ios::binary);
                out.write(reinterpret_cast<const char*>(snd.data.data()),
                          std::streamsize(snd.data.size()));
            }
            // The bytes are released once handed to a file, so every later call loads from
            // temporary_file; an empty name leaves nothing to load.
            snd.temporary_file = name;
            snd.has_data = false;
            snd.data.clear();
            snd.data.shrink_to_fit();
        }
        if (!snd.temporary_file.empty()) snd.sample = e.LoadFile(snd.temporary_file, kSoundMedia);
    }
    // Effects, volume and pan are set only on a loaded sample, and effects only when positive.
    if (snd.sample >= 0) {
        if (snd.Effects > 0) e.SetEffects(snd.sample, snd.Effects);
        e.SetVolume(snd.sample, 0, snd.Volume);
        e.SetPan(snd.sample, snd.Pan);
    }
}

void DiscardSound(SoundSystem& sys, CSound& snd) {
    if (snd.sample >= 0) sys.engine.Free(snd.sample);
    snd.sample = -1;
}

int SoundSample(SoundSystem& sys, CSound& snd) {
    // Returns -1 when nothing could be loaded.
    if (snd.sample < 0) PrepareSound(sys, snd);
    return snd.sample;
}

bool LoadSoundFromFile(SoundSystem& sys, CSound& snd, const std::string& file, int32_t kind,
                       bool preload) {
    std::string path = HostPath(file);
    std::error_code ec;
    // The file is read whole before the record is touched, so a missing or unreadable file leaves
    // the current sound as it was.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    DiscardSound(sys, snd);
    snd.Reset();
    std::filesystem::path p(path);
    // For "music/theme.ogg" this gives ".ogg" (dot included, used as the temporary file's
    // extension) and "theme.ogg".
    snd.FileType = p.extension().string();
    snd.FileName = p.filename().string();
    snd.has_data = true;
    snd.data = std::move(bytes);
    snd.Kind = kind;
    snd.Preload = preload;
    // Without preload, decoding waits for the first SoundSample call.
    if (preload) PrepareSound(sys, snd);
    return true;
}

int AddSound(SoundSystem& sys, ResourceList<CSound>& list, const std::string& file, int32_t kind,
             bool preload) {
    auto snd = std::make_unique<CSound>();
    if (!LoadSoundFromFile(sys, *snd, file, kind, preload)) return -1;
    // The name uses the count before the add: with 3 sounds the new one is "__newsound3".
    int index = list.Count();
    return list.Add(std::move(snd), "__newsound" + std::to_string(index));
}

bool ReplaceSound(SoundSystem& sys, ResourceList<CSound>& list, int index, const std::string& file,
                  int32_t kind, bool preload) {
    if (index < 0 || index >= list.Count()) return false;
    // A filled slot is reloaded in place; an empty one (Get gives null) gets a new record and
    // name.
    if (CSound* snd = list.Get(index)) return LoadSoundFromFile(sys, *snd, file, kind, preload);
    auto snd = std::make_unique<CSound>();
    if (!LoadSoundFromFile(sys, *snd, file, kind, preload)) return false;
    list.items[size_t(index)] = std::move(snd);
    list.names[size_t(index)] = "__newsound" + std::to_string(index);
    return true;
}

void DeleteSound(SoundSystem& sys, ResourceList<CSound>& list, int index) {
    CSound* snd = list.Get(index);
    if (!snd) return;
    DiscardSound(sys, *snd);
    // The slot is emptied, not removed, so later indices keep their sounds and ReplaceSound can
    // refill it.
    list.items[size_t(index)].reset();
    list.names[size_t(index)].clear();
}

std::unique_ptr<SoundSystem> StartSoundSystem(RandomGenerator& random, const std::string& temp_dir,
                                              SoundOptions options, const std::string& game_path) {
    auto sys = std::make_unique<SoundSystem>();
    sys->temp_dir = temp_dir;
    sys->random = &random;
    // The soundfont is found before Init so the engine and the CD player get the same one.
    options.soundfont = FindSoundFont();
    sys->engine.Init(options);
    if (!game_path.empty()) {
        // The CD audio folder is "cdaudio" beside the game file.
        std::filesystem::path folder = std::filesystem::path(HostPath(game_path)).parent_path();
        sys->cd.Insert(HostPath(JoinPath(folder.string(), "cdaudio")), options.soundfont);
    }
    return sys;
}

}  // namespace tb
