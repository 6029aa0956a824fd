/*
 * Keeps the game's sound samples and plays them as voices on an AudioOutput mixer, and renders the
 * mix on the game clock when no device pulls it. Samples live in a reusable slot table. A short
 * sound is decoded once into a mixer clip. A longer one keeps its bytes and a spare decoder, and
 * streams through queued buffers that Feed refills, either from the device callback or from
 * RenderTo. Samples of the media kind go through a single-file player that still keeps time
 * without a mixer. Advance must be called each step: it renders, ends finished voices and moves
 * fades. Voice changes happen under the mixer's recursive lock, so nested public calls are fine.
 */
#include "sound/engine.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "sound/audio_decoder.h"
#include "sound/audio_output.h"

namespace tb {

namespace {

// At AudioOutput::kRate, a buffer of this many frames lasts about 93 ms; each stream keeps up to
// kQueueDepth buffers queued.
constexpr size_t kChunkFrames = 4096;  // one streamed buffer (about 93 ms)
constexpr int kQueueDepth = 4;         // buffers kept ahead of a stream
// Feed runs before each block of this size, so streamed voices stay ahead of what RenderTo mixes.
constexpr size_t kBlockFrames = 1024;  // clock rendering goes in blocks, streams fed between
// A clock jump of more than 10 s of frames, or any jump backwards, resynchronises the render
// position instead of rendering the gap.
constexpr int64_t kMaxCatchUpUs = 10'000'000;

// Converts hundredths of a decibel to a linear factor, capped at 1: 0 gives 1.0, -2000 gives 0.1,
// and +500 still gives 1.0.
double GainOfMb(double mb) {
    // The mixer's volume stops at 0 dB, as the original's path volume does.
    return std::pow(10.0, std::min(mb, 0.0) / 2000.0);
}

}  // namespace

// One sound playing on a mixer voice: either a clip held whole (source null) or a decoder streamed
// into queued buffers.
struct SoundEngine::Voice {
    int id = 0;
    // Voices of PlayStream carry -1 here, which StopStream checks so it never ends a sample's
    // voice.
    int sample = -1;  // -1: a stream of another part
    int out = -1;     // the mixer's voice
    bool loop = false;
    bool media = false;
    bool spatial = false;
    // A stream's decoder; EndVoice hands it back to the sample as its spare when it can be
    // rewound.
    std::unique_ptr<PcmSource> source;  // null: a clip held whole
    // Set once the decoder ran dry; the voice ends when its queued buffers have also drained.
    bool source_done = false;
    // Cleared by the first Advance after the start, so a voice the mixer has not begun yet is not
    // ended or reported as stopped.
    bool fresh = true;  // started since the last Advance: counts as playing
    // Grows by the frames ReclaimStream reports as consumed; StreamFrames adds the offset into the
    // current buffer.
    int64_t heard = 0;  // stream frames played out
    double gain = 1;    // streams of other parts
    // Reused decode buffer of kChunkFrames interleaved frames.
    std::vector<float> scratch;
};

SoundEngine::SoundEngine() = default;

SoundEngine::~SoundEngine() {
    // Detaches the device callbacks and frees every voice and sample before the mixer is
    // destroyed.
    Done();
}

bool SoundEngine::Init(const SoundOptions& options) {
    // Tears down any earlier state, so calling Init again starts from an empty table.
    Done();
    options_ = options;
    if (!options.no_mixer) output_ = AudioOutput::Open(options.device);
    if (!options.audio_file.empty())
        writer_ = WavWriter::Create(options.audio_file, AudioOutput::kRate, 2);
    if (output_ && output_->HasDevice()) {
        // The device thread then refills streams and taps the mix itself, so Advance skips
        // RenderTo while a device is present.
        output_->SetDeviceCallbacks([this] { Feed(); },
                                    [this](const float* f, size_t n) { Tap(f, n); });
    }
    // Sets the mixer's master gain to unity; see GlobalVolume.
    GlobalVolume(1.0);
    // Without a mixer NewSample forces every sample to the media kind, which keeps time on the
    // clock alone.
    return output_ != nullptr;
}

void SoundEngine::Done() {
    // Cleared first so the device cannot call Feed or Tap while voices are being torn down.
    if (output_) output_->SetDeviceCallbacks({}, {});
    {
        // An empty unique_lock stands in when there is no mixer, so the same block runs either
        // way.
        auto lock = output_ ? output_->Lock() : std::unique_lock<std::recursive_mutex>();
        while (!voices_.empty()) EndVoice(voices_.size() - 1);
        FreeAll();
        samples_.clear();
    }
    output_.reset();
    writer_.reset();
    // Resets the player and the render position so a later Init starts its clock at frame 0.
    media_sample_ = media_voice_ = -1;
    media_playing_ = false;
    rendered_ = 0;
}

// ---- samples

RSoundSample* SoundEngine::Used(int index) {
    // Null for a negative index, one past the table, or a freed slot; every public call relies on
    // this to ignore stale handles.
    if (index < 0 || size_t(index) >= samples_.size() || !samples_[size_t(index)].used)
        return nullptr;
    return &samples_[size_t(index)];
}

const RSoundSample* SoundEngine::Sample(int index) const {
    // Reuses the non-const lookup; nothing is modified.
    return const_cast<SoundEngine*>(this)->Used(index);
}

int32_t SoundEngine::Kind(int index) const {
    const RSoundSample* s = Sample(index);
    return s ? s->kind : -1;
}

int SoundEngine::NewSample(int32_t kind) {
    // Reuses the first freed slot before growing the table, so indices of freed samples come back.
    size_t i = 0;
    while (i < samples_.size() && samples_[i].used) ++i;
    if (i == samples_.size()) samples_.emplace_back();
    RSoundSample& s = samples_[i];
    s = RSoundSample{};
    s.used = true;
    // Kinds 0 to 2 are kept only with a mixer; anything else, and every kind without a mixer,
    // becomes the media kind.
    s.kind = output_ && kind >= 0 && kind <= 2 ? kind : kSoundMedia;
    return int(i);
}

int SoundEngine::LoadMemory(const std::vector<uint8_t>& bytes, int32_t kind) {
    if (!output_) return -1;
    // Shared so a streamed sample's bytes can feed several decoders, the spare and those Play
    // opens.
    auto shared = std::make_shared<const std::vector<uint8_t>>(bytes);
    std::unique_ptr<PcmSource> src = OpenSoundBytes(shared, options_.soundfont);
    if (!src) return -1;
    auto lock = output_->Lock();
    int index = NewSample(kind);
    RSoundSample& s = samples_[size_t(index)];
    s.rate = src->rate;
    s.channels = src->channels;
    s.frames = src->frames;
    // Whole decoding needs a known length of at most kMaxWholeSeconds: at 44100 Hz that is up to
    // 441000 frames; unknown lengths (-1) always stream.
    if (src->frames >= 0 && src->frames <= kMaxWholeSeconds * src->rate) {
        // Short sounds are decoded once, here, so playing them costs nothing.
        std::vector<float> pcm(size_t(src->frames) * size_t(src->channels));
        size_t got = src->frames ? src->Read(pcm.data(), size_t(src->frames)) : 0;
        // A decoder that yields nothing frees the slot again and the load fails.
        if (got == 0) {
            s = RSoundSample{};
            return -1;
        }
        // The clip keeps only the frames actually read, which may be fewer than the header's
        // count.
        s.frames = int64_t(got);
        s.clip =
            output_->NewClip(pcm.data(), s.frames, src->channels, src->rate, s.kind == kSound3D);
    } else {
        s.bytes = std::move(shared);
        // The decoder used for probing is kept, so the first Play needs no new one.
        s.spare = std::move(src);
    }
    return index;
}

int SoundEngine::LoadFile(const std::string& file, int32_t kind) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return -1;
    // Media samples, and every sample without a mixer, skip decoding and go straight to the
    // player.
    if (kind != kSoundMedia && output_) {
        // Probing the file first means a file the decoders reject never has its bytes read in.
        std::unique_ptr<PcmSource> probe = OpenSoundFile(file, options_.soundfont);
        if (probe) {
            std::ifstream in(file, std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
            int index = LoadMemory(bytes, kind);
            if (index >= 0) return index;
        }
    }
    // Fallback for undecodable files too: the player gets its own try at the file later.
    int index = NewSample(kSoundMedia);
    samples_[size_t(index)].kind = kSoundMedia;
    samples_[size_t(index)].file_name = file;
    return index;
}

void SoundEngine::Free(int index) {
    RSoundSample* s = Used(index);
    if (!s) return;
    auto lock = output_ ? output_->Lock() : std::unique_lock<std::recursive_mutex>();
    // Every voice of this sample ends before its clip and effects are freed, so no voice keeps
    // using them.
    for (size_t i = voices_.size(); i-- > 0;)
        if (voices_[i]->sample == index) EndVoice(i);
    if (media_sample_ == index) {
        media_sample_ = -1;
        media_playing_ = false;
    }
    if (output_) {
        // Called even when the sample has no clip or effect set (-1).
        output_->FreeClip(s->clip);
        output_->FreeEffects(s->fx);
    }
    *s = RSoundSample{};
}

void SoundEngine::FreeAll() {
    // Free ignores slots already unused, so every index can be passed.
    for (size_t i = 0; i < samples_.size(); ++i) Free(int(i));
}

// ---- voices

SoundEngine::Voice* SoundEngine::VoiceOf(int handle) {
    // Linear search by handle; returns null for -1 or any voice already ended.
    for (auto& v : voices_)
        if (v->id == handle) return v.get();
    return nullptr;
}

int SoundEngine::StartVoice(int sample, std::unique_ptr<PcmSource> source, bool loop,
                            bool spatial) {
    // At kMaxVoices the first non-looping voice is evicted; when every voice loops, index 0 goes.
    if (voices_.size() >= size_t(kMaxVoices)) {
        // Full: the oldest voice that ends on its own makes room.
        size_t victim = 0;
        for (size_t i = 0; i < voices_.size(); ++i) {
            if (!voices_[i]->loop) {
                victim = i;
                break;
            }
        }
        EndVoice(victim);
    }
    auto v = std::make_unique<Voice>();
    // Handles only grow, so a handle of an ended voice is never reused for a new one.
    v->id = next_stream_++;
    v->sample = sample;
    v->loop = loop;
    v->spatial = spatial;
    v->out = output_->NewVoice(spatial);
    v->source = std::move(source);
    if (v->source) {
        v->source->SetTempo(tempo_);
        v->source->SetLoop(loop);
    }
    Voice& ref = *v;
    voices_.push_back(std::move(v));
    if (RSoundSample* s = Used(sample)) {
        // Voices started after ApplyEffects created the chain attach to it here.
        if (s->fx >= 0) output_->UseEffects(ref.out, s->fx);
        if (spatial) output_->SetSpatial(ref.out, s->spatial);
        ApplyGainsTo(ref);
        // A clip starts at once; a stream only when FeedVoice has queued buffers.
        if (!ref.source) output_->PlayClip(ref.out, s->clip, loop);
    } else {
        // Voices without a live sample use their own gain on both sides.
        ApplyGainsTo(ref);
    }
    // A stream is decoded by the next feed (the render or the device), not here.
    return ref.id;
}

void SoundEngine::EndVoice(size_t i) {
    // Moved out before the erase so its decoder can still be handed back below.
    std::unique_ptr<Voice> v = std::move(voices_[i]);
    voices_.erase(voices_.begin() + std::ptrdiff_t(i));
    if (output_) output_->FreeVoice(v->out);
    if (media_voice_ == v->id) media_voice_ = -1;
    // A finished decoder goes back to its sample for the next play.
    if (v->source && !v->media) {
        // Only when the sample still exists and has no spare, and the rewind succeeds; otherwise
        // the decoder is destroyed with the voice.
        if (RSoundSample* s = Used(v->sample); s && !s->spare && v->source->Rewind())
            s->spare = std::move(v->source);
    }
}

void SoundEngine::FeedVoice(Voice& v) {
    if (!v.source) return;
    // Counts the buffers the mixer finished before deciding how many to refill.
    v.heard += output_->ReclaimStream(v.out);
    const int ch = v.source->channels;
    // Tops the queue up to kQueueDepth buffers of kChunkFrames frames.
    while (!v.source_done && output_->QueuedBuffers(v.out) < kQueueDepth) {
        v.scratch.resize(kChunkFrames * size_t(ch));
        size_t got = 0;
        while (got < kChunkFrames) {
            size_t n = v.source->Read(v.scratch.data() + got * size_t(ch), kChunkFrames - got);
            got += n;
            if (got < kChunkFrames) {
                // A looping source that ran short mid-buffer restarts and fills the rest, so the
                // seam lands inside one buffer.
                if (v.loop && n > 0 && v.source->Rewind()) continue;
                // A looping source that ends exactly on a buffer boundary also restarts; with got
                // still 0 it is marked done, so an empty looping source cannot spin for ever.
                if (v.loop && n == 0 && got > 0 && v.source->Rewind()) continue;
                v.source_done = true;
                break;
            }
        }
        // Nothing decoded: queue no empty buffer.
        if (got == 0) break;
        output_->QueueStream(v.out, v.scratch.data(), got, ch, v.source->rate);
    }
    // Restarts a voice that starved or had not begun, once it has something queued.
    if (output_->QueuedBuffers(v.out) > 0 && !output_->Playing(v.out)) output_->Start(v.out);
}

void SoundEngine::Feed() {
    for (auto& v : voices_) FeedVoice(*v);
}

void SoundEngine::ApplyGainsTo(Voice& v) {
    if (!output_) return;
    const RSoundSample* s = Used(v.sample);
    if (!s || v.media) {
        output_->SetGains(v.out, v.gain, v.gain);
        return;
    }
    double mb = s->volume;
    if (s->fade_length > 0) {
        // Fade progress from 0 to 1: a fade from -9600 to 0 over 1 s, 0.5 s in, gives -4800.
        double t = std::clamp(double(now_us_ - s->fade_start) / double(s->fade_length), 0.0, 1.0);
        mb = s->fade_from + (s->fade_to - s->fade_from) * t;
    }
    double g = GainOfMb(mb);
    if (v.spatial) {
        output_->SetGains(v.out, g, g);
        return;
    }
    // Pan attenuates the other side: +p hundredths of a decibel off the left, -p off the right.
    double left = g * std::pow(10.0, -std::max(s->pan, 0) / 2000.0);
    double right = g * std::pow(10.0, std::min(s->pan, 0) / 2000.0);
    output_->SetGains(v.out, left, right);
}

void SoundEngine::ApplyGains(int sample) {
    for (auto& v : voices_)
        if (v->sample == sample) ApplyGainsTo(*v);
}

// ---- playing

void SoundEngine::Play(int index, bool loop) {
    RSoundSample* s = Used(index);
    if (!s) return;
    // Media-kind samples never get a voice of their own here; the player takes over.
    if (s->kind == kSoundMedia) {
        PlayMedia(index, loop);
        return;
    }
    auto lock = output_->Lock();
    if (s->kind == kSoundMusic) {
        // Background music replaces the background music that plays.
        for (size_t i = voices_.size(); i-- > 0;) {
            const RSoundSample* o = Used(voices_[i]->sample);
            // Only music voices of other samples that are not the player's are ended, including
            // earlier plays of this one.
            if (o && o->kind == kSoundMusic && !voices_[i]->media) EndVoice(i);
        }
    }
    std::unique_ptr<PcmSource> source;
    // A streamed sample: the spare decoder is used once, then fresh ones are opened from the
    // shared bytes.
    if (s->clip < 0) {
        source = s->spare ? std::move(s->spare) : OpenSoundBytes(s->bytes, options_.soundfont);
        if (!source) return;
    }
    StartVoice(index, std::move(source), loop, s->kind == kSound3D);
}

void SoundEngine::PlayMedia(int index, bool loop) {
    RSoundSample& s = samples_[size_t(index)];
    // Names of 127 characters or more show kNameTooLong instead of playing.
    if (s.file_name.size() >= 127) {
        Message(kNameTooLong);
        return;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(s.file_name, ec)) return;
    auto lock = output_ ? output_->Lock() : std::unique_lock<std::recursive_mutex>();
    // One file at a time: the player stops what it plays.
    if (Voice* old = VoiceOf(media_voice_)) {
        // Found by pointer, since VoiceOf only returns the address.
        for (size_t i = 0; i < voices_.size(); ++i)
            if (voices_[i].get() == old) EndVoice(i);
    }
    media_voice_ = -1;
    media_playing_ = false;
    // The player's state is recorded before decoding, so Stop and IsPlaying match this sample even
    // when the file cannot be opened.
    media_sample_ = index;
    media_file_ = s.file_name;
    media_loop_ = loop;
    std::unique_ptr<PcmSource> source = OpenSoundFile(s.file_name, options_.soundfont);
    if (!source) return;  // the player cannot play it: nothing is heard, nothing plays
    media_playing_ = true;
    media_start_ = now_us_;
    // Microseconds: 88200 frames at 44100 Hz give 2,000,000; -1 when the length is unknown.
    media_length_ = source->frames >= 0 ? source->frames * 1'000'000 / source->rate : -1;
    // Without a mixer nothing is heard, but IsPlaying still counts time from media_start_.
    if (!output_) return;
    media_voice_ = StartVoice(index, std::move(source), loop, false);
    if (Voice* v = VoiceOf(media_voice_)) {
        // Marked after StartVoice, so the gains are applied again as a media voice, using its own
        // gain.
        v->media = true;
        ApplyGainsTo(*v);
    }
}

void SoundEngine::Stop(int index) {
    RSoundSample* s = Used(index);
    if (!s) return;
    auto lock = output_ ? output_->Lock() : std::unique_lock<std::recursive_mutex>();
    if (s->kind == kSoundMedia) {
        // Only stops the player when it still plays this sample's current file.
        if (media_sample_ != index || media_file_ != s->file_name) return;
        for (size_t i = voices_.size(); i-- > 0;)
            if (voices_[i]->id == media_voice_) EndVoice(i);
        media_voice_ = -1;
        media_playing_ = false;
        return;
    }
    // Player voices are left alone; media samples take the branch above.
    for (size_t i = voices_.size(); i-- > 0;)
        if (voices_[i]->sample == index && !voices_[i]->media) EndVoice(i);
}

void SoundEngine::StopAll() {
    for (size_t i = 0; i < samples_.size(); ++i) Stop(int(i));
}

bool SoundEngine::IsPlaying(int index) {
    RSoundSample* s = Used(index);
    if (!s) return false;
    if (s->kind == kSoundMedia) {
        // A media sample is playing only while it is the player's current file and the player has
        // not stopped.
        if (media_sample_ != index || media_file_ != s->file_name || !media_playing_) return false;
        if (!output_) {
            // No mixer: the player keeps time by the file's length on the game clock.
            return media_loop_ || media_length_ < 0 || now_us_ - media_start_ < media_length_;
        }
    }
    auto lock = output_->Lock();
    for (auto& v : voices_) {
        if (v->sample != index) continue;
        // A fresh voice counts as playing, as does any a clip or stream the mixer is playing.
        if (v->fresh || output_->Playing(v->out)) return true;
        // A stream still decoding or with buffers left is playing even if the mixer paused it
        // while starved.
        if (v->source && (!v->source_done || output_->QueuedBuffers(v->out) > 0)) return true;
    }
    return false;
}

// ---- volume, pan, global settings

void SoundEngine::SetVolume(int index, int64_t fade_ms, double volume) {
    RSoundSample* s = Used(index);
    if (!s || s->kind == kSoundMedia) return;
    auto lock = output_->Lock();
    // Volume 0..1 maps to -9600..0 hundredths of a decibel: 0.5 gives -4800.
    double target = std::round(volume * 9600) - 9600;
    if (fade_ms > 0) {
        // A new fade starts from where the running fade has got to, so retargeting does not jump.
        double current = s->volume;
        if (s->fade_length > 0) {
            double t =
                std::clamp(double(now_us_ - s->fade_start) / double(s->fade_length), 0.0, 1.0);
            current = s->fade_from + (s->fade_to - s->fade_from) * t;
        }
        s->fade_from = current;
        s->fade_to = target;
        s->fade_start = now_us_;
        // Milliseconds to microseconds, the unit of now_us_.
        s->fade_length = fade_ms * 1000;
    } else {
        s->fade_length = 0;
    }
    // The target is stored at once; ApplyGainsTo follows the fade while fade_length is above 0.
    s->volume = target;
    ApplyGains(index);
}

void SoundEngine::SetPan(int index, double pan) {
    RSoundSample* s = Used(index);
    if (!s || s->kind == kSoundMedia) return;
    auto lock = output_->Lock();
    // -1..1 maps to -10000..10000 hundredths of a decibel, clamped.
    s->pan = int32_t(std::clamp(std::nearbyint(pan * 10000), -10000.0, 10000.0));
    ApplyGains(index);
}

void SoundEngine::GlobalVolume(double v) {
    // 0..1 maps to -10000..1000: v=1 gives 1000, v=0 gives -10000.
    master_ = std::clamp(std::nearbyint(v * 11000 - 10000), -10000.0, 1000.0);
    // The +10 dB maximum is the mixer's unity gain, so a game at full volume plays its
    // samples at their own level and nothing clips that would not clip anyway.
    if (output_) output_->SetMasterGain(std::pow(10.0, (master_ - 1000) / 2000.0));
}

void SoundEngine::Tempo(double t) {
    // Clamped to 0.01..100 and kept, so voices started later get it in StartVoice.
    tempo_ = std::clamp(t, 0.01, 100.0);
    if (!output_) return;
    auto lock = output_->Lock();
    for (auto& v : voices_)
        if (v->source) v->source->SetTempo(tempo_);
}

// ---- effects

void SoundEngine::ApplyEffects(int index) {
    RSoundSample* s = Used(index);
    if (!s || !output_) return;
    // The effect set is created only once flags are set, and attached to this sample's non-media
    // voices already playing.
    if (s->fx < 0) {
        if (s->effects.flags <= 0) return;
        s->fx = output_->NewEffects();
        output_->SetEffects(s->fx, s->effects);
        for (auto& v : voices_)
            if (v->sample == index && !v->media) output_->UseEffects(v->out, s->fx);
        return;
    }
    output_->SetEffects(s->fx, s->effects);
}

void SoundEngine::SetEffects(int index, int32_t flags) {
    RSoundSample* s = Used(index);
    if (!s || s->kind == kSoundMedia) return;
    auto lock = output_->Lock();
    // A new chain is made of new effects, with their default parameters.
    s->effects = EffectSettings{};
    // Negative flags count as no effects.
    s->effects.flags = std::max(flags, 0);
    ApplyEffects(index);
}

// Each setter ignores parameters for an effect the sample's flags do not enable.
#define TB_EFFECT_SETTER(Name, field, flag)                                 \
    void SoundEngine::Name(int index, const EffectSettings::Name& p) {      \
        RSoundSample* s = Used(index);                                      \
        if (!s || s->kind == kSoundMedia || !(s->effects.flags & (flag))) { \
            return;                                                         \
        }                                                                   \
        auto lock = output_->Lock();                                        \
        s->effects.field = p;                                               \
        ApplyEffects(index);                                                \
    }
TB_EFFECT_SETTER(Chorus, chorus, kFxChorus)
TB_EFFECT_SETTER(Compressor, compressor, kFxCompressor)
TB_EFFECT_SETTER(Echo, echo, kFxEcho)
TB_EFFECT_SETTER(Flanger, flanger, kFxFlanger)
TB_EFFECT_SETTER(Gargle, gargle, kFxGargle)
TB_EFFECT_SETTER(Equalizer, equalizer, kFxEqualizer)
TB_EFFECT_SETTER(Reverb, reverb, kFxReverb)
#undef TB_EFFECT_SETTER

// ---- 3D

void SoundEngine::Position3D(int index, double x, double y, double z) {
    RSoundSample* s = Used(index);
    if (!s || s->kind != kSound3D) return;
    auto lock = output_->Lock();
    // Every voice of the sample moves with it; new voices take the settings in StartVoice.
    s->spatial.position[0] = x, s->spatial.position[1] = y, s->spatial.position[2] = z;
    for (auto& v : voices_)
        if (v->sample == index) output_->SetSpatial(v->out, s->spatial);
}

void SoundEngine::Velocity3D(int index, double x, double y, double z) {
    RSoundSample* s = Used(index);
    if (!s || s->kind != kSound3D) return;
    auto lock = output_->Lock();
    s->spatial.velocity[0] = x, s->spatial.velocity[1] = y, s->spatial.velocity[2] = z;
    for (auto& v : voices_)
        if (v->sample == index) output_->SetSpatial(v->out, s->spatial);
}

void SoundEngine::Distance3D(int index, double min, double max) {
    RSoundSample* s = Used(index);
    if (!s || s->kind != kSound3D) return;
    auto lock = output_->Lock();
    // The maximum distance is kept at 0 or above; the minimum is stored as given.
    s->spatial.max_distance = std::max(max, 0.0);
    s->spatial.min_distance = min;
    for (auto& v : voices_)
        if (v->sample == index) output_->SetSpatial(v->out, s->spatial);
}

void SoundEngine::Cone3D(int index, double x, double y, double z, int32_t inside, int32_t outside,
                         double outside_volume) {
    RSoundSample* s = Used(index);
    if (!s || s->kind != kSound3D) return;
    auto lock = output_->Lock();
    s->spatial.cone[0] = x, s->spatial.cone[1] = y, s->spatial.cone[2] = z;
    s->spatial.inside_angle = inside;
    s->spatial.outside_angle = outside;
    // 0..1 maps to -10000..0 hundredths of a decibel.
    s->spatial.outside_volume = int32_t(std::nearbyint(outside_volume * 10000 - 10000));
    for (auto& v : voices_)
        if (v->sample == index) output_->SetSpatial(v->out, s->spatial);
}

// ---- streams of other parts

int SoundEngine::PlayStream(std::unique_ptr<PcmSource> source, double gain) {
    if (!output_ || !source) return -1;
    auto lock = output_->Lock();
    // Sample -1: gains come from the voice's own gain, and Used finds no sample.
    int id = StartVoice(-1, std::move(source), false, false);
    if (Voice* v = VoiceOf(id)) {
        v->gain = gain;
        ApplyGainsTo(*v);
    }
    return id;
}

void SoundEngine::StopStream(int stream) {
    if (!output_) return;
    auto lock = output_->Lock();
    for (size_t i = voices_.size(); i-- > 0;)
        if (voices_[i]->id == stream && voices_[i]->sample == -1) EndVoice(i);
}

bool SoundEngine::StreamPlaying(int stream) {
    if (!output_) return false;
    auto lock = output_->Lock();
    Voice* v = VoiceOf(stream);
    if (!v) return false;
    // The same tests as IsPlaying for a stream.
    return v->fresh || output_->Playing(v->out) || !v->source_done ||
           output_->QueuedBuffers(v->out) > 0;
}

int64_t SoundEngine::StreamFrames(int stream) {
    if (!output_) return 0;
    auto lock = output_->Lock();
    Voice* v = VoiceOf(stream);
    if (!v) return 0;
    // Adds the position inside the playing buffer only while one is queued.
    return v->heard + (output_->QueuedBuffers(v->out) ? output_->Offset(v->out) : 0);
}

int SoundEngine::StreamRate(int stream) {
    // Without a mixer, or for an unknown handle, the mixer rate is reported.
    if (!output_) return AudioOutput::kRate;
    auto lock = output_->Lock();
    Voice* v = VoiceOf(stream);
    return v && v->source ? v->source->rate : AudioOutput::kRate;
}

// ---- the clock

void SoundEngine::Tap(const float* frames, size_t count) {
    // Both the WAV file and the listener get each rendered stereo block.
    if (writer_) writer_->Write(frames, count);
    if (options_.listen) options_.listen(frames, count);
}

void SoundEngine::RenderTo(int64_t frame) {
    // Two floats per frame: the mix is stereo.
    block_.resize(kBlockFrames * 2);
    while (rendered_ < frame) {
        // At most kBlockFrames per pass; the last pass renders the remainder.
        size_t n = size_t(std::min<int64_t>(int64_t(kBlockFrames), frame - rendered_));
        Feed();
        output_->Render(block_.data(), n);
        Tap(block_.data(), n);
        rendered_ += int64_t(n);
    }
}

void SoundEngine::Advance(int64_t now_us) {
    if (!output_) {
        now_us_ = now_us;
        return;
    }
    auto lock = output_->Lock();
    // With a device the callbacks feed and render; only the deviceless mix is rendered here.
    if (!output_->HasDevice()) {
        // Whole seconds and the rest apart, so a clock years ahead does not overflow.
        const int64_t target = now_us / 1'000'000 * AudioOutput::kRate +
                               now_us % 1'000'000 * AudioOutput::kRate / 1'000'000;
        if (target < rendered_ ||
            target - rendered_ > kMaxCatchUpUs * AudioOutput::kRate / 1'000'000)
            rendered_ = target;  // the clock jumped: the mix does not replay or rush the gap
        RenderTo(target);
    }
    now_us_ = now_us;
    // Backwards, because EndVoice erases from the vector.
    for (size_t i = voices_.size(); i-- > 0;) {
        Voice& v = *voices_[i];
        if (v.fresh) {
            v.fresh = false;
            continue;
        }
        if (v.source) {
            v.heard += output_->ReclaimStream(v.out);
            if (v.source_done && output_->QueuedBuffers(v.out) == 0) {
                if (v.media) media_playing_ = false;
                EndVoice(i);
            }
        } else if (!output_->Playing(v.out)) {
            EndVoice(i);
        }
    }
    // Fades move with the clock.
    for (size_t i = 0; i < samples_.size(); ++i) {
        RSoundSample& s = samples_[i];
        if (!s.used || s.fade_length <= 0) continue;
        ApplyGains(int(i));
        // Once the fade time has passed, its end value becomes the volume and the fade is dropped.
        if (now_us_ - s.fade_start >= s.fade_length) {
            s.volume = s.fade_to;
            s.fade_length = 0;
        }
    }
}

size_t SoundEngine::HeldBytes() const {
    size_t n = 0;
    for (const RSoundSample& s : samples_)
        if (s.used && s.clip >= 0)
            n += size_t(s.frames) * size_t(s.kind == kSound3D ? 1 : s.channels) * 2;
    return n;
}

double SoundEngine::HeldSeconds() const {
    double t = 0;
    for (const RSoundSample& s : samples_)
        if (s.used && s.clip >= 0) t += double(s.frames) / s.rate;
    return t;
}

}  // namespace tb
