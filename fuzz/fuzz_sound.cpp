// libFuzzer target over sound decoding: the bytes are opened as a sound resource's file is
// (WAV, OGG, FLAC, MP3 and the rest through the sound file library; standard MIDI files, bare
// or wrapped, through the synthesiser with the packaged sound font), then played in part,
// rewound, sought and played again as voices do.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/audio_decoder.h"

namespace {

// Frames pulled per pass: enough to cross several decoder blocks, bounded so that a header
// that promises hours of sound does not make one input take minutes.
constexpr size_t kFramesPerPass = 1 << 14;

size_t Play(tb::PcmSource& source, std::vector<float>& buffer) {
    size_t total = 0;
    while (total < kFramesPerPass) {
        const size_t n = source.Read(buffer.data(), 1024);
        if (n == 0 || n > 1024) break;
        total += n;
    }
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string soundfont = tb::FindSoundFont();
    auto bytes = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    std::unique_ptr<tb::PcmSource> source = tb::OpenSoundBytes(bytes, soundfont);
    if (!source) return 0;
    if (source->channels < 1 || source->channels > 2 || source->rate < 1) __builtin_trap();
    std::vector<float> buffer(1024 * 2);
    const size_t played = Play(*source, buffer);
    if (source->Rewind()) Play(*source, buffer);
    if (source->Seek(int64_t(played / 2))) Play(*source, buffer);
    source->SetTempo(2.5);
    Play(*source, buffer);
    return 0;
}
