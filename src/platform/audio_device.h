// The sound card the mix plays on: it pulls stereo float frames through `pull`, from a thread
// of its own, until it is destroyed. Open gives none where no device can be had.
#pragma once

#include <cstddef>
#include <memory>

namespace tb {

class AudioDevice {
  public:
    using Pull = void (*)(void* user, float* out, size_t frames);
    static std::unique_ptr<AudioDevice> Open(int rate, Pull pull, void* user);
    virtual ~AudioDevice() = default;
};

// Keeps the audio libraries' own complaints off standard error (once per process).
void QuietAudioLibraries();

}  // namespace tb
