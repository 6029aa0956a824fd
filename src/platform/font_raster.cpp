/*
 * Rasterizes single-byte character codes with FreeType, using a font file found by FindFontFile.
 * Open sets the pixel size, the synthetic bold or oblique and the line cell's ascent and descent.
 * Impl::Glyph loads and renders a code on first request and caches the result, so Metrics and
 * Render share one load per code.
 */
#include "graphics/font_raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "system/code_page.h"

namespace tb {

namespace {

struct CachedGlyph {
    GlyphMetrics metrics;
    GlyphImage image;
    bool has_image = false;
};

}  // namespace

struct FontRasterizer::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    bool embolden = false, oblique = false;
    int32_t ascent = 0, descent = 0;
    // One slot per byte value; a slot is filled on first request even when loading fails, so a
    // failing code is never retried.
    std::array<std::optional<CachedGlyph>, 256> glyphs;

    ~Impl() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }

    const CachedGlyph& Glyph(uint8_t code) {
        std::optional<CachedGlyph>& slot = glyphs[code];
        if (slot) return *slot;
        slot.emplace();
        CachedGlyph& g = *slot;
        const uint32_t unicode = CodePointOfByte(code, CodePageHoles::kNone);
        // A byte without a code point loads glyph index 0, the font's missing-glyph shape.
        const FT_UInt index = unicode ? FT_Get_Char_Index(face, unicode) : 0;
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return g;
        FT_GlyphSlot s = face->glyph;
        if (s->format == FT_GLYPH_FORMAT_OUTLINE) {
            if (oblique) FT_GlyphSlot_Oblique(s);
            if (embolden) FT_GlyphSlot_Embolden(s);
        }
        // The advance is 26.6 fixed point rounded to whole pixels: 640 gives 10, 672 (10.5) gives
        // 11.
        const int32_t advance = int32_t((s->advance.x + 32) >> 6);
        if (FT_Render_Glyph(s, FT_RENDER_MODE_NORMAL) != 0) {
            g.metrics.width = advance;
            return g;
        }
        const FT_Bitmap& bm = s->bitmap;
        g.image.left = s->bitmap_left;
        // Top is measured down from the line cell's top: ascent 15 and bitmap_top 11 give 4.
        g.image.top = ascent - s->bitmap_top;
        g.image.width = int32_t(bm.width);
        g.image.height = int32_t(bm.rows);
        // Zero-filled first, so a pixel mode other than gray still yields a blank image of the
        // right size.
        g.image.coverage.assign(size_t(bm.width) * bm.rows, 0);
        if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.buffer) {
            for (unsigned row = 0; row < bm.rows; ++row) {
                const unsigned char* src = bm.buffer + ptrdiff_t(row) * bm.pitch;
                for (unsigned col = 0; col < bm.width; ++col)
                    g.image.coverage[size_t(row) * bm.width + col] = uint8_t(
                        bm.num_grays == 256 ? src[col] : src[col] * 255 / (bm.num_grays - 1));
            }
        }
        g.has_image = true;
        g.metrics.width = advance;
        if (FT_IS_SCALABLE(face)) {
            g.metrics.has_abc = true;
            g.metrics.a = g.image.left;
            g.metrics.b = g.image.width;
            // With advance 10, left 1 and width 7, c is 2.
            g.metrics.c = advance - g.image.left - g.image.width;
        }
        return g;
    }
};

FontRasterizer::FontRasterizer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FontRasterizer::~FontRasterizer() = default;

std::unique_ptr<FontRasterizer> FontRasterizer::Open(std::string_view family, int32_t points,
                                                     bool bold, bool italic) {
    std::string file;
    int index = 0;
    if (!FindFontFile(family, bold, italic, file, index)) return nullptr;
    auto impl = std::make_unique<Impl>();
    // Each rasterizer owns its own library; an early return frees what was made through Impl's
    // destructor.
    if (FT_Init_FreeType(&impl->library) != 0) return nullptr;
    // The classic interpreter hints in both directions, so stems land on whole pixels as
    // they do in desktop text of this kind of game.
    FT_UInt interpreter = TT_INTERPRETER_VERSION_35;
    FT_Property_Set(impl->library, "truetype", "interpreter-version", &interpreter);
    if (FT_New_Face(impl->library, file.c_str(), index, &impl->face) != 0) return nullptr;
    FT_Face face = impl->face;
    // Points at 96 pixels per inch, rounded to whole pixels of the em square.
    const int32_t pixels = std::max<int32_t>(1, int32_t(std::lround(points * 96.0 / 72.0)));
    if (FT_IS_SCALABLE(face)) {
        if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels)) != 0) return nullptr;
    } else if (face->num_fixed_sizes > 0) {
        // A bitmap-only face uses its first fixed size, whatever the points.
        if (FT_Select_Size(face, 0) != 0) return nullptr;
    } else {
        return nullptr;
    }
    // Styles are synthesized only when the face itself lacks them.
    impl->embolden = bold && !(face->style_flags & FT_STYLE_FLAG_BOLD);
    impl->oblique = italic && !(face->style_flags & FT_STYLE_FLAG_ITALIC);
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (FT_IS_SCALABLE(face) && os2 && face->units_per_EM > 0 &&
        os2->usWinAscent + os2->usWinDescent > 0) {
        // The line cell of the metrics that desktop text layout uses.
        const double scale = double(pixels) / face->units_per_EM;
        // With usWinAscent 1854, 2048 units per em and 16 pixels, 14.48 rounds up to 15; the
        // epsilon stops an exact product from rounding up.
        impl->ascent = int32_t(std::ceil(os2->usWinAscent * scale - 1e-9));
        impl->descent = int32_t(std::lround(os2->usWinDescent * scale));
    } else {
        // The fallback rounds the size metrics up to whole pixels; the descender is negative,
        // hence the negation.
        impl->ascent = int32_t((face->size->metrics.ascender + 63) >> 6);
        impl->descent = int32_t((-face->size->metrics.descender + 63) >> 6);
    }
    return std::unique_ptr<FontRasterizer>(new FontRasterizer(std::move(impl)));
}

int32_t FontRasterizer::TextHeight() const {
    return impl_->ascent + impl_->descent;
}

GlyphMetrics FontRasterizer::Metrics(uint8_t code) {
    return impl_->Glyph(code).metrics;
}

bool FontRasterizer::Render(uint8_t code, GlyphImage& out) {
    const CachedGlyph& g = impl_->Glyph(code);
    // False when the glyph could not be loaded or rendered; the cached image is copied out.
    if (!g.has_image) return false;
    out = g.image;
    return true;
}

}  // namespace tb
