// The browser's sound card is the page's Web Audio; node has none, so a run there renders the
// mix on the clock only.
#include "platform/audio_device.h"

#include <cstdlib>

namespace tb {

std::unique_ptr<AudioDevice> AudioDevice::Open(int, Pull, void*) {
    return nullptr;
}

void QuietAudioLibraries() {
    ::setenv("ALSOFT_LOGLEVEL", "0", 0);
}

}  // namespace tb
