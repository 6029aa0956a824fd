/*
 * Turns captured pictures into file bytes and file names: PNG for headless frame dumps of the
 * presented client area, BMP for screenshots of the device region. EncodePng streams libpng's
 * output into a byte vector through a write callback. Both writers hand the finished bytes to a
 * FileGate in a single WriteWhole call.
 */
#include "graphics/screen_files.h"

#include <png.h>

#include <cstdio>
#include <filesystem>

#include "graphics/graphics.h"
#include "image/bmp.h"

namespace tb {

namespace {

// libpng write callback. The io pointer is the vector given to png_set_write_fn, so each chunk
// libpng produces is appended to it in order.
void AppendBytes(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// The output lives in memory, so a flush has nothing to do.
void NoFlush(png_structp) {}

}  // namespace

std::vector<uint8_t> EncodePng(const CBitmap32& b) {
    std::vector<uint8_t> out;
    if (!b.exists || b.width <= 0 || b.height <= 0 ||
        b.pixels.size() != size_t(b.width) * size_t(b.height))
        return out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return out;
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> row(size_t(b.width) * 3);
    // libpng reports write errors by a longjmp back to this setjmp. The structs are then destroyed
    // and an empty vector is returned, the same result as for a bitmap that does not exist.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, &AppendBytes, &NoFlush);
    png_set_IHDR(png, info, png_uint_32(b.width), png_uint_32(b.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);  // frames are many; speed over size
    png_write_info(png, info);
    for (int32_t y = 0; y < b.height; ++y) {
        for (int32_t x = 0; x < b.width; ++x) {
            // Bits 16–23, 8–15 and 0–7 become red, green and blue; the top byte is dropped.
            const uint32_t p = b.At(x, y);
            row[size_t(x) * 3] = uint8_t(p >> 16);
            row[size_t(x) * 3 + 1] = uint8_t(p >> 8);
            row[size_t(x) * 3 + 2] = uint8_t(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string FramePath(const std::string& dir, int64_t step) {
    char name[40];
    // %06lld pads to six digits, so step 42 gives frame_000042.png and step 1234567 gives seven
    // digits. Forty bytes hold the name even for the longest 64-bit value.
    std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(step));
    return (std::filesystem::path(dir) / name).string();
}

bool WriteFramePng(Graphics& g, const std::string& path) {
    const CBitmap32 b = g.game_window.CapturePresented();
    if (!b.exists) return false;
    // The frames folder is the runner's own (named on its command line).
    return FileGate{}.WriteWhole(path, EncodePng(b)) == GateResult::kDone;
}

std::string NextScreenshotName(const std::string& dir) {
    // Counts up from 100 with no upper bound. An error from exists leaves it false, so that name
    // is returned.
    for (int n = 100;; ++n) {
        const std::string name = "screenshot" + std::to_string(n) + ".bmp";
        const std::filesystem::path p =
            dir.empty() ? std::filesystem::path(name) : std::filesystem::path(dir) / name;
        std::error_code ec;
        if (!std::filesystem::exists(p, ec)) return p.string();
    }
}

GateResult SaveScreenBmp(Graphics& g, const FileGate& gate, const std::string& name, int32_t x,
                         int32_t y, int32_t width, int32_t height) {
    // An empty bitmap from Capture means nothing could be read from the device.
    const CBitmap32 b = g.device.Capture(x, y, width, height);
    if (!b.exists) return GateResult::kFailed;
    // Written whole and renamed into place: a FIFO named by a game is never opened.
    return gate.WriteWhole(name, EncodeBmp(b));
}

}  // namespace tb
