/*
 * Lays text out into lines and draws it with the current font. PrepareLines splits text at '#', CR
 * and LF, with "\#" as a literal '#'. Given a wrap width of 0 or more, Wrap breaks each line after
 * spaces and hyphens. LineWidth, StringWidth and StringHeight measure lines with the font's
 * advances. DrawText takes the font from CurrentFont and moves the first line up for the vertical
 * alignment and each line sideways for the horizontal one. It then steps a pen along the line and
 * hands each character in the font's range to GlyphPainter, which draws from the font atlas or a
 * sprite frame, in the draw colour or as a four-corner gradient.
 */
#include "graphics/text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "graphics/colors.h"
#include "graphics/fonts.h"
#include "graphics/graphics.h"
#include "resources/font.h"
#include "resources/game.h"
#include "resources/sprite.h"
#include "script/value.h"

namespace tb {

namespace {

// Up to and including the next space or hyphen, or the rest of the line.
size_t WordEnd(std::string_view line, size_t pos) {
    // For "ab cd" from 0 this gives 3, so the space stays with the first word.
    const size_t at = line.find_first_of(" -", pos);
    return at == std::string_view::npos ? line.size() : at + 1;
}

void Wrap(const CFont& font, std::string_view line, int32_t width,
          std::vector<std::string>& lines) {
    // An empty line still takes a row, so blank lines keep their height.
    if (line.empty()) {
        lines.emplace_back();
        return;
    }
    size_t pos = 0;
    while (pos < line.size()) {
        // A line takes at least one word, however wide.
        size_t end = WordEnd(line, pos);
        int64_t built = LineWidth(font, line.substr(pos, end - pos));
        const size_t start = pos;
        pos = end;
        // Words are added while the total stays within width. With width 50 and words of 30, 15
        // and 10, the line takes 45 and the third word starts the next line.
        while (pos < line.size() && built < width) {
            end = WordEnd(line, pos);
            const int64_t word = LineWidth(font, line.substr(pos, end - pos));
            if (built + word > width) break;
            built += word;
            pos = end;
        }
        lines.emplace_back(line.substr(start, pos - start));
    }
}

struct GlyphPainter {
    Graphics& g;
    const CFont& font;
    const CSprite* sprite;  // sprite fonts only; null when it no longer exists
    const TextStyle& style;
    uint32_t color;  // the draw colour, for plain text
    double alpha;
    double cos_a, sin_a;

    // Draws character c with the pen at (px, py); p is the pen's unscaled distance from the
    // line start, width the line's width.
    void Glyph(uint8_t c, double px, double py, int32_t p, int32_t width) const {
        const size_t i = c;
        // glyph_offset moves the glyph along the line's direction, scaled by xscale and turned by
        // the angle in the same way as the pen.
        const double shift = style.xscale * font.glyph_offset[i];
        const double x = px + shift * cos_a, y = py - shift * sin_a;
        // The sprite frame of a character counts from First.
        const int32_t frame = int32_t(c) - font.First;
        int32_t texture = font.texture;
        // Sprite fonts draw from the frame's own texture; if the sprite no longer exists, nothing
        // is drawn.
        if (font.SpriteIndex >= 0) {
            if (!sprite) return;
            texture = sprite->GetTexture(frame);
        }
        if (texture < 0) return;
        TextureTable& t = g.textures;
        // Plain text: sprite frames are drawn whole around the sprite origin, and atlas glyphs as
        // their cell rectangle.
        if (!style.gradient) {
            if (sprite)
                t.DrawExt(texture, sprite->XOrigin, sprite->YOrigin, x, y, style.xscale,
                          style.yscale, style.angle, color, alpha);
            else
                t.DrawPart(texture, font.glyph_x[i], font.glyph_y[i], font.glyph_w[i],
                           font.glyph_h[i], x, y, style.xscale, style.yscale, style.angle, color,
                           alpha);
            return;
        }
        // The gradient spans the whole line: from and to are the glyph's left and right pen
        // positions as fractions of the line width. For example, p 20, advance 10 and width 80
        // give 0.25 and 0.375. The top edge blends c1 to c2 and the bottom edge blends c4 to c3.
        const double from = width > 0 ? double(p) / width : 0;
        const double to = width > 0 ? double(p + font.glyph_advance[i]) / width : 0;
        const uint32_t tl = MergeColor(style.c1, style.c2, from);
        const uint32_t tr = MergeColor(style.c1, style.c2, to);
        const uint32_t bl = MergeColor(style.c4, style.c3, from);
        const uint32_t br = MergeColor(style.c4, style.c3, to);
        if (sprite)
            t.DrawGeneral(texture, 0, 0, sprite->Width, sprite->Height, x, y, style.xscale,
                          style.yscale, style.angle, tl, tr, br, bl, style.alpha);
        else
            t.DrawGeneral(texture, font.glyph_x[i], font.glyph_y[i], font.glyph_w[i],
                          font.glyph_h[i], x, y, style.xscale, style.yscale, style.angle, tl, tr,
                          br, bl, style.alpha);
    }
};

}  // namespace

void PrepareLines(const CFont& font, std::string_view text, int32_t wrap_width,
                  std::vector<std::string>& lines) {
    lines.clear();
    std::string line;
    bool open = false;  // characters (or nothing) since the last break wait to be a line
    auto end_line = [&] {
        if (wrap_width >= 0)
            Wrap(font, line, wrap_width, lines);
        else
            lines.push_back(line);
        line.clear();
        open = false;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        // A backslash before '#' gives a literal '#' and consumes both characters; any other
        // backslash is kept.
        if (ch == '\\' && i + 1 < text.size() && text[i + 1] == '#') {
            line.push_back('#');
            open = true;
            ++i;
        } else if (ch == '#' || ch == '\r' || ch == '\n') {
            end_line();
        } else {
            line.push_back(ch);
            open = true;
        }
    }
    // Trailing text becomes the last line. Text that ends in a break adds no empty line after it,
    // and empty text gives no lines.
    if (open) end_line();
}

int32_t LineWidth(const CFont& font, std::string_view line) {
    int64_t w = 0;
    // Each byte adds its advance. The sum is 64-bit and then clamped to the int32 range.
    for (char ch : line) w += font.Advance(uint8_t(ch));
    return int32_t(std::clamp<int64_t>(w, INT32_MIN, INT32_MAX));
}

int32_t FontLineHeight(const CFont& font) {
    // The line height is the glyph height of the First character, or 0 when First lies outside
    // 0..255.
    return font.First >= 0 && font.First <= 255 ? font.glyph_h[size_t(font.First)] : 0;
}

int32_t StringWidth(const CFont& font, std::string_view text, int32_t wrap_width) {
    std::vector<std::string> lines;
    PrepareLines(font, text, wrap_width, lines);
    // Starting at 1 makes even empty text measure 1 wide.
    int32_t widest = 1;
    for (const std::string& l : lines) widest = std::max(widest, LineWidth(font, l));
    return widest;
}

int32_t StringHeight(const CFont& font, std::string_view text, int32_t sep, int32_t wrap_width) {
    std::vector<std::string> lines;
    PrepareLines(font, text, wrap_width, lines);
    // Empty text is 1 high. Otherwise the first line counts the font height and each further line
    // counts sep, or the height when sep is negative: height 16, sep 20 and 3 lines give 56.
    if (lines.empty()) return 1;
    const int64_t h = FontLineHeight(font);
    const int64_t step = sep < 0 ? h : sep;
    return int32_t(std::clamp<int64_t>(h + step * int64_t(lines.size() - 1), INT32_MIN, INT32_MAX));
}

void DrawText(Graphics& g, const Game* game, double x, double y, std::string_view text, int32_t sep,
              int32_t wrap_width, const TextStyle& text_style) {
    TextStyle style = text_style;
    // Untransformed text is drawn at scale 1 and angle 0, whatever the style holds.
    if (!style.transformed) style.xscale = style.yscale = 1, style.angle = 0;
    const CFont& font = CurrentFont(g, game);
    std::vector<std::string> lines;
    PrepareLines(font, text, wrap_width, lines);
    if (lines.empty()) return;
    const DrawState& d = g.draw;
    const int64_t step = sep < 0 ? FontLineHeight(font) : sep;
    const int64_t total = step * int64_t(lines.size());
    const double a = style.transformed ? style.angle * std::numbers::pi / 180 : 0;
    GlyphPainter painter{g, font, nullptr, style, d.ColorBgr(), d.alpha, std::cos(a), std::sin(a)};
    // The sprite is looked up once per call; it stays null for atlas fonts.
    if (font.SpriteIndex >= 0 && game) painter.sprite = game->sprites.Get(font.SpriteIndex);

    // The start of the first line, moved up for the vertical alignment.
    double lx = x, ly = y;
    // down is the distance from one line to the next, measured along the rotated vertical.
    const double down = style.transformed ? double(step) * style.yscale : double(step);
    if (style.transformed) {
        const double span = double(total) * style.yscale;
        const double div = d.valign == 1 ? 2 : 1;
        // valign 1 moves the start back by half the block and 2 by the whole block, along the
        // rotated axis, rounded to whole pixels. With 3 lines of 16, yscale 1 and angle 0, valign
        // 1 subtracts 24 from ly.
        if (d.valign != 0) {
            lx -= double(RoundToInt64(span * painter.sin_a / div));
            ly -= double(RoundToInt64(span * painter.cos_a / div));
        }
    } else if (d.valign == 1) {
        // Integer halving: a total of 45 moves the start up by 22.
        ly -= double(total / 2);
    } else if (d.valign == 2) {
        ly -= double(total);
    }

    for (const std::string& line : lines) {
        const int32_t width = LineWidth(font, line);
        double t = 0;
        if (style.transformed) {
            // halign 1 centres the line and 2 right-aligns it, using the scaled width rounded to
            // whole pixels.
            if (d.halign == 1) t = -double(RoundToInt64(style.xscale * width / 2));
            if (d.halign == 2) t = -double(RoundToInt64(style.xscale * width));
        } else {
            if (d.halign == 1) t = -double(width / 2);
            if (d.halign == 2) t = -double(width);
        }
        const double sx = lx + t * painter.cos_a, sy = ly - t * painter.sin_a;
        int32_t pen = 0;
        for (char ch : line) {
            const uint8_t c = uint8_t(ch);
            const double along = style.xscale * pen;
            // Characters outside First..Last are not drawn, but they still move the pen by their
            // advance.
            if (c >= font.First && c <= font.Last)
                painter.Glyph(c, sx + along * painter.cos_a, sy - along * painter.sin_a, pen,
                              width);
            pen += font.Advance(c);
        }
        // The next line starts down from this one's start along the rotated axis.
        lx += down * painter.sin_a;
        ly += down * painter.cos_a;
    }
}

}  // namespace tb
