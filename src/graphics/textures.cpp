/*
 * Keeps device textures under integer ids within a memory budget and draws them as textured quads.
 * Create checks the padded size against the budget and asks the device for a texture. Load copies
 * pixels into that texture, repeating the image's edge when the device padded it. FromBitmap and
 * FromAlpha chain the two and free the id again if loading fails. entries_, free_ and in_use_
 * describe the same set of ids, so Create, Free and ClearTable update all three together. Every
 * draw call ends in Quad, which builds four vertices at the device's current depth and draws them
 * as a triangle fan.
 */
#include "graphics/textures.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace tb {

// Moves the BGR channels into ARGB order and rounds alpha to a byte, with NaN counting as 0. For
// bgr 0x0000FF and alpha 0.5, 127.5 rounds to 128 under the default rounding mode, giving
// 0x80FF0000.
uint32_t DeviceColor(uint32_t bgr, double alpha) {
    const double a = std::clamp(std::isnan(alpha) ? 0.0 : alpha, 0.0, 1.0);
    const uint32_t ab = uint32_t(std::nearbyint(a * 255));
    const uint32_t r = bgr & 0xFF, g = (bgr >> 8) & 0xFF, b = (bgr >> 16) & 0xFF;
    return ab << 24 | r << 16 | g << 8 | b;
}

namespace {

// The environment value must be all digits and at most 2^40 MiB, so "512" gives 512 MiB, while
// "512MB" or an empty value falls through to the physical-memory rule. With 8 GiB of memory the
// quarter is 2 GiB, the upper clamp. With 512 MiB the quarter, 128 MiB, is raised to 256 MiB. When
// sysconf is unavailable or reports nothing, the budget is 1 GiB.
uint64_t DefaultTextureBudget() {
    constexpr uint64_t kMiB = uint64_t(1) << 20;
    if (const char* env = std::getenv("TAMBERLO_TEXTURE_MEMORY_MB"); env && *env) {
        char* end = nullptr;
        const unsigned long long mb = std::strtoull(env, &end, 10);
        if (end && *end == 0 && mb <= (uint64_t(1) << 40)) return uint64_t(mb) * kMiB;
    }
    uint64_t physical = 0;
#if defined(_SC_PHYS_PAGES) && defined(_SC_PAGESIZE)
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page > 0) physical = uint64_t(pages) * uint64_t(page);
#endif
    if (physical == 0) return 1024 * kMiB;
    return std::clamp<uint64_t>(physical / 4, 256 * kMiB, 2048 * kMiB);
}

// The device pads a texture to powers of two.
uint64_t PaddedSide(int32_t n) {
    // Smallest power of two at or above n, so 100 gives 128. An n of 0 or less gives 1.
    uint64_t p = 1;
    while (p < uint64_t(n)) p <<= 1;
    return p;
}

// Four bytes per texel. Callers pass the device's texture size, so any padding is counted.
uint64_t TextureBytes(int64_t width, int64_t height) {
    return uint64_t(width) * uint64_t(height) * 4;
}

}  // namespace

TextureTable::TextureTable(GraphicsDevice& device)
    : device_(device), budget_(DefaultTextureBudget()) {}

int32_t TextureTable::Create(int32_t width, int32_t height, bool render_target) {
    if (width <= 0 || height <= 0) return -1;
    // The budget is checked against the padded size before the device is asked; 100 x 50 needs 128
    // x 64 x 4 = 32768 bytes.
    const uint64_t need = PaddedSide(width) * PaddedSide(height) * 4;
    // Comparing against budget_ - need keeps the unsigned sum in_use_ + need from wrapping, and
    // testing need > budget_ first keeps that subtraction from wrapping.
    if (need > budget_ || in_use_ > budget_ - need) return -1;
    RTexture e;
    e.texture =
        device_.CreateTexture(width, height, render_target, e.texture_width, e.texture_height);
    // A zero texture from the device means refusal. Nothing has been charged yet, so returning -1
    // needs no rollback.
    if (e.texture == 0) return -1;
    e.width = width;
    e.height = height;
    e.exists = true;
    // Charges the size the device actually gave, which Free subtracts again, so the two stay
    // matched even if it differs from the padded estimate.
    in_use_ += TextureBytes(e.texture_width, e.texture_height);
    // Take yields a freed id, or entries_.size() when none is free, in which case the table grows
    // by one entry.
    const size_t slot = free_.Take(entries_.size());
    if (slot == entries_.size())
        entries_.push_back(e);
    else
        entries_[slot] = e;
    return int32_t(slot);
}

bool TextureTable::Load(int32_t id, const uint32_t* pixels) {
    if (!Exists(id) || !pixels) return false;
    const RTexture& e = entries_[size_t(id)];
    const int32_t w = e.width, h = e.height;
    // When the texture is exactly the image size, the caller's pixels go straight to the device
    // with no scratch copy.
    if (w == e.texture_width && h == e.texture_height)
        return device_.LoadTexture(e.texture, w, h, pixels);
    // One extra column and row repeat the image's edge, so that filtering at the right and
    // bottom edges does not pull in texels outside the image.
    const int32_t cw = std::min(w + 1, e.texture_width), ch = std::min(h + 1, e.texture_height);
    // scratch_ keeps its capacity between calls, so repeated loads of similar sizes need no new
    // allocation.
    scratch_.resize(size_t(cw) * size_t(ch));
    for (int32_t y = 0; y < ch; ++y) {
        // Rows past the image's last row re-read row h - 1. A 100 x 50 image in a 128 x 64 texture
        // gives a 101 x 51 scratch image whose row 50 copies row 49.
        const uint32_t* src = pixels + size_t(std::min(y, h - 1)) * size_t(w);
        uint32_t* dst = scratch_.data() + size_t(y) * size_t(cw);
        std::copy(src, src + w, dst);
        if (cw > w) dst[w] = src[w - 1];
    }
    // Uploads only the cw x ch block, not the whole padded texture.
    return device_.LoadTexture(e.texture, cw, ch, scratch_.data());
}

int32_t TextureTable::FromBitmap(const CBitmap32& b) {
    // Rejects a bitmap whose pixel vector doesn't hold width * height entries, since Load reads
    // exactly that many.
    if (!b.exists || b.width <= 0 || b.height <= 0 ||
        b.pixels.size() != size_t(b.width) * size_t(b.height))
        return -1;
    const int32_t id = Create(b.width, b.height, false);
    if (id < 0) return -1;
    // A failed upload releases the id and its share of the budget, so the caller just sees -1.
    if (!Load(id, b.pixels.data())) {
        Free(id);
        return -1;
    }
    return id;
}

int32_t TextureTable::FromAlpha(int32_t width, int32_t height, const uint8_t* alpha) {
    if (width <= 0 || height <= 0 || !alpha) return -1;
    CBitmap32 b(width, height);
    // Each alpha byte becomes a white pixel with that alpha, so 0x80 gives 0x80FFFFFF. alpha must
    // hold width * height bytes.
    for (size_t i = 0; i < b.pixels.size(); ++i) b.pixels[i] = uint32_t(alpha[i]) << 24 | 0xFFFFFF;
    return FromBitmap(b);
}

void TextureTable::Free(int32_t id) {
    if (!Exists(id)) return;
    RTexture& e = entries_[size_t(id)];
    device_.FreeTexture(e.texture);
    // The min keeps in_use_ from wrapping below zero if it holds less than this texture's size.
    in_use_ -= std::min(in_use_, TextureBytes(e.texture_width, e.texture_height));
    // Resetting the entry clears exists, so Exists, Get and every draw call treat the id as
    // missing until Create hands it out again.
    e = RTexture{};
    free_.Release(size_t(id));
}

bool TextureTable::Exists(int32_t id) const {
    return id >= 0 && size_t(id) < entries_.size() && entries_[size_t(id)].exists;
}

void TextureTable::ClearTable() {
    for (const RTexture& e : entries_)
        if (e.exists) device_.FreeTexture(e.texture);
    // Ids restart from 0 after this, because both entries_ and the free list are emptied.
    entries_.clear();
    free_.Clear();
    in_use_ = 0;
}

double TextureTable::WidthFraction(int32_t id) const {
    if (!Exists(id)) return 1;
    const RTexture& e = entries_[size_t(id)];
    // The share of the texture the image covers, such as 100 / 128 = 0.78125, which is the u of
    // the image's right edge. A missing id gives 1.
    return double(e.width) / double(e.texture_width);
}

double TextureTable::HeightFraction(int32_t id) const {
    if (!Exists(id)) return 1;
    const RTexture& e = entries_[size_t(id)];
    return double(e.height) / double(e.texture_height);
}

// Textures stay resident for the whole run: there is nothing to preload or prioritise.
void TextureTable::Preload(int32_t) {}
void TextureTable::SetPriority(int32_t, double) {}

void TextureTable::Select(int32_t id) {
    // A missing id selects device texture 0, the same value Create treats as no texture.
    device_.SelectTexture(Exists(id) ? entries_[size_t(id)].texture : 0);
}

const RTexture* TextureTable::Get(int32_t id) const {
    return Exists(id) ? &entries_[size_t(id)] : nullptr;
}

namespace {

struct Corner {
    double dx, dy;
};

}  // namespace

void TextureTable::Quad(const RTexture& e, double x, double y, const double (&offsets)[4],
                        double angle, const uint32_t (&argb)[4], double u0, double v0, double u1,
                        double v1) {
    // offsets: left, top, right, bottom relative to (x, y), already shifted by -0.5.
    const Corner c[4] = {{offsets[0], offsets[1]},
                         {offsets[2], offsets[1]},
                         {offsets[2], offsets[3]},
                         {offsets[0], offsets[3]}};
    const double uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    const double a = angle * std::numbers::pi / 180;
    // Angles below 0.01 rad take the unrotated path, so a quad at 0 degrees gets exact offsets
    // with no cos and sin rounding.
    const bool turn = std::abs(a) >= 0.01;
    const double ca = turn ? std::cos(a) : 1, sa = turn ? std::sin(a) : 0;
    const float z = float(device_.Depth());
    TexVertex v[4];
    for (int i = 0; i < 4; ++i) {
        // y grows downwards, so a positive angle turns the quad counter-clockwise on screen about
        // (x, y). At 90 degrees the corner offset (1, 0) lands at (x, y - 1).
        const double px = turn ? x + c[i].dx * ca + c[i].dy * sa : x + c[i].dx;
        const double py = turn ? y - c[i].dx * sa + c[i].dy * ca : y + c[i].dy;
        // All four vertices share the device's current depth.
        v[i] = {float(px), float(py), z, argb[i], float(uv[i][0]), float(uv[i][1])};
    }
    device_.SetTextureRepeat(false);
    device_.SelectTexture(e.texture);
    // The fan over top-left, top-right, bottom-right and bottom-left makes two triangles that
    // share the top-left to bottom-right diagonal.
    device_.Draw(Primitive::TriangleFan, std::span<const TexVertex>(v, 4));
}

void TextureTable::DrawSimple(int32_t id, double x, double y) {
    const RTexture* e = Get(id);
    if (!e) return;
    // The -0.5 shift puts the quad's edges on pixel boundaries, so a 32-pixel-wide image at x = 10
    // spans 9.5 to 41.5.
    const double o[4] = {-0.5, -0.5, e->width - 0.5, e->height - 0.5};
    const uint32_t c[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    // u and v stop at the image's share of the padded texture, so the padding is never drawn as
    // part of the image.
    Quad(*e, x, y, o, 0, c, 0, 0, double(e->width) / e->texture_width,
         double(e->height) / e->texture_height);
}

void TextureTable::DrawExt(int32_t id, double xorig, double yorig, double x, double y,
                           double xscale, double yscale, double angle, uint32_t color,
                           double alpha) {
    const RTexture* e = Get(id);
    if (!e) return;
    // The origin scales with the image, so xorig 16 with xscale 2 puts the left edge 32.5 to the
    // left of x.
    const double left = -xscale * xorig - 0.5, top = -yscale * yorig - 0.5;
    const double o[4] = {left, top, left + e->width * xscale, top + e->height * yscale};
    const uint32_t argb = DeviceColor(color, alpha);
    const uint32_t c[4] = {argb, argb, argb, argb};
    Quad(*e, x, y, o, angle, c, 0, 0, double(e->width) / e->texture_width,
         double(e->height) / e->texture_height);
}

void TextureTable::DrawPart(int32_t id, double left, double top, double width, double height,
                            double x, double y, double xscale, double yscale, double angle,
                            uint32_t color, double alpha) {
    const uint32_t argb = DeviceColor(color, alpha);
    PartQuad(id, left, top, width, height, x, y, xscale, yscale, angle, {argb, argb, argb, argb});
}

void TextureTable::DrawGeneral(int32_t id, double left, double top, double width, double height,
                               double x, double y, double xscale, double yscale, double angle,
                               uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, double alpha) {
    PartQuad(id, left, top, width, height, x, y, xscale, yscale, angle,
             {DeviceColor(c1, alpha), DeviceColor(c2, alpha), DeviceColor(c3, alpha),
              DeviceColor(c4, alpha)});
}

void TextureTable::PartQuad(int32_t id, double left, double top, double width, double height,
                            double x, double y, double xscale, double yscale, double angle,
                            const std::array<uint32_t, 4>& colors) {
    const RTexture* e = Get(id);
    if (!e) return;
    // The part's top-left is placed at (x, y); unlike DrawExt, no origin applies.
    const double o[4] = {-0.5, -0.5, width * xscale - 0.5, height * yscale - 0.5};
    const uint32_t c[4] = {colors[0], colors[1], colors[2], colors[3]};
    const double tw = e->texture_width, th = e->texture_height;
    // u and v come from the pixel rectangle divided by the padded size. left 10 and width 20 in a
    // 128-wide texture give u from 0.078125 to 0.234375.
    Quad(*e, x, y, o, angle, c, left / tw, top / th, (left + width) / tw, (top + height) / th);
}

namespace {

// The first tile position at or before `start` on the lattice through round(pos) with the
// given step, or round(pos) alone without tiling.
double TileStart(double pos, bool tiled, int64_t step, double start) {
    int64_t p = int64_t(std::nearbyint(pos));
    if (!tiled) return double(p);
    p %= step;  // the sign of the dividend
    // Makes a positive remainder negative so p is the lattice point at or before 0; pos 70 with
    // step 32 gives 6 and then -26.
    if (p > 0) p -= step;
    // Step right while the next tile would still start before `start`.
    const double behind = start - double(p + step);
    // Jumps whole steps forward. For pos 5, step 32 and start 100: p is -27, behind is 95, three
    // steps give 69, and the next tile, at 101, would already be past start.
    if (behind > 0) return double(p) + std::ceil(behind / double(step)) * double(step);
    return double(p);
}

}  // namespace

void TextureTable::DrawTiled(int32_t id, bool htiled, bool vtiled, double xorig, double yorig,
                             double x, double y, double xscale, double yscale, double region_left,
                             double region_top, double region_width, double region_height,
                             uint32_t color, double alpha) {
    const RTexture* e = Get(id);
    if (!e) return;
    // Tile size is the scaled image rounded to whole pixels so that tiles meet without gaps. The
    // !(>= 1) form also rejects NaN scales.
    const double tw = std::nearbyint(e->width * xscale), th = std::nearbyint(e->height * yscale);
    if (!(tw >= 1) || !(th >= 1)) return;
    // Bounds x and y so that the int64 conversion in TileStart stays in range.
    if (!std::isfinite(x) || !std::isfinite(y) || std::abs(x) > 1e15 || std::abs(y) > 1e15) return;
    const double x0 = TileStart(x, htiled, int64_t(tw), region_left);
    const double y0 = TileStart(y, vtiled, int64_t(th), region_top);
    const double x_end = region_left + region_width, y_end = region_top + region_height;
    const double left = -xscale * xorig - 0.5, top = -yscale * yorig - 0.5;
    const double o[4] = {left, top, left + e->width * xscale, top + e->height * yscale};
    const uint32_t argb = DeviceColor(color, alpha);
    const uint32_t c[4] = {argb, argb, argb, argb};
    const double u1 = double(e->width) / e->texture_width;
    const double v1 = double(e->height) / e->texture_height;
    // An untiled axis draws one tile at the rounded position. A tiled axis steps by the tile size
    // from its start until it reaches the region's far edge.
    for (double row = y0;; row += th) {
        if (vtiled && !(row < y_end)) break;
        for (double col = x0;; col += tw) {
            if (htiled && !(col < x_end)) break;
            // Tiles are never rotated, and each carries the same origin offset as DrawExt.
            Quad(*e, col, row, o, 0, c, 0, 0, u1, v1);
            if (!htiled) break;
        }
        if (!vtiled) break;
    }
}

}  // namespace tb
