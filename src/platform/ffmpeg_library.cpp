#include "platform/ffmpeg_library.h"

#include <dlfcn.h>

#include <string>

namespace tb {

namespace {

// The library of the major version whose headers we were compiled with: another major
// version has another binary interface.
void* Open(const char* name, int major) {
    const std::string file = "lib" + std::string(name) + ".so." + std::to_string(major);
    return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

FfmpegLibrary Load() {
    FfmpegLibrary f;
    // Each library after those it depends on.
    void* avutil = Open("avutil", LIBAVUTIL_VERSION_MAJOR);
    void* swscale = Open("swscale", LIBSWSCALE_VERSION_MAJOR);
    void* avcodec = Open("avcodec", LIBAVCODEC_VERSION_MAJOR);
    void* avformat = Open("avformat", LIBAVFORMAT_VERSION_MAJOR);
    if (!avutil || !swscale || !avcodec || !avformat) return f;
    bool all = true;
#define TB_FFMPEG_LOOKUP(lib, name)                                  \
    f.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name)); \
    all = all && f.name != nullptr;
    TB_FFMPEG_FUNCTIONS(TB_FFMPEG_LOOKUP)
#undef TB_FFMPEG_LOOKUP
    f.loaded = all;
    return f;
}

}  // namespace

const FfmpegLibrary& Ffmpeg() {
    // The handles stay open: the decoders' objects live in the libraries' memory.
    static const FfmpegLibrary library = Load();
    return library;
}

}  // namespace tb
