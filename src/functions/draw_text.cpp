// Fonts, alignment, text metrics and text drawing.
#include <algorithm>
#include <climits>
#include <string>

#include "functions/register.h"
#include "functions/shared_handlers.h"
#include "graphics/colors.h"
#include "graphics/fonts.h"
#include "graphics/graphics.h"
#include "graphics/text.h"
#include "resources/game.h"
#include "runner/runner.h"
#include "system/real_text.h"

namespace tb {

namespace {

using Args = const RValue*;

// A real in the place of a text: a whole number without decimals, else two decimals.
class TextArg {
  public:
    // A string argument is viewed in place; a real is first turned into text by RealToString and
    // kept in number_, so view_ then points into this object's own buffer.
    explicit TextArg(const RValue& v) {
        if (v.IsString()) {
            view_ = v.text.view();
        } else {
            number_ = RealToString(v.real);
            view_ = number_;
        }
    }
    // Copying is deleted because a copied view_ would still point into the source object's number_
    // buffer.
    TextArg(const TextArg&) = delete;
    TextArg& operator=(const TextArg&) = delete;
    // Each caller builds a temporary TextArg inside the call expression, so the view stays valid
    // until that call returns and must not be kept past it.
    std::string_view view() const { return view_; }

  private:
    // Empty when the argument was already a string.
    std::string number_;
    std::string_view view_;
};

// Rounds to 64 bits first, then clamps into the 32-bit range, so 5e9 becomes 2147483647 instead of
// wrapping.
int32_t Int(const RValue& v) {
    return int32_t(std::clamp<int64_t>(RoundToInt64(v.real), INT32_MIN, INT32_MAX));
}

// Reads three consecutive arguments: x scale, y scale and angle. Callers pass the address where
// they start: a + 3 after x, y and text, or a + 5 after the separation and width.
TextStyle Transformed(Args scales) {
    TextStyle s;
    s.transformed = true;
    s.xscale = scales[0].real;
    s.yscale = scales[1].real;
    s.angle = scales[2].real;
    return s;
}
// Reads five consecutive arguments: four colours through ColorArgument, then alpha. It leaves the
// transform fields alone, so it can follow Transformed.
void SetGradient(TextStyle& s, Args colors) {
    s.gradient = true;
    s.c1 = ColorArgument(colors[0].real);
    s.c2 = ColorArgument(colors[1].real);
    s.c3 = ColorArgument(colors[2].real);
    s.c4 = ColorArgument(colors[3].real);
    s.alpha = colors[4].real;
}

// a[0] and a[1] are the position and a[2] is the text. The plain forms pass -1 for both the
// separation and the width. Without a device nothing is drawn, and the text is not even converted.
void Draw(Runner& r, Args a, int32_t sep, int32_t width, const TextStyle& style) {
    if (r.graphics.device.Exists())
        DrawText(r.graphics, &r.game, a[0].real, a[1].real, TextArg(a[2]).view(), sep, width,
                 style);
}

// A number that names no font is stored as -1. For example, 7 becomes -1 when font 7 does not
// exist.
void draw_set_font(Runner& r, CInstance*, CInstance*, int, RValue&, Args a) {
    Graphics* g = r.graphics.device.Exists() ? &r.graphics : nullptr;
    if (!g) return;
    const int32_t f = Int(a[0]);
    g->draw.font = r.game.fonts.Exists(f) ? f : -1;
    if (g->draw.font < 0) CurrentFont(*g, &r.game);  // the default font is made now
}
// Only the clamped whole number is passed on; SetHalign decides what values it accepts.
void draw_set_halign(Runner& r, CInstance*, CInstance*, int, RValue&, Args a) {
    if (r.graphics.device.Exists()) r.graphics.draw.SetHalign(Int(a[0]));
}
void draw_set_valign(Runner& r, CInstance*, CInstance*, int, RValue&, Args a) {
    if (r.graphics.device.Exists()) r.graphics.draw.SetValign(Int(a[0]));
}
// The width is measured in the current font. Without a device, result is left as it was.
void string_width(Runner& r, CInstance*, CInstance*, int, RValue& result, Args a) {
    if (r.graphics.device.Exists())
        result.real = StringWidth(CurrentFont(r.graphics, &r.game), TextArg(a[0]).view());
}
void string_height(Runner& r, CInstance*, CInstance*, int, RValue& result, Args a) {
    if (r.graphics.device.Exists())
        result.real = StringHeight(CurrentFont(r.graphics, &r.game), TextArg(a[0]).view());
}
// Measures a[0] with the current font and the whole number taken from a[2].
void string_width_ext(Runner& r, CInstance*, CInstance*, int, RValue& result, Args a) {
    if (r.graphics.device.Exists())
        result.real =
            StringWidth(CurrentFont(r.graphics, &r.game), TextArg(a[0]).view(), Int(a[2]));
}
// The two whole numbers from a[1] and a[2] reach StringHeight in that order.
void string_height_ext(Runner& r, CInstance*, CInstance*, int, RValue& result, Args a) {
    if (r.graphics.device.Exists())
        result.real = StringHeight(CurrentFont(r.graphics, &r.game), TextArg(a[0]).view(),
                                   Int(a[1]), Int(a[2]));
}
void draw_text(Runner& r, CInstance*, CInstance*, int, RValue&, Args a) {
    Draw(r, a, -1, -1, TextStyle{});
}
// The separation is a[3] and the width is a[4].
void draw_text_ext(Runner& r, CInstance*, CInstance*, int, RValue&, Args a) {
    Draw(r, a, Int(a[3]), Int(a[4]), TextStyle{});
}
void draw_text_transformed(Runner& r, CInstance*, CInstance*, int, RValue&, Args a) {
    Draw(r, a, -1, -1, Transformed(a + 3));
}
void draw_text_ext_transformed(Runner& r, CInstance*, CInstance*, int, RValue&, Args a) {
    Draw(r, a, Int(a[3]), Int(a[4]), Transformed(a + 5));
}
void draw_text_color(Runner& r, CInstance*, CInstance*, int, RValue&, Args a) {
    TextStyle s;
    SetGradient(s, a + 3);
    Draw(r, a, -1, -1, s);
}
void draw_text_transformed_color(Runner& r, CInstance*, CInstance*, int, RValue&, Args a) {
    // Transformed must run first because it builds a fresh style. Calling SetGradient before it
    // would lose the gradient.
    TextStyle s = Transformed(a + 3);
    SetGradient(s, a + 6);
    Draw(r, a, -1, -1, s);
}
void draw_text_ext_color(Runner& r, CInstance*, CInstance*, int, RValue&, Args a) {
    TextStyle s;
    SetGradient(s, a + 5);
    Draw(r, a, Int(a[3]), Int(a[4]), s);
}
// Thirteen arguments: text (3), separation and width (2), transform (3) at a + 5, then gradient
// (5) at a + 8.
void draw_text_ext_transformed_color(Runner& r, CInstance*, CInstance*, int, RValue&, Args a) {
    TextStyle s = Transformed(a + 5);
    SetGradient(s, a + 8);
    Draw(r, a, Int(a[3]), Int(a[4]), s);
}

}  // namespace

// Called directly by the actions.
const BuiltinFunction kDrawText = &draw_text;
const BuiltinFunction kDrawTextTransformed = &draw_text_transformed;
const BuiltinFunction kDrawSetFont = &draw_set_font;
const BuiltinFunction kDrawSetHalign = &draw_set_halign;

// Each count equals the number of arguments its handler reads. For example, draw_text_color takes
// 3 + 5 = 8.
void RegisterDrawTextFunctions(FunctionRegistry& r) {
    r.Register("draw_set_font", &draw_set_font, 1);
    r.Register("draw_set_halign", &draw_set_halign, 1);
    r.Register("draw_set_valign", &draw_set_valign, 1);
    r.Register("string_width", &string_width, 1);
    r.Register("string_height", &string_height, 1);
    r.Register("string_width_ext", &string_width_ext, 3);
    r.Register("string_height_ext", &string_height_ext, 3);
    r.Register("draw_text", &draw_text, 3);
    r.Register("draw_text_ext", &draw_text_ext, 5);
    r.Register("draw_text_transformed", &draw_text_transformed, 6);
    r.Register("draw_text_ext_transformed", &draw_text_ext_transformed, 8);
    r.Register("draw_text_color", &draw_text_color, 8);
    r.Register("draw_text_transformed_color", &draw_text_transformed_color, 11);
    r.Register("draw_text_ext_color", &draw_text_ext_color, 10);
    r.Register("draw_text_ext_transformed_color", &draw_text_ext_transformed_color, 13);
}

}  // namespace tb
