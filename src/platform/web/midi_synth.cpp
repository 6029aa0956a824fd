// No MIDI synthesiser is built for wasm (the one the desktop uses needs GLib, and its sources
// are not in the archive this build draws from): MIDI music plays silent, said once.
#include "platform/midi_synth.h"

#include <atomic>
#include <cstdio>

namespace tb {

std::unique_ptr<PcmSource> OpenMidiSource(SoundBytes, const std::string&) {
    static std::atomic<bool> said{false};
    if (!said.exchange(true))
        std::fputs("MIDI music plays silent: this build has no MIDI synthesiser\n", stderr);
    return nullptr;
}

}  // namespace tb
