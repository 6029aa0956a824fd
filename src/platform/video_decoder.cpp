/*
 * Decodes video files through the FFmpeg functions of FfmpegLibrary: VideoDecoder yields each
 * picture as a 32-bit BGRA bitmap with its time in seconds, and VideoSound yields the sound track
 * as interleaved float samples. Each object opens its own format and codec context and pulls
 * packets on demand, feeding the decoder until a frame comes out. At the end of the file a null
 * packet switches the decoder to draining, which hands out the frames it still holds. Rewind seeks
 * back to the start, flushes the decoder and leaves draining. DecodePictureFile uses the first
 * frame of any file FFmpeg can open as video.
 */
#include "platform/video_decoder.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/ffmpeg_library.h"

namespace tb {

namespace {

// Frames larger than this are refused (a malformed header must not make us allocate
// gigabytes per frame).
constexpr int kMaxSide = 16384;

}  // namespace

struct VideoDecoder::Impl {
    // A reference to the shared table of FFmpeg functions; loaded is false when the library is
    // absent, and then Open fails.
    const FfmpegLibrary& av = Ffmpeg();
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scale = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int stream = -1;
    // Seconds per timestamp unit of the stream; with a time base of 1/90000, a pts of 180000 gives
    // 2 seconds.
    double time_base = 0;
    // Set once av_read_frame fails and the null packet is sent; after that, a failed receive means
    // the end.
    bool draining = false;

    ~Impl() {
        if (scale) av.sws_freeContext(scale);
        if (frame) av.av_frame_free(&frame);
        if (packet) av.av_packet_free(&packet);
        if (codec) av.avcodec_free_context(&codec);
        // Whatever Open managed to create before it failed is freed here, so Open can return early
        // at any step.
        if (format) av.avformat_close_input(&format);
    }

    bool Open(const std::string& path) {
        if (!av.loaded) return false;
        // This sets FFmpeg's global log level, so it also silences other users of the library.
        av.av_log_set_level(AV_LOG_QUIET);
        if (av.avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
            // On failure FFmpeg frees the context itself, so the pointer is cleared and the
            // destructor does not close it.
            format = nullptr;
            return false;
        }
        if (av.avformat_find_stream_info(format, nullptr) < 0) return false;
        stream = av.av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (stream < 0) return false;
        AVStream* st = format->streams[stream];
        const AVCodec* decoder = av.avcodec_find_decoder(st->codecpar->codec_id);
        if (!decoder) return false;
        codec = av.avcodec_alloc_context3(decoder);
        if (!codec || av.avcodec_parameters_to_context(codec, st->codecpar) < 0) return false;
        if (av.avcodec_open2(codec, decoder, nullptr) < 0) return false;
        // The size is checked before any frame is decoded, so Width and Height are always between
        // 1 and kMaxSide after a successful Open.
        if (codec->width < 1 || codec->height < 1 || codec->width > kMaxSide ||
            codec->height > kMaxSide)
            return false;
        time_base = av_q2d(st->time_base);
        frame = av.av_frame_alloc();
        packet = av.av_packet_alloc();
        return frame && packet;
    }

    bool Receive(CBitmap32& out, double& seconds) {
        // This fails both when the decoder needs more input and at the end; Next tells the two
        // apart through draining.
        if (av.avcodec_receive_frame(codec, frame) < 0) return false;
        const int w = frame->width, h = frame->height;
        // Frames can change size within a stream, so each frame is checked again.
        if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) return false;
        // The cached context is reused while the size and format stay the same; only the pixel
        // format changes, to BGRA at the same size.
        scale = av.sws_getCachedContext(scale, w, h, AVPixelFormat(frame->format), w, h,
                                        AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scale) return false;
        out = CBitmap32(w, h);
        uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(out.pixels.data()), nullptr, nullptr,
                           nullptr};
        // Rows are packed at 4 bytes per pixel with no padding, matching the uint32_t per pixel of
        // out.pixels.
        int stride[4] = {w * 4, 0, 0, 0};
        av.sws_scale(scale, frame->data, frame->linesize, 0, h, dst, stride);
        // Formats without alpha leave it 0 in some conversions: such frames are opaque.
        const AVPixFmtDescriptor* d = av.av_pix_fmt_desc_get(AVPixelFormat(frame->format));
        if (!d || !(d->flags & AV_PIX_FMT_FLAG_ALPHA))
            for (uint32_t& p : out.pixels) p |= 0xFF000000u;
        int64_t pts = frame->best_effort_timestamp;
        // Frames without a timestamp are given time 0.
        seconds = pts == AV_NOPTS_VALUE ? 0 : double(pts) * time_base;
        av.av_frame_unref(frame);
        return true;
    }

    // Packets of other streams are dropped, and errors from avcodec_send_packet are not checked;
    // the loop ends only with a frame or with draining and no frame left.
    bool Next(CBitmap32& out, double& seconds) {
        for (;;) {
            if (Receive(out, seconds)) return true;
            if (draining) return false;
            int r = av.av_read_frame(format, packet);
            if (r < 0) {
                draining = true;
                av.avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (packet->stream_index == stream) av.avcodec_send_packet(codec, packet);
            av.av_packet_unref(packet);
        }
    }
};

VideoDecoder::VideoDecoder() = default;
VideoDecoder::~VideoDecoder() = default;

bool VideoDecoder::Open(const std::string& path) {
    impl_ = std::make_unique<Impl>();
    if (!impl_->Open(path)) {
        impl_.reset();
        return false;
    }
    return true;
}

int32_t VideoDecoder::Width() const {
    // Width and Height are 0 while no file is open; once open, they are the codec's size, which
    // can differ from later frames.
    return impl_ ? impl_->codec->width : 0;
}

int32_t VideoDecoder::Height() const {
    return impl_ ? impl_->codec->height : 0;
}

bool VideoDecoder::Next(CBitmap32& frame, double& seconds) {
    return impl_ && impl_->Next(frame, seconds);
}

// The seek targets timestamp 0 of the video stream, and the backward flag lands on the keyframe at
// or before it; the flush drops frames the decoder still holds from before the seek.
bool VideoDecoder::Rewind() {
    if (!impl_) return false;
    const FfmpegLibrary& av = impl_->av;
    if (av.av_seek_frame(impl_->format, impl_->stream, 0, AVSEEK_FLAG_BACKWARD) < 0) return false;
    av.avcodec_flush_buffers(impl_->codec);
    impl_->draining = false;
    return true;
}

namespace {

// One sample of a decoded frame as a float in -1 .. 1, whatever its format.
float SampleAt(const AVFrame* f, int channels, int channel, int index) {
    const FfmpegLibrary& av = Ffmpeg();
    const AVSampleFormat fmt = AVSampleFormat(f->format);
    const bool planar = av.av_sample_fmt_is_planar(fmt) != 0;
    // Planar formats keep each channel in its own plane; packed formats interleave all channels in
    // plane 0.
    const uint8_t* base = planar ? f->extended_data[channel] : f->extended_data[0];
    // Packed stereo, sample 3 of the right channel: 3 * 2 + 1 = 7.
    const size_t at = planar ? size_t(index) : size_t(index) * size_t(channels) + size_t(channel);
    // av_get_packed_sample_fmt maps each planar format to its packed twin, so one case serves both
    // layouts.
    switch (av.av_get_packed_sample_fmt(fmt)) {
        case AV_SAMPLE_FMT_U8:
            // Unsigned 8-bit samples centre on 128: 0 gives -1 and 255 gives about 0.992.
            return (float(base[at]) - 128.0f) / 128.0f;
        case AV_SAMPLE_FMT_S16:
            return float(reinterpret_cast<const int16_t*>(base)[at]) / 32768.0f;
        case AV_SAMPLE_FMT_S32:
            return float(double(reinterpret_cast<const int32_t*>(base)[at]) / 2147483648.0);
        case AV_SAMPLE_FMT_S64:
            return float(double(reinterpret_cast<const int64_t*>(base)[at]) /
                         9223372036854775808.0);
        case AV_SAMPLE_FMT_FLT:
            // Float data can exceed the nominal range, so it is clamped; the integer cases cannot
            // leave -1 .. 1.
            return std::clamp(reinterpret_cast<const float*>(base)[at], -1.0f, 1.0f);
        case AV_SAMPLE_FMT_DBL:
            return float(std::clamp(reinterpret_cast<const double*>(base)[at], -1.0, 1.0));
        default:
            // Any other format gives silence.
            return 0.0f;
    }
}

// The sound track of a video, decoded as it plays. More than two channels keep the front
// pair (the first two of the usual layouts).
class VideoSound final : public PcmSource {
  public:
    ~VideoSound() override {
        if (frame_) av.av_frame_free(&frame_);
        if (packet_) av.av_packet_free(&packet_);
        if (codec_) av.avcodec_free_context(&codec_);
        if (format_) av.avformat_close_input(&format_);
    }

    bool Open(const std::string& path) {
        if (!av.loaded) return false;
        av.av_log_set_level(AV_LOG_QUIET);
        if (av.avformat_open_input(&format_, path.c_str(), nullptr, nullptr) < 0) {
            format_ = nullptr;
            return false;
        }
        if (av.avformat_find_stream_info(format_, nullptr) < 0) return false;
        stream_ = av.av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (stream_ < 0) return false;
        AVStream* st = format_->streams[stream_];
        const AVCodec* decoder = av.avcodec_find_decoder(st->codecpar->codec_id);
        if (!decoder) return false;
        codec_ = av.avcodec_alloc_context3(decoder);
        if (!codec_ || av.avcodec_parameters_to_context(codec_, st->codecpar) < 0) return false;
        if (av.avcodec_open2(codec_, decoder, nullptr) < 0) return false;
        // Files claiming 0 or more than 64 channels, or a rate outside 1000 .. 384000 Hz, are
        // refused.
        if (codec_->ch_layout.nb_channels < 1 || codec_->ch_layout.nb_channels > 64 ||
            codec_->sample_rate < 1000 || codec_->sample_rate > 384000)
            return false;
        // The output has at most two channels; a mono file stays mono.
        channels = std::min(codec_->ch_layout.nb_channels, 2);
        rate = codec_->sample_rate;
        frames = -1;
        frame_ = av.av_frame_alloc();
        packet_ = av.av_packet_alloc();
        return frame_ && packet_;
    }

    // count and the result are in frames of channels samples each, written interleaved; fewer than
    // count are returned only when the track ends.
    size_t Read(float* out, size_t count) override {
        size_t done = 0;
        while (done < count) {
            if (at_ == pending_.size() && !Decode()) break;
            // With 2 channels, count - done = 512 and 300 samples left in pending_: n = min(512,
            // 150) = 150.
            const size_t n = std::min(count - done, (pending_.size() - at_) / size_t(channels));
            std::copy_n(pending_.data() + at_, n * size_t(channels), out + done * size_t(channels));
            at_ += n * size_t(channels);
            done += n;
        }
        return done;
    }

    bool Rewind() override {
        if (av.av_seek_frame(format_, stream_, 0, AVSEEK_FLAG_BACKWARD) < 0) return false;
        av.avcodec_flush_buffers(codec_);
        draining_ = false;
        // Samples already decoded from before the seek are discarded.
        pending_.clear();
        at_ = 0;
        return true;
    }

  private:
    const FfmpegLibrary& av = Ffmpeg();

    // The next decoded frame into `pending_`; false at the end.
    bool Decode() {
        // Each call replaces the buffered frame; Read calls it only once pending_ is used up.
        pending_.clear();
        at_ = 0;
        for (;;) {
            if (av.avcodec_receive_frame(codec_, frame_) >= 0) {
                const int in = frame_->ch_layout.nb_channels;
                if (in >= 1 && frame_->nb_samples > 0) {
                    pending_.reserve(size_t(frame_->nb_samples) * size_t(channels));
                    for (int i = 0; i < frame_->nb_samples; ++i)
                        for (int c = 0; c < channels; ++c)
                            pending_.push_back(SampleAt(frame_, in, std::min(c, in - 1), i));
                }
                av.av_frame_unref(frame_);
                if (!pending_.empty()) return true;
                // Frames with no samples are skipped and decoding goes on.
                continue;
            }
            if (draining_) return false;
            if (av.av_read_frame(format_, packet_) < 0) {
                draining_ = true;
                av.avcodec_send_packet(codec_, nullptr);
                continue;
            }
            // Packets of the video and other streams are dropped.
            if (packet_->stream_index == stream_) av.avcodec_send_packet(codec_, packet_);
            av.av_packet_unref(packet_);
        }
    }

    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int stream_ = -1;
    bool draining_ = false;
    // The current frame's samples, interleaved by channel; at_ is the index of the next unread
    // float.
    std::vector<float> pending_;
    size_t at_ = 0;
};

}  // namespace

std::unique_ptr<PcmSource> OpenVideoSound(const std::string& path) {
    auto sound = std::make_unique<VideoSound>();
    // Files with no sound track, or one FFmpeg cannot decode, give null.
    if (!sound->Open(path)) return nullptr;
    return sound;
}

CBitmap32 DecodePictureFile(const std::string& path) {
    VideoDecoder d;
    CBitmap32 frame;
    double t = 0;
    // A still image opens as a one-frame video; an empty bitmap means the file could not be opened
    // or gave no frame.
    if (!d.Open(path) || !d.Next(frame, t)) return CBitmap32();
    return frame;
}

}  // namespace tb
