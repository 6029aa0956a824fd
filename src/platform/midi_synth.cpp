// MIDI music through FluidSynth.
#include "platform/midi_synth.h"

#include <fluidsynth.h>

#include <algorithm>

namespace tb {

namespace {

// The synthesiser renders at this rate, and the source reports the same rate. The tail limit is 3
// × 44100 = 132300 frames.
constexpr int kMidiRate = 44100;
// After the last MIDI event the notes still ring out; at most this long.
constexpr int64_t kMidiTailFrames = kMidiRate * 3;

void SilenceFluidLog() {
    // Malformed files make the synthesiser complain on standard error; a game's bad music is
    // not the player's business.
    static const bool done = [] {
        for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
            fluid_set_log_function(level, nullptr, nullptr);
        return true;
    }();
    (void)done;
}

class MidiSource final : public PcmSource {
  public:
    static std::unique_ptr<PcmSource> Open(SoundBytes bytes, const std::string& soundfont) {
        // Without a soundfont no MIDI source is made.
        if (soundfont.empty()) return nullptr;
        SilenceFluidLog();
        // The constructor is private, so the object is made with new here.
        auto s = std::unique_ptr<MidiSource>(new MidiSource);
        s->bytes_ = std::move(bytes);
        s->settings_ = new_fluid_settings();
        // On each early return, the destructor frees whatever was already created.
        if (!s->settings_) return nullptr;
        fluid_settings_setnum(s->settings_, "synth.sample-rate", kMidiRate);
        fluid_settings_setnum(s->settings_, "synth.gain", 0.5);
        fluid_settings_setint(s->settings_, "synth.cpu-cores", 1);
        s->synth_ = new_fluid_synth(s->settings_);
        if (!s->synth_) return nullptr;
        if (fluid_synth_sfload(s->synth_, soundfont.c_str(), 1) == FLUID_FAILED) return nullptr;
        if (!s->StartPlayer()) return nullptr;
        s->channels = 2;
        s->rate = kMidiRate;
        s->frames = -1;
        return s;
    }
    ~MidiSource() override {
        if (player_) delete_fluid_player(player_);
        if (synth_) delete_fluid_synth(synth_);
        if (settings_) delete_fluid_settings(settings_);
    }

    // count and the return value are in stereo frames, and out is interleaved: the left channel
    // writes at offset 0 and the right at offset 1, each with stride 2. For example, a count of
    // 1000 renders chunks of 512 and 488 frames. Returning fewer than count marks the end.
    size_t Read(float* out, size_t count) override {
        size_t done = 0;
        while (done < count) {
            // After the player stops, rendering goes on only while voices still sound and fewer
            // than 132300 tail frames have been written.
            if (fluid_player_get_status(player_) != FLUID_PLAYER_PLAYING) {
                // The events are over: let the notes ring out, then end.
                if (tail_ >= kMidiTailFrames || fluid_synth_get_active_voice_count(synth_) == 0)
                    break;
            }
            int chunk = int(std::min<size_t>(count - done, 512));
            if (fluid_synth_write_float(synth_, chunk, out + done * 2, 0, 2, out + done * 2, 1,
                                        2) != FLUID_OK)
                break;
            // Only frames rendered after the player stopped count toward the tail.
            if (fluid_player_get_status(player_) != FLUID_PLAYER_PLAYING) tail_ += chunk;
            done += size_t(chunk);
        }
        return done;
    }
    bool Rewind() override {
        // The reset silences sounding voices before a fresh player starts from the beginning.
        fluid_synth_system_reset(synth_);
        return StartPlayer();
    }
    void SetTempo(double t) override {
        tempo_ = t;
        fluid_player_set_tempo(player_, FLUID_PLAYER_TEMPO_INTERNAL, tempo_);
    }
    void SetLoop(bool on) override {
        loop_ = on;
        // A loop count of -1 repeats without end, and 1 plays the file once.
        fluid_player_set_loop(player_, loop_ ? -1 : 1);
    }

  private:
    MidiSource() = default;
    bool StartPlayer() {
        // Each start makes a new player from the stored bytes, reapplies the saved tempo and loop,
        // and clears the tail count. Rewind therefore keeps these settings.
        if (player_) delete_fluid_player(player_);
        tail_ = 0;
        player_ = new_fluid_player(synth_);
        if (!player_) return false;
        if (fluid_player_add_mem(player_, bytes_->data(), bytes_->size()) != FLUID_OK) return false;
        fluid_player_set_tempo(player_, FLUID_PLAYER_TEMPO_INTERNAL, tempo_);
        fluid_player_set_loop(player_, loop_ ? -1 : 1);
        return fluid_player_play(player_) == FLUID_OK;
    }

    SoundBytes bytes_;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    fluid_player_t* player_ = nullptr;
    int64_t tail_ = 0;
    double tempo_ = 1.0;
    bool loop_ = false;
};

}  // namespace

std::unique_ptr<PcmSource> OpenMidiSource(SoundBytes smf, const std::string& soundfont) {
    return MidiSource::Open(std::move(smf), soundfont);
}

}  // namespace tb
