/*
 * Opens sound data held in memory as a PcmSource. MIDI data goes to the MIDI synthesiser, which
 * needs a sound font; anything else is decoded by libsndfile through callbacks that read a shared
 * byte buffer, and at most two channels are passed on. FindSoundFont supplies the font path that
 * OpenSoundBytes needs for MIDI. Sound files are also written through libsndfile: WavWriter
 * streams WAV, and WriteSoundFile writes a whole buffer in the format its extension names.
 */
#include "sound/audio_decoder.h"

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/midi_synth.h"

namespace tb {

namespace {

constexpr const char* kPackagedSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// ---- libsndfile over bytes in memory

struct MemoryFile {
    // The shared bytes and the read position, which MemSeek keeps between 0 and the size.
    SoundBytes bytes;
    sf_count_t pos = 0;
};

sf_count_t MemLength(void* user) {
    return sf_count_t(static_cast<MemoryFile*>(user)->bytes->size());
}
sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
    auto* m = static_cast<MemoryFile*>(user);
    sf_count_t size = sf_count_t(m->bytes->size());
    // SEEK_END and any other whence count from the end. The result is clamped, so seeking past
    // either end lands on that end: size 100 and offset 150 from the start give 100.
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : size;
    m->pos = std::clamp<sf_count_t>(base + offset, 0, size);
    return m->pos;
}
sf_count_t MemRead(void* ptr, sf_count_t count, void* user) {
    auto* m = static_cast<MemoryFile*>(user);
    // Reads at most what remains after pos, and returns 0 at the end.
    sf_count_t n = std::min(count, sf_count_t(m->bytes->size()) - m->pos);
    if (n <= 0) return 0;
    std::memcpy(ptr, m->bytes->data() + m->pos, size_t(n));
    m->pos += n;
    return n;
}
// Writing is refused, as the file is opened for reading only.
sf_count_t MemWrite(const void*, sf_count_t, void*) {
    return 0;
}
sf_count_t MemTell(void* user) {
    return static_cast<MemoryFile*>(user)->pos;
}

class SndFileSource final : public PcmSource {
  public:
    // The MemoryFile lives inside the source, so the pointer given to libsndfile stays valid until
    // the destructor closes the file.
    static std::unique_ptr<PcmSource> Open(SoundBytes bytes) {
        auto s = std::unique_ptr<SndFileSource>(new SndFileSource);
        s->mem_.bytes = std::move(bytes);
        SF_VIRTUAL_IO io{MemLength, MemSeek, MemRead, MemWrite, MemTell};
        SF_INFO info{};
        s->file_ = sf_open_virtual(&io, SFM_READ, &info, &s->mem_);
        if (!s->file_) return nullptr;
        // Files with no channels, or a rate outside 1 to 384000, are refused; the destructor then
        // closes the opened file.
        if (info.channels < 1 || info.samplerate < 1 || info.samplerate > 384000) return nullptr;
        s->file_channels_ = info.channels;
        // Callers see at most two channels, and Read drops the rest.
        s->channels = std::min(info.channels, 2);
        s->rate = info.samplerate;
        // An unknown, zero or huge frame count is reported as -1.
        s->frames = info.frames > 0 && info.frames < (int64_t(1) << 40) ? info.frames : -1;
        return s;
    }
    ~SndFileSource() override {
        if (file_) sf_close(file_);
    }

    size_t Read(float* out, size_t count) override {
        if (file_channels_ <= 2) {
            // Mono and stereo read straight into out.
            sf_count_t n = sf_readf_float(file_, out, sf_count_t(count));
            return n > 0 ? size_t(n) : 0;
        }
        // More than two channels: the first two are kept.
        size_t done = 0;
        while (done < count) {
            // Wide files are read 1024 frames at a time into wide_, and channels 0 and 1 of each
            // frame are copied out; with 6 channels, frame i's pair sits at i*6 and i*6+1.
            size_t chunk = std::min<size_t>(count - done, 1024);
            wide_.resize(chunk * size_t(file_channels_));
            sf_count_t n = sf_readf_float(file_, wide_.data(), sf_count_t(chunk));
            if (n <= 0) break;
            for (sf_count_t i = 0; i < n; ++i) {
                out[(done + size_t(i)) * 2] = wide_[size_t(i) * size_t(file_channels_)];
                out[(done + size_t(i)) * 2 + 1] = wide_[size_t(i) * size_t(file_channels_) + 1];
            }
            done += size_t(n);
            // A short read means the end of the data.
            if (size_t(n) < chunk) break;
        }
        return done;
    }
    bool Rewind() override { return sf_seek(file_, 0, SEEK_SET) == 0; }
    bool Seek(int64_t frame) override { return sf_seek(file_, sf_count_t(frame), SEEK_SET) >= 0; }

  private:
    SndFileSource() = default;
    MemoryFile mem_;
    SNDFILE* file_ = nullptr;
    int file_channels_ = 1;
    std::vector<float> wide_;
};

// A MIDI file's "MThd" chunk with at least one "MTrk" after it: the synthesiser's loader
// accepts files that are only a header, which would play nothing forever.
bool LooksLikeSmf(const uint8_t* p, size_t n) {
    // At least 22 bytes are needed: an 8-byte chunk header, a 6-byte header body and an 8-byte
    // track chunk header.
    if (n < 22 || std::memcmp(p, "MThd", 4) != 0) return false;
    // The chunk length is big-endian.
    uint32_t len = uint32_t(p[4]) << 24 | uint32_t(p[5]) << 16 | uint32_t(p[6]) << 8 | p[7];
    // The header chunk must fit in the data; n is at least 22 here, so n - 8 cannot wrap.
    if (len < 6 || len > n - 8) return false;
    // At least 8 bytes must follow the header chunk, and they must start with the track tag.
    return n - 8 - len >= 8 && std::memcmp(p + 8 + len, "MTrk", 4) == 0;
}

}  // namespace

bool IsMidi(const std::vector<uint8_t>& b) {
    if (LooksLikeSmf(b.data(), b.size())) return true;
    // RIFF "RMID" with a "data" chunk holding the standard MIDI file.
    return b.size() >= 20 && std::memcmp(b.data(), "RIFF", 4) == 0 &&
           std::memcmp(b.data() + 8, "RMID", 4) == 0 &&
           std::memcmp(b.data() + 12, "data", 4) == 0 && LooksLikeSmf(b.data() + 20, b.size() - 20);
}

std::unique_ptr<PcmSource> OpenSoundBytes(SoundBytes bytes, const std::string& soundfont) {
    if (!bytes || bytes->empty()) return nullptr;
    if (IsMidi(*bytes)) {
        // A RIFF wrapper is stripped: IsMidi found the standard MIDI file at byte 20, and a new
        // buffer holds the copy, leaving the shared original as it was.
        if (std::memcmp(bytes->data(), "RIFF", 4) == 0)
            bytes = std::make_shared<const std::vector<uint8_t>>(bytes->begin() + 20, bytes->end());
        if (soundfont.empty()) {
            // Said once: a game may hold many pieces of music.
            static std::atomic<bool> said{false};
            // exchange makes the message print once even when sounds open on several threads.
            if (!said.exchange(true))
                std::fputs("MIDI music plays silent: no sound font found; set TAMBERLO_SOUNDFONT\n",
                           stderr);
            // Without a sound font, MIDI gives no source.
            return nullptr;
        }
        return OpenMidiSource(std::move(bytes), soundfont);
    }
    // Anything that is not MIDI goes to libsndfile, and unreadable data gives null.
    return SndFileSource::Open(std::move(bytes));
}

std::unique_ptr<PcmSource> OpenSoundFile(const std::string& path, const std::string& soundfont) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives null; otherwise the whole file is read into a shared
    // buffer.
    if (!in) return nullptr;
    auto bytes = std::make_shared<std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                        std::istreambuf_iterator<char>());
    return OpenSoundBytes(std::move(bytes), soundfont);
}

std::string FindSoundFont() {
    std::error_code ec;
    // A set, non-empty variable decides alone: if it names no regular file the result is empty,
    // with no fallback to the packaged font.
    if (const char* env = std::getenv("TAMBERLO_SOUNDFONT"); env && *env) {
        return std::filesystem::is_regular_file(env, ec) ? std::string(env) : std::string();
    }
    return std::filesystem::is_regular_file(kPackagedSoundFont, ec) ? kPackagedSoundFont : "";
}

// ---- writing

std::unique_ptr<WavWriter> WavWriter::Create(const std::string& path, int rate, int channels) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return nullptr;
    // With clipping on, out-of-range floats saturate when converted to 16 bits instead of
    // wrapping.
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    auto w = std::unique_ptr<WavWriter>(new WavWriter);
    w->file_ = f;
    w->channels_ = channels;
    return w;
}

WavWriter::~WavWriter() {
    if (file_) sf_close(static_cast<SNDFILE*>(file_));
}

void WavWriter::Write(const float* frames, size_t count) {
    // Zero frames write nothing.
    if (count) sf_writef_float(static_cast<SNDFILE*>(file_), frames, sf_count_t(count));
}

bool WriteSoundFile(const std::string& path, const std::vector<float>& frames, int channels,
                    int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    std::string ext = std::filesystem::path(path).extension().string();
    // The extension is lower-cased, so ".OGG" matches as well.
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".ogg")
        info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    else if (ext == ".flac")
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    else if (ext == ".mp3")
        info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    else
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    // Integer division drops a trailing partial frame: 7 floats over 2 channels give 3 frames.
    sf_count_t n = sf_count_t(frames.size() / size_t(channels));
    bool ok = sf_writef_float(f, frames.data(), n) == n;
    // The file is always closed, and success needs both the full write and a clean close.
    return sf_close(f) == 0 && ok;
}

}  // namespace tb
