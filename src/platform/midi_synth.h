// MIDI music rendered by a synthesiser with a General MIDI sound font.
#pragma once

#include <memory>
#include <string>

#include "sound/audio_decoder.h"

namespace tb {

// A standard MIDI file played through `soundfont`; none when it cannot be played.
std::unique_ptr<PcmSource> OpenMidiSource(SoundBytes smf, const std::string& soundfont);

}  // namespace tb
