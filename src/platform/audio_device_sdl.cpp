// The desktop's sound card, through SDL's audio device.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdlib>

#include "platform/audio_device.h"

namespace tb {

namespace {

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

class SdlAudioDevice final : public AudioDevice {
  public:
    SdlAudioDevice(Pull pull, void* user) : pull_(pull), user_(user) {}
    ~SdlAudioDevice() override {
        if (id_) SDL_CloseAudioDevice(id_);
        if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    SdlAudioDevice(const SdlAudioDevice&) = delete;
    SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

    bool Start(int rate) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        subsystem_ = true;
        SDL_AudioSpec want{}, have{};
        want.freq = rate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = &SdlAudioDevice::Callback;
        want.userdata = this;
        id_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!id_) return false;
        SDL_PauseAudioDevice(id_, 0);
        return true;
    }

  private:
    static void Callback(void* self, Uint8* stream, int len) {
        auto* d = static_cast<SdlAudioDevice*>(self);
        d->pull_(d->user_, reinterpret_cast<float*>(stream), size_t(len) / (2 * sizeof(float)));
    }

    Pull pull_;
    void* user_;
    SDL_AudioDeviceID id_ = 0;
    bool subsystem_ = false;
};

}  // namespace

std::unique_ptr<AudioDevice> AudioDevice::Open(int rate, Pull pull, void* user) {
    auto d = std::make_unique<SdlAudioDevice>(pull, user);
    if (!d->Start(rate)) return nullptr;
    return d;
}

// Without a sound card the ALSA library writes a line for every device it probes: not the
// player's business, unless the person running the game asked for the sound library's log.
void QuietAudioLibraries() {
    static const bool done = [] {
        ::setenv("ALSOFT_LOGLEVEL", "0", 0);
        // The audio back end loads the same library later and keeps this handler. The library
        // stays loaded for the process: the handler must outlive its users.
        if (void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL)) {
            using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
            using SetHandler = int (*)(Handler);
            if (auto set = reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler")))
                set(&IgnoreAlsaError);
        }
        return true;
    }();
    (void)done;
}

}  // namespace tb
