// FFmpeg's libraries, opened the first time a picture or video is decoded. Linking them
// would load them (and the hundred libraries they pull in) into every run, a large part of
// the start-up of a game that never shows a splash.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace tb {

// Every function of the libraries that the decoders call, as (library, name).
#define TB_FFMPEG_FUNCTIONS(X)                \
    X(avutil, av_log_set_level)               \
    X(avutil, av_frame_alloc)                 \
    X(avutil, av_frame_free)                  \
    X(avutil, av_frame_unref)                 \
    X(avutil, av_pix_fmt_desc_get)            \
    X(avutil, av_sample_fmt_is_planar)        \
    X(avutil, av_get_packed_sample_fmt)       \
    X(swscale, sws_getCachedContext)          \
    X(swscale, sws_scale)                     \
    X(swscale, sws_freeContext)               \
    X(avcodec, avcodec_find_decoder)          \
    X(avcodec, avcodec_alloc_context3)        \
    X(avcodec, avcodec_free_context)          \
    X(avcodec, avcodec_parameters_to_context) \
    X(avcodec, avcodec_open2)                 \
    X(avcodec, avcodec_send_packet)           \
    X(avcodec, avcodec_receive_frame)         \
    X(avcodec, avcodec_flush_buffers)         \
    X(avcodec, av_packet_alloc)               \
    X(avcodec, av_packet_free)                \
    X(avcodec, av_packet_unref)               \
    X(avformat, avformat_open_input)          \
    X(avformat, avformat_find_stream_info)    \
    X(avformat, avformat_close_input)         \
    X(avformat, av_find_best_stream)          \
    X(avformat, av_read_frame)                \
    X(avformat, av_seek_frame)

struct FfmpegLibrary {
    bool loaded = false;
#define TB_FFMPEG_POINTER(lib, name) decltype(&::name) name = nullptr;
    TB_FFMPEG_FUNCTIONS(TB_FFMPEG_POINTER)
#undef TB_FFMPEG_POINTER
};

// The libraries of the major versions we were built against, opened on first use and kept
// for the rest of the process; `loaded` is false when they or a function cannot be found.
const FfmpegLibrary& Ffmpeg();

}  // namespace tb
