/*
 * Mixes the game's sounds through an OpenAL Soft loopback device. Clips are uploaded as 16-bit
 * mono buffers, voices are either one spatial source or a hard-panned left and right source pair,
 * and effect chains reach sources through auxiliary sends. A sound card, when attached, pulls the
 * mix through Impl::Callback, which runs the feed hook, renders and then hands the samples to the
 * tap; otherwise the caller pulls it with Render. Clips, voices and effect chains live in tables
 * whose slots are reused once freed, and ids are their indices. Source, buffer and filter calls
 * are preceded by Use, which creates the context on first need and makes it current on the calling
 * thread.
 */
#include "sound/audio_output.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <vector>

#include "platform/audio_device.h"
#include "platform/audio_effects.h"

namespace tb {

namespace {

// Number of auxiliary sends asked of the context, and the number of send indices ApplyEffects and
// SetEffects program; stages past this count are never attached.
constexpr int kMaxSends = 16;

// One loaded sound as one or two buffers; used marks an occupied slot of the clip table for Take.
struct Clip {
    bool used = false;
    ALuint left = 0, right = 0;  // right == left for mono and spatial clips
};

// A playable channel: count is 1 for a spatial voice and 2 for a left and right pair; buffers and
// frames are parallel queues whose front is the oldest stream buffer.
struct Voice {
    bool used = false;
    bool spatial = false;
    ALuint src[2] = {0, 0};
    int count = 2;
    // Index into the effects table, or -1 for none; an index that names no live chain is treated
    // as none by ApplyEffects.
    int fx = -1;
    // Each pair is queued on src[0] and src[1] in the same order, so the processed count of src[0]
    // alone decides how many pairs ReclaimStream frees.
    std::deque<std::pair<ALuint, ALuint>> buffers;  // queued stream buffers
    std::deque<int64_t> frames;                     // their lengths
};

struct Effects {
    bool used = false;
    EffectChain chain;
};

// Returns the first slot not marked used, or appends a default one; it does not mark the slot, so
// the caller sets used. Example: slots used, free, used give 1; three used slots give a new slot
// 3. Appending may reallocate the table, so references into it must be taken after the call.
template <class T>
int Take(std::vector<T>& table) {
    for (size_t i = 0; i < table.size(); ++i)
        if (!table[i].used) return int(i);
    table.emplace_back();
    return int(table.size() - 1);
}

// Builds one mono buffer that the caller owns. For stereo input, frame i is the interleaved pair
// at 2i and 2i+1. The byte size passed is frames times 2 for 16-bit and frames times 4 for float.
ALuint MonoBuffer(const float* in, int64_t frames, int channels, int pick, int rate, bool as16) {
    // pick: 0 left, 1 right, -1 the mix of both.
    ALuint b = 0;
    alGenBuffers(1, &b);
    auto sample = [&](int64_t i) {
        if (channels == 1) return in[i];
        // Averaging keeps a full-scale identical pair at full scale instead of doubling it.
        if (pick < 0) return 0.5f * (in[i * 2] + in[i * 2 + 1]);
        return in[i * 2 + pick];
    };
    if (as16) {
        std::vector<int16_t> pcm(static_cast<size_t>(frames));
        for (int64_t i = 0; i < frames; ++i)
            pcm[size_t(i)] = int16_t(std::lrint(std::clamp(sample(i), -1.f, 1.f) * 32767.f));
        alBufferData(b, AL_FORMAT_MONO16, pcm.data(), ALsizei(frames * 2), rate);
    } else {
        std::vector<float> pcm(static_cast<size_t>(frames));
        for (int64_t i = 0; i < frames; ++i) pcm[size_t(i)] = sample(i);
        alBufferData(b, AL_FORMAT_MONO_FLOAT32, pcm.data(), ALsizei(frames * 4), rate);
    }
    return b;
}

}  // namespace

// State behind AudioOutput. The mutex is recursive, so code run by feed while the callback holds
// it can take it again through Lock or SetDeviceCallbacks.
struct AudioOutput::Impl {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    ALuint filter = 0;  // scratch filter: OpenAL copies its values where it is attached
    std::unique_ptr<AudioDevice> output;  // the sound card pulling the mix, if any
    std::recursive_mutex mutex;
    // feed runs under the mutex just before each device render; tap then receives the rendered
    // interleaved stereo frames.
    std::function<void()> feed;
    std::function<void(const float*, size_t)> tap;
    std::vector<Clip> clips;
    std::vector<Voice> voices;
    std::vector<Effects> effects;

    double master_gain = 1;

    // The context (with the mix format) is made when something first needs it: a headless
    // game without sound never pays for it, and renders silence until then.
    bool MakeContext();
    // If MakeContext fails, context stays null and the next Use tries again.
    void Use() {
        if (!context) MakeContext();
        alcSetThreadContext(context);
    }

    // Returns a voice only for an in-range, used slot; the pointer stays valid until Take grows
    // the voice table.
    Voice* V(int v) {
        return v >= 0 && size_t(v) < voices.size() && voices[size_t(v)].used ? &voices[size_t(v)]
                                                                             : nullptr;
    }

    // Reprograms every source of the voice. The direct path gets the chain's dry gain, or 1
    // without a chain. Send i gets stage i's slot at that stage's send gain, and all remaining
    // sends are cleared. Example: dry 0.6 with stages at 0.3 and 0.5 gives direct 0.6, sends 0 and
    // 1 at 0.3 and 0.5, and sends 2 to 15 empty.
    void ApplyEffects(Voice& v) {
        const EffectChain* chain =
            v.fx >= 0 && size_t(v.fx) < effects.size() && effects[size_t(v.fx)].used
                ? &effects[size_t(v.fx)].chain
                : nullptr;
        for (int s = 0; s < v.count; ++s) {
            ALuint src = v.src[s];
            // Type and high-frequency gain are reset on every pass so only the gain differs
            // between attachments and no high cut is ever applied.
            alFilteri(filter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
            alFilterf(filter, AL_LOWPASS_GAINHF, 1.f);
            alFilterf(filter, AL_LOWPASS_GAIN, chain ? chain->dry : 1.f);
            alSourcei(src, AL_DIRECT_FILTER, ALint(filter));
            size_t n = chain ? chain->stages.size() : 0;
            for (size_t i = 0; i < kMaxSends; ++i) {
                if (i < n) {
                    alFilterf(filter, AL_LOWPASS_GAIN, chain->stages[i].send);
                    alSource3i(src, AL_AUXILIARY_SEND_FILTER, ALint(chain->stages[i].slot),
                               ALint(i), ALint(filter));
                } else {
                    alSource3i(src, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, ALint(i),
                               AL_FILTER_NULL);
                }
            }
        }
    }

    // Stops the sources and detaches whatever buffer they hold, then deletes only queued stream
    // buffers, because clip buffers belong to the clip table. Detaching first is needed because
    // OpenAL will not delete a buffer a source still holds.
    void DropBuffers(Voice& v) {
        alSourceStopv(v.count, v.src);
        for (int s = 0; s < v.count; ++s) alSourcei(v.src[s], AL_BUFFER, 0);
        for (auto& [l, r] : v.buffers) {
            alDeleteBuffers(1, &l);
            if (r != l) alDeleteBuffers(1, &r);
        }
        v.buffers.clear();
        v.frames.clear();
    }

    // Device-thread entry; user is the Impl. frames counts stereo float frames, matching the
    // format MakeContext requests. Order: feed, render, tap.
    static void Callback(void* user, float* out, size_t frames) {
        auto* self = static_cast<Impl*>(user);
        std::lock_guard<std::recursive_mutex> lock(self->mutex);
        if (self->feed) self->feed();
        alcRenderSamplesSOFT(self->device, out, ALCsizei(frames));
        if (self->tap) self->tap(out, frames);
    }
};

AudioOutput::AudioOutput(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// A loopback context must be told its exact format: stereo float at kRate, with 16 sends and with
// HRTF and the output limiter off. The listener faces -z with +y up.
bool AudioOutput::Impl::MakeContext() {
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT,
                            ALC_STEREO_SOFT,
                            ALC_FORMAT_TYPE_SOFT,
                            ALC_FLOAT_SOFT,
                            ALC_FREQUENCY,
                            kRate,
                            ALC_MAX_AUXILIARY_SENDS,
                            kMaxSends,
                            ALC_HRTF_SOFT,
                            ALC_FALSE,
                            ALC_OUTPUT_LIMITER_SOFT,
                            ALC_FALSE,
                            0};
    context = alcCreateContext(device, attrs);
    if (!context) return false;
    alcSetThreadContext(context);
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    const ALfloat orientation[] = {0, 0, -1, 0, 1, 0};
    alListenerfv(AL_ORIENTATION, orientation);
    // A master gain set before the context existed takes effect here.
    alListenerf(AL_GAIN, float(master_gain));
    alGenFilters(1, &filter);
    alFilteri(filter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
    return true;
}

// Returns null if the loopback extension is absent, if the device cannot open, or, with device
// set, if the context cannot be made. A missing sound card is not fatal: the object works and
// Render pulls the mix instead.
std::unique_ptr<AudioOutput> AudioOutput::Open(bool device) {
    QuietAudioLibraries();
    auto impl = std::make_unique<Impl>();
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return nullptr;
    impl->device = alcLoopbackOpenDeviceSOFT(nullptr);
    if (!impl->device) return nullptr;
    // An audio device pulls the mix from the start.
    if (device && !impl->MakeContext()) {
        alcCloseDevice(impl->device);
        return nullptr;
    }

    if (device) impl->output = AudioDevice::Open(kRate, &Impl::Callback, impl.get());
    if (device && !impl->output) {
        // Shared by every AudioOutput, so the warning is printed at most once per process.
        static std::atomic<bool> said{false};
        if (!said.exchange(true))
            std::fputs("tamberlo: no audio device; the game runs silently\n", stderr);
    }
    return std::unique_ptr<AudioOutput>(new AudioOutput(std::move(impl)));
}

// Drops the sound card first so the callback no longer touches Impl. Voices are freed before clips
// and effects so no source still holds a clip buffer or feeds a slot. Free methods skip unused
// slots. Without a context, only the device is closed.
AudioOutput::~AudioOutput() {
    Impl& m = *impl_;
    m.output.reset();
    if (m.context) {
        m.Use();
        for (size_t i = 0; i < m.voices.size(); ++i) FreeVoice(int(i));
        for (size_t i = 0; i < m.clips.size(); ++i) FreeClip(int(i));
        for (size_t i = 0; i < m.effects.size(); ++i) FreeEffects(int(i));
        alDeleteFilters(1, &m.filter);
        alcSetThreadContext(nullptr);
        alcDestroyContext(m.context);
    }
    alcCloseDevice(m.device);
}

bool AudioOutput::HasDevice() const {
    return impl_->output != nullptr;
}

// Swapped under the mutex, so a callback never sees a half-replaced pair.
void AudioOutput::SetDeviceCallbacks(std::function<void()> feed,
                                     std::function<void(const float*, size_t)> tap) {
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    impl_->feed = std::move(feed);
    impl_->tap = std::move(tap);
}

// Returns a held lock on the callback's mutex only while a sound card is attached; otherwise it
// returns an empty lock.
std::unique_lock<std::recursive_mutex> AudioOutput::Lock() {
    return impl_->output ? std::unique_lock<std::recursive_mutex>(impl_->mutex)
                         : std::unique_lock<std::recursive_mutex>();
}

// When a sound card is attached, out is left untouched. Before any context exists, frames * 2 zero
// floats are written as stereo silence.
void AudioOutput::Render(float* out, size_t frames) {
    if (impl_->output) return;
    if (!impl_->context) {
        std::fill_n(out, frames * 2, 0.0f);
        return;
    }
    alcRenderSamplesSOFT(impl_->device, out, ALCsizei(frames));
}

// Spatial clips are downmixed to one buffer because a spatial voice has one source. Stereo clips
// for non-spatial voices are split into a left and a right buffer for the panned pair.
int AudioOutput::NewClip(const float* in, int64_t frames, int channels, int rate, bool spatial) {
    Impl& m = *impl_;
    m.Use();
    int id = Take(m.clips);
    Clip& c = m.clips[size_t(id)];
    c.used = true;
    if (channels == 1 || spatial) {
        c.left = c.right = MonoBuffer(in, frames, channels, -1, rate, true);
    } else {
        c.left = MonoBuffer(in, frames, channels, 0, rate, true);
        c.right = MonoBuffer(in, frames, channels, 1, rate, true);
    }
    return id;
}

// Only voices without stream buffers are checked, since a voice with queued stream buffers holds
// no clip. Matching sources are stopped and detached before the buffers are deleted, then the slot
// is reset for reuse.
void AudioOutput::FreeClip(int id) {
    Impl& m = *impl_;
    if (id < 0 || size_t(id) >= m.clips.size() || !m.clips[size_t(id)].used) return;
    m.Use();
    Clip& c = m.clips[size_t(id)];
    // Sources still holding the clip let go of it first.
    for (Voice& v : m.voices) {
        if (!v.used || !v.buffers.empty()) continue;
        for (int s = 0; s < v.count; ++s) {
            ALint b = 0;
            alGetSourcei(v.src[s], AL_BUFFER, &b);
            if (ALuint(b) == c.left || ALuint(b) == c.right) {
                alSourceStop(v.src[s]);
                alSourcei(v.src[s], AL_BUFFER, 0);
            }
        }
    }
    alDeleteBuffers(1, &c.left);
    if (c.right != c.left) alDeleteBuffers(1, &c.right);
    c = Clip{};
}

// The slot is reset before use so no state from an earlier voice survives. SetSpatial with
// defaults affects only spatial voices; ApplyEffects with fx -1 sets direct gain 1 and clears
// every send.
int AudioOutput::NewVoice(bool spatial) {
    Impl& m = *impl_;
    m.Use();
    int id = Take(m.voices);
    Voice& v = m.voices[size_t(id)];
    v = Voice{};
    v.used = true;
    v.spatial = spatial;
    v.count = spatial ? 1 : 2;
    alGenSources(v.count, v.src);
    for (int s = 0; s < v.count; ++s) {
        ALuint src = v.src[s];
        if (spatial) {
            // World coordinates with rolloff 1 under the inverse-clamped distance model set in
            // MakeContext.
            alSourcei(src, AL_SOURCE_RELATIVE, AL_FALSE);
            alSourcef(src, AL_ROLLOFF_FACTOR, 1.f);
        } else {
            // Hard left and hard right: each source feeds one output channel alone.
            alSourcei(src, AL_SOURCE_RELATIVE, AL_TRUE);
            alSource3f(src, AL_POSITION, s == 0 ? -1.f : 1.f, 0, 0);
            alSourcef(src, AL_ROLLOFF_FACTOR, 0.f);
        }
    }
    SetSpatial(id, SpatialSettings{});
    m.ApplyEffects(v);
    return id;
}

// Deletes the voice's stream buffers, then its sources, and returns the slot to unused.
void AudioOutput::FreeVoice(int id) {
    Impl& m = *impl_;
    Voice* v = m.V(id);
    if (!v) return;
    m.Use();
    m.DropBuffers(*v);
    alDeleteSources(v->count, v->src);
    *v = Voice{};
}

// Stream buffers are dropped first so the sources can take a static buffer. A mono clip has left
// == right, so both panned sources play the same buffer. alSourcePlayv starts the sources together
// so the channels stay aligned.
void AudioOutput::PlayClip(int id, int clip, bool loop) {
    Impl& m = *impl_;
    Voice* v = m.V(id);
    if (!v || clip < 0 || size_t(clip) >= m.clips.size() || !m.clips[size_t(clip)].used) return;
    m.Use();
    m.DropBuffers(*v);
    const Clip& c = m.clips[size_t(clip)];
    for (int s = 0; s < v->count; ++s) {
        alSourcei(v->src[s], AL_BUFFER, ALint(s == 0 ? c.left : c.right));
        alSourcei(v->src[s], AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    }
    alSourcePlayv(v->count, v->src);
}

// On the first buffer of a stream the sources are reset: stopped unless initial or stopped, their
// clip detached and looping turned off, since a source holding a static buffer cannot queue. Float
// buffers are appended to each source; playback begins only with Start. Zero frames are ignored.
void AudioOutput::QueueStream(int id, const float* in, size_t frames, int channels, int rate) {
    Impl& m = *impl_;
    Voice* v = m.V(id);
    if (!v || frames == 0) return;
    m.Use();
    if (v->buffers.empty()) {
        for (int s = 0; s < v->count; ++s) {
            ALint state = 0;
            alGetSourcei(v->src[s], AL_SOURCE_STATE, &state);
            if (state != AL_INITIAL && state != AL_STOPPED) alSourceStop(v->src[s]);
            alSourcei(v->src[s], AL_BUFFER, 0);
            alSourcei(v->src[s], AL_LOOPING, AL_FALSE);
        }
    }
    ALuint l, r;
    if (v->spatial || channels == 1) {
        l = MonoBuffer(in, int64_t(frames), channels, -1, rate, false);
        r = l;
    } else {
        l = MonoBuffer(in, int64_t(frames), channels, 0, rate, false);
        r = MonoBuffer(in, int64_t(frames), channels, 1, rate, false);
    }
    alSourceQueueBuffers(v->src[0], 1, &l);
    if (v->count == 2) alSourceQueueBuffers(v->src[1], 1, &r);
    v->buffers.emplace_back(l, r);
    v->frames.push_back(int64_t(frames));
}

// Frees the buffers src[0] reports processed and returns their total frames. Example: 1024, 512
// and 2048 frames queued with two processed frees the first two pairs and returns 1536.
int64_t AudioOutput::ReclaimStream(int id) {
    Impl& m = *impl_;
    Voice* v = m.V(id);
    if (!v || v->buffers.empty()) return 0;
    m.Use();
    ALint done = 0;
    alGetSourcei(v->src[0], AL_BUFFERS_PROCESSED, &done);
    int64_t frames = 0;
    for (ALint i = 0; i < done && !v->buffers.empty(); ++i) {
        auto [l, r] = v->buffers.front();
        alSourceUnqueueBuffers(v->src[0], 1, &l);
        if (v->count == 2) alSourceUnqueueBuffers(v->src[1], 1, &r);
        alDeleteBuffers(1, &l);
        if (r != l) alDeleteBuffers(1, &r);
        frames += v->frames.front();
        v->buffers.pop_front();
        v->frames.pop_front();
    }
    return frames;
}

int AudioOutput::QueuedBuffers(int id) const {
    Voice* v = impl_->V(id);
    return v ? int(v->buffers.size()) : 0;
}

void AudioOutput::Start(int id) {
    Impl& m = *impl_;
    Voice* v = m.V(id);
    if (!v) return;
    m.Use();
    alSourcePlayv(v->count, v->src);
}

void AudioOutput::Stop(int id) {
    Impl& m = *impl_;
    Voice* v = m.V(id);
    if (!v) return;
    m.Use();
    alSourceStopv(v->count, v->src);
    m.DropBuffers(*v);
}

// Only src[0] is read; the pair is started and stopped together.
bool AudioOutput::Playing(int id) const {
    Impl& m = *impl_;
    Voice* v = m.V(id);
    if (!v) return false;
    m.Use();
    ALint state = 0;
    alGetSourcei(v->src[0], AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

int64_t AudioOutput::Offset(int id) const {
    Impl& m = *impl_;
    Voice* v = m.V(id);
    if (!v) return 0;
    m.Use();
    ALint offset = 0;
    alGetSourcei(v->src[0], AL_SAMPLE_OFFSET, &offset);
    return offset;
}

// Negative gains become 0; a spatial voice uses only left.
void AudioOutput::SetGains(int id, double left, double right) {
    Impl& m = *impl_;
    Voice* v = m.V(id);
    if (!v) return;
    m.Use();
    alSourcef(v->src[0], AL_GAIN, float(std::max(left, 0.0)));
    if (v->count == 2) alSourcef(v->src[1], AL_GAIN, float(std::max(right, 0.0)));
}

void AudioOutput::SetSpatial(int id, const SpatialSettings& s) {
    Impl& m = *impl_;
    Voice* v = m.V(id);
    if (!v || !v->spatial) return;
    m.Use();
    // The game's frame is left-handed (z ahead); OpenAL's is right-handed (-z ahead).
    ALuint src = v->src[0];
    alSource3f(src, AL_POSITION, float(s.position[0]), float(s.position[1]), float(-s.position[2]));
    alSource3f(src, AL_VELOCITY, float(s.velocity[0]), float(s.velocity[1]), float(-s.velocity[2]));
    alSource3f(src, AL_DIRECTION, float(s.cone[0]), float(s.cone[1]), float(-s.cone[2]));
    alSourcef(src, AL_MAX_DISTANCE, float(std::max(s.max_distance, 0.0)));
    alSourcef(src, AL_REFERENCE_DISTANCE, float(std::max(s.min_distance, 0.0)));
    // Cone angles are clamped to 0..360 degrees.
    alSourcef(src, AL_CONE_INNER_ANGLE, float(std::clamp(s.inside_angle, 0, 360)));
    alSourcef(src, AL_CONE_OUTER_ANGLE, float(std::clamp(s.outside_angle, 0, 360)));
    // outside_volume is treated as hundredths of a decibel, clamped to -10000..0: -2000 gives 0.1,
    // 0 gives 1 and -10000 gives 0.00001.
    alSourcef(src, AL_CONE_OUTER_GAIN,
              float(std::pow(10.0, std::clamp(s.outside_volume, -10000, 0) / 2000.0)));
}

// Only marks a slot; its chain stays empty until SetEffects. No context is needed.
int AudioOutput::NewEffects() {
    Impl& m = *impl_;
    int id = Take(m.effects);
    m.effects[size_t(id)].used = true;
    return id;
}

// Voices using the chain are moved to no effects before it is cleared, so no source still sends
// into its slots.
void AudioOutput::FreeEffects(int fx) {
    Impl& m = *impl_;
    if (fx < 0 || size_t(fx) >= m.effects.size() || !m.effects[size_t(fx)].used) return;
    m.Use();
    for (Voice& v : m.voices) {
        if (v.used && v.fx == fx) {
            v.fx = -1;
            m.ApplyEffects(v);
        }
    }
    m.effects[size_t(fx)].chain.Clear();
    m.effects[size_t(fx)].used = false;
}

void AudioOutput::SetEffects(int fx, const EffectSettings& settings) {
    Impl& m = *impl_;
    if (fx < 0 || size_t(fx) >= m.effects.size() || !m.effects[size_t(fx)].used) return;
    m.Use();
    // Detach first: a slot still fed by a source cannot be deleted.
    for (Voice& v : m.voices) {
        if (!v.used || v.fx != fx) continue;
        for (int s = 0; s < v.count; ++s)
            for (ALint i = 0; i < kMaxSends; ++i)
                alSource3i(v.src[s], AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, i,
                           AL_FILTER_NULL);
    }
    // Voices on this chain are reattached to the rebuilt stages.
    m.effects[size_t(fx)].chain.Build(settings);
    for (Voice& v : m.voices)
        if (v.used && v.fx == fx) m.ApplyEffects(v);
}

// fx is stored unchecked; ApplyEffects gives no effects for an index that names no live chain, and
// SetEffects or FreeEffects later match voices by this stored value.
void AudioOutput::UseEffects(int id, int fx) {
    Impl& m = *impl_;
    Voice* v = m.V(id);
    if (!v) return;
    m.Use();
    v->fx = fx;
    m.ApplyEffects(*v);
}

// Negative gains become 0; the value is kept even without a context, and MakeContext applies it
// later.
void AudioOutput::SetMasterGain(double gain) {
    Impl& m = *impl_;
    m.master_gain = std::max(gain, 0.0);
    if (!m.context) return;
    m.Use();
    alListenerf(AL_GAIN, float(m.master_gain));
}

}  // namespace tb
