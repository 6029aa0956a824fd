/*
 * Holds a background's image and flags and builds them from the game file stream, an image file,
 * an in-memory bitmap, a solid colour or a drawn gradient. Every builder starts from Reset, so
 * fields it does not set return to their defaults and texture becomes -1, leaving the texture to
 * be made again. Gradient colours arrive as 0x00BBGGRR and are blended per channel by Mix, then
 * turned into 0xAARRGGBB pixels by PixelOf.
 */
#include "resources/background.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "image/pictures.h"

namespace tb {

void CBackground::Reset() {
    Width = Height = 0;
    Transparent = SmoothEdges = Preload = false;
    image = CBitmap32();
    texture = -1;
}

// Reset comes first, so a wrong version returns false with a cleared background; Width and Height
// are taken from the stream as stored, not from the image.
bool CBackground::LoadFromStream(CStream& s) {
    Reset();
    if (ReadInteger(s) != kBackgroundVersion) return false;
    Width = ReadInteger(s);
    Height = ReadInteger(s);
    Transparent = ReadBoolean(s);
    SmoothEdges = ReadBoolean(s);
    Preload = ReadBoolean(s);
    if (ReadBoolean(s)) image = ReadBitmap32(s);
    return true;
}

void CBackground::WriteToStream(CStream& s) const {
    WriteInteger(s, kBackgroundVersion);
    WriteInteger(s, Width);
    WriteInteger(s, Height);
    WriteBoolean(s, Transparent);
    WriteBoolean(s, SmoothEdges);
    WriteBoolean(s, Preload);
    // The presence flag mirrors the read side: no bitmap bytes follow when image.exists is false.
    WriteBoolean(s, image.exists);
    if (image.exists) WriteBitmap32(s, image);
}

void CBackground::Assign(const CBackground& other) {
    // Self-assignment returns early, which also keeps the current texture id instead of setting it
    // to -1.
    if (&other == this) return;
    Width = other.Width;
    Height = other.Height;
    Transparent = other.Transparent;
    SmoothEdges = other.SmoothEdges;
    Preload = other.Preload;
    image = other.image;
    texture = -1;
}

void CBackground::CreateColor(int32_t w, int32_t h, uint32_t bgr, bool preload) {
    Reset();
    image = SolidBitmap(w, h, bgr);
    // The size comes from the bitmap SolidBitmap made, not from w and h.
    Width = image.width;
    Height = image.height;
    Preload = preload;
}

}  // namespace tb

namespace tb {

bool CBackground::LoadFromFile(const std::string& path, bool alpha, bool transparent, bool smooth,
                               bool preload) {
    std::vector<uint8_t> bytes;
    // Every failure returns before LoadFromBitmap resets anything, so the background stays as it
    // was.
    if (!ReadPictureFile(path, bytes)) return false;
    const Picture picture = DecodePicture(bytes.data(), bytes.size());
    if (!picture.image.exists) return false;
    // With alpha, transparent is forced on and smoothing off; the caller's transparent and smooth
    // flags are ignored.
    if (alpha) return LoadFromBitmap(picture.image, true, true, false, preload);
    return LoadFromBitmap(picture.image, false, transparent, smooth, preload);
}

bool CBackground::LoadFromBitmap(const CBitmap32& b, bool with_alpha, bool transparent, bool smooth,
                                 bool preload) {
    if (!b.exists || b.width <= 0 || b.height <= 0) return false;
    // Converting before Reset matters when b is this background's own image, which Reset would
    // clear.
    CBitmap32 converted = ConvertPicture(b, with_alpha, transparent, smooth);
    Reset();
    Transparent = transparent;
    // Smoothing is recorded only for key-colour images; with alpha it is always false.
    SmoothEdges = smooth && !with_alpha;
    Preload = preload;
    Width = converted.width;
    Height = converted.height;
    image = std::move(converted);
    return true;
}

namespace {

// round((1 - t) * a + t * b) per channel, halves to even.
uint32_t Mix(uint32_t a, uint32_t b, double t) {
    // Only the three low bytes are mixed and the top byte of the result is 0. Example: a =
    // 0x000000, b = 0x0000FF, t = 0.5 gives the low channel nearbyint(127.5) = 128.
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const double ca = a >> shift & 0xFF, cb = b >> shift & 0xFF;
        const double v = std::nearbyint((1 - t) * ca + t * cb);
        out |= uint32_t(std::clamp(v, 0.0, 255.0)) << shift;
    }
    return out;
}

// 0xAARRGGBB of a platform colour.
uint32_t PixelOf(uint32_t bgr) {
    // Swaps the low and high bytes, keeps the middle one and sets alpha to 0xFF: 0x00332211
    // becomes 0xFF112233.
    return 0xFF000000u | (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
}

double Fraction(int64_t i, int64_t n) {
    // A zero n gives 0, so a degenerate step count picks the first colour instead of dividing by
    // zero.
    return n > 0 ? double(i) / double(n) : 0.0;
}

// Fills [x0, x1) x [y0, y1), clipped.
void FillRect(CBitmap32& b, int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t pixel) {
    // Clipping is done in 64 bits before the int32_t casts, because callers pass coordinates such
    // as w - i + 1 that lie outside the image.
    x0 = std::max<int64_t>(x0, 0), y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, b.width), y1 = std::min<int64_t>(y1, b.height);
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x) b.At(int32_t(x), int32_t(y)) = pixel;
}

// The ellipse inscribed in [x0, x1) x [y0, y1): the pixels whose centres lie inside it.
void FillEllipse(CBitmap32& b, int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t pixel) {
    const double cx = (x0 + x1) / 2.0, cy = (y0 + y1) / 2.0;
    const double rx = (x1 - x0) / 2.0, ry = (y1 - y0) / 2.0;
    // An empty box draws nothing; with w = h = 10, m = 5 and the g = 5 box has zero width.
    if (rx <= 0 || ry <= 0) return;
    for (int64_t y = std::max<int64_t>(y0, 0); y < std::min<int64_t>(y1, b.height); ++y)
        for (int64_t x = std::max<int64_t>(x0, 0); x < std::min<int64_t>(x1, b.width); ++x) {
            // Scales the pixel centre by the radii and tests it against the unit circle.
            const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            if (dx * dx + dy * dy <= 1) b.At(int32_t(x), int32_t(y)) = pixel;
        }
}

}  // namespace

void CBackground::CreateGradient(int32_t w, int32_t h, uint32_t bgr1, uint32_t bgr2, int32_t kind,
                                 bool preload) {
    Reset();
    image = SolidBitmap(w, h, 0);
    // The bitmap's actual size is used from here on.
    w = image.width;
    h = image.height;
    // Rectangle and ellipse kinds step inward g = 0..m with t = g / m; for 10 x 6, m = 3 gives t =
    // 0, 1/3 and 2/3, the g = 3 box being empty.
    const int64_t m = std::min(w, h) / 2;
    auto color = [&](double t) { return PixelOf(Mix(bgr1, bgr2, t)); };
    switch (kind) {
        case 0:
            // Column x gets t = x / w, so the last column falls just short of bgr2: for w = 4, t =
            // 0, 0.25, 0.5, 0.75.
            for (int32_t x = 0; x < w; ++x) FillRect(image, x, 0, x + 1, h, color(Fraction(x, w)));
            break;
        case 1:
            for (int32_t y = 0; y < h; ++y) FillRect(image, 0, y, w, y + 1, color(Fraction(y, h)));
            break;
        case 2:
            for (int64_t g = 0; g <= m; ++g)
                FillRect(image, g, g, w - g, h - g, color(Fraction(g, m)));
            break;
        case 3:
            // The bgr1 fill gives the corners outside the largest ellipse the start colour.
            FillRect(image, 0, 0, w, h, PixelOf(bgr1));
            for (int64_t g = 0; g <= m; ++g)
                FillEllipse(image, g, g, w - g, h - g, color(Fraction(g, m)));
            break;
        case 4:
            // Columns i and w - i share a colour and meet at i = w / 2 with t = 1; at i = 0 the
            // mirrored column is w, which FillRect clips away.
            for (int64_t i = 0; i <= w / 2; ++i) {
                const uint32_t c = color(Fraction(i, w / 2));
                FillRect(image, i, 0, i + 1, h, c);
                FillRect(image, w - i, 0, w - i + 1, h, c);
            }
            break;
        case 5:
            // The same mirrored scheme, applied to rows.
            for (int64_t i = 0; i <= h / 2; ++i) {
                const uint32_t c = color(Fraction(i, h / 2));
                FillRect(image, 0, i, w, i + 1, c);
                FillRect(image, 0, h - i, w, h - i + 1, c);
            }
            break;
        default:
            break;
    }
    Width = w;
    Height = h;
    Preload = preload;
}

void CBackground::SetAlphaFrom(const CBackground& other) {
    // Nothing changes unless both backgrounds have an image; texture is left as it is.
    if (!image.exists || !other.image.exists) return;
    const CBitmap32 source = other.image;  // other may be this background
    tb::SetAlphaFrom(image, source);
}

}  // namespace tb
