// Draw state, colours, blend modes, shapes and the free primitive builder.
#include <algorithm>
#include <climits>

#include "functions/register.h"
#include "functions/shared_handlers.h"
#include "graphics/colors.h"
#include "graphics/graphics.h"
#include "graphics/primitives.h"
#include "resources/game.h"
#include "runner/runner.h"
#include "script/errors.h"
#include "world/world.h"

namespace tb {

namespace {

using Args = const RValue*;

// Colours come in as script numbers and are converted by ColorArgument before drawing.
uint32_t Col(const RValue& v) {
    return ColorArgument(v.real);
}
bool Flag(const RValue& v) {
    // The script's truth test for the outline-only and similar flags.
    return IsTrue(v.real);
}
// Rounded, saturating at the ends of the 32-bit range.
int32_t Int(const RValue& v) {
    // For example, 2.6 becomes 3, and 1e12 becomes INT32_MAX.
    return int32_t(std::clamp<int64_t>(RoundToInt64(v.real), INT32_MIN, INT32_MAX));
}

// --- draw state and colours

void draw_getpixel(Runner& r, CInstance*, CInstance*, int, RValue& result, Args args) {
    // Without a device the result is left as it came in.
    Graphics* g = r.graphics.device.Exists() ? &r.graphics : nullptr;
    if (!g) return;
    const int slot = r.world.view_current;
    double rx = 0, ry = 0;
    // The point is given in room coordinates and mapped through the current view into the region,
    // because the capture works in device pixels.
    g->window.RoomToView(slot, args[0].real, args[1].real, rx, ry);
    // Capture reads the back buffer, even while a surface is the target.
    const CBitmap32 b = g->device.Capture(RoundToInt32(rx), RoundToInt32(ry), 1, 1);
    // A failed or empty capture also leaves the result unchanged.
    if (!b.exists || b.pixels.empty()) return;
    const uint32_t p = b.pixels[0];
    // Red and blue are swapped while green stays. For example, a pixel 0x00112233 becomes
    // 0x332211. Any top byte is dropped by the masks.
    result.real = double(((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16));
}
void draw_set_color(Runner& r, CInstance*, CInstance*, int, RValue&, Args args) {
    // Each setter and getter below is a no-op without a device. For the getters, the result keeps
    // its incoming value.
    if (r.graphics.device.Exists()) r.graphics.draw.SetColor(Col(args[0]));
}
void draw_set_alpha(Runner& r, CInstance*, CInstance*, int, RValue&, Args args) {
    if (r.graphics.device.Exists()) r.graphics.draw.SetAlpha(args[0].real);
}
void draw_get_color(Runner& r, CInstance*, CInstance*, int, RValue& result, Args) {
    // The colour is returned in the same byte order the script uses, via ColorBgr.
    if (r.graphics.device.Exists()) result.real = r.graphics.draw.ColorBgr();
}
void draw_get_alpha(Runner& r, CInstance*, CInstance*, int, RValue& result, Args) {
    if (r.graphics.device.Exists()) result.real = r.graphics.draw.alpha;
}
void make_color_rgb(Runner&, CInstance*, CInstance*, int, RValue& result, Args args) {
    // make_color and make_color_rgb are both registered to this handler.
    result.real = MakeColorRgb(args[0].real, args[1].real, args[2].real);
}
void make_color_hsv(Runner&, CInstance*, CInstance*, int, RValue& result, Args args) {
    result.real = MakeColorHsv(args[0].real, args[1].real, args[2].real);
}
void color_get_red(Runner&, CInstance*, CInstance*, int, RValue& result, Args args) {
    result.real = ColorGetRed(args[0].real);
}
void color_get_green(Runner&, CInstance*, CInstance*, int, RValue& result, Args args) {
    result.real = ColorGetGreen(args[0].real);
}
void color_get_blue(Runner&, CInstance*, CInstance*, int, RValue& result, Args args) {
    result.real = ColorGetBlue(args[0].real);
}
void color_get_hue(Runner&, CInstance*, CInstance*, int, RValue& result, Args args) {
    result.real = ColorGetHue(args[0].real);
}
void color_get_saturation(Runner&, CInstance*, CInstance*, int, RValue& result, Args args) {
    result.real = ColorGetSaturation(args[0].real);
}
void color_get_value(Runner&, CInstance*, CInstance*, int, RValue& result, Args args) {
    result.real = ColorGetValue(args[0].real);
}
void merge_color(Runner&, CInstance*, CInstance*, int, RValue& result, Args args) {
    // The amount is passed through unrounded, along with the two converted colours.
    result.real = MergeColor(Col(args[0]), Col(args[1]), args[2].real);
}
void draw_set_blend_mode(Runner& r, CInstance*, CInstance*, int, RValue&, Args args) {
    Graphics* g = r.graphics.device.Exists() ? &r.graphics : nullptr;
    if (!g) return;
    // Mode 1 uses source alpha and one, mode 2 source alpha and inverse source colour, and mode 3
    // zero and inverse source colour. Every other value, including 0, 7 or a negative, gives
    // source alpha and inverse source alpha.
    switch (Int(args[0])) {
        case 1:
            g->device.SetBlend(BlendFactor::SrcAlpha, BlendFactor::One);
            break;
        case 2:
            g->device.SetBlend(BlendFactor::SrcAlpha, BlendFactor::InvSrcColor);
            break;
        case 3:
            g->device.SetBlend(BlendFactor::Zero, BlendFactor::InvSrcColor);
            break;
        default:
            g->device.SetBlend(BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha);
            break;
    }
}
void draw_set_blend_mode_ext(Runner& r, CInstance*, CInstance*, int, RValue&, Args args) {
    Graphics* g = r.graphics.device.Exists() ? &r.graphics : nullptr;
    if (!g) return;
    const int32_t src = Int(args[0]), dest = Int(args[1]);
    auto valid = [](int32_t f) {
        // Accepts only the integers from BlendFactor::Zero up to BlendFactor::SrcAlphaSat, so the
        // casts below only ever see values in that range.
        return f >= int32_t(BlendFactor::Zero) && f <= int32_t(BlendFactor::SrcAlphaSat);
    };
    // A factor the device does not know leaves the blending as it was.
    if (valid(src) && valid(dest)) g->device.SetBlend(BlendFactor(src), BlendFactor(dest));
}
void draw_clear(Runner& r, CInstance*, CInstance*, int, RValue&, Args args) {
    // Clears with the colour at full alpha. draw_clear_alpha below takes the alpha as a second
    // argument.
    if (r.graphics.device.Exists()) r.graphics.device.Clear(DeviceColor(Col(args[0]), 1));
}
void draw_clear_alpha(Runner& r, CInstance*, CInstance*, int, RValue&, Args args) {
    if (r.graphics.device.Exists())
        r.graphics.device.Clear(DeviceColor(Col(args[0]), args[1].real));
}

// --- shapes

void draw_point(Runner& r, CInstance*, CInstance*, int, RValue&, Args a) {
    if (Graphics* g = r.graphics.device.Exists() ? &r.graphics : nullptr)
        DrawPoint(*g, a[0].real, a[1].real, g->draw.ColorBgr());
}
void draw_point_color(Runner& r, CInstance*, CInstance*, int, RValue&, Args a) {
    if (Graphics* g = r.graphics.device.Exists() ? &r.graphics : nullptr)
        DrawPoint(*g, a[0].real, a[1].real, Col(a[2]));
}
void draw_line(Runner& r, CInstance*, CInstance*, int, RValue&, Args a) {
    if (Graphics* g = r.graphics.device.Exists() ? &r.graphics : nullptr) {
        const uint32_t c = g->draw.ColorBgr();
        // The plain forms pass the current colour for both ends. The _color forms pass two
        // separate colours, one for each end.
        DrawLine(*g, a[0].real, a[1].real, a[2].real, a[3].real, c, c);
    }
}
void draw_line_color(Runner& r, CInstance*, CInstance*, int, RValue&, Args a) {
    if (Graphics* g = r.graphics.device.Exists() ? &r.graphics : nullptr)
        DrawLine(*g, a[0].real, a[1].real, a[2].real, a[3].real, Col(a[4]), Col(a[5]));
}
void draw_line_width(Runner& r, CInstance*, CInstance*, int, RValue&, Args a) {
    if (Graphics* g = r.graphics.device.Exists() ? &r.graphics : nullptr) {
        const uint32_t c = g->draw.ColorBgr();
        DrawLineWidth(*g, a[0].real, a[1].real, a[2].real, a[3].real, a[4].real, c, c);
    }
}
void draw_line_width_color(Runner& r, CInstance*, CInstance*, int, RValue&, Args a) {
    if (Graphics* g = r.graphics.device.Exists() ? &r.graphics : nullptr)
        DrawLineWidth(*g, a[0].real, a[1].real, a[2].real, a[3].real, a[4].real, Col(a[5]),
                      Col(a[6]));
}
void draw_rectangle(Runner& r, CInstance*, CInstance*, int, RValue&, Args a) {
    if (Graphics* g = r.graphics.device.Exists() ? &r.graphics : nullptr) {
        const uint32_t c = g->draw.ColorBgr();
        // All four corners get the current colour. The fifth argument is the outline flag.
        DrawRectangle(*g, a[0].real, a[1].real, a[2].real, a[3].real, c, c, c, c, Flag(a[4]));
    }
}
void draw_rectangle_color(Runner& r, CInstance*, CInstance*, int, RValue&, Args a) {
    if (Graphics* g = r.graphics.device.Exists() ? &r.graphics : nullptr)
        DrawRectangle(*g, a[0].real, a[1].real, a[2].real, a[3].real, Col(a[4]), Col(a[5]),
                      Col(a[6]), Col(a[7]), Flag(a[8]));
}
void draw_roundrect(Runner& r, CInstance*, CInstance*, int, RValue&, Args a) {
    if (Graphics* g = r.graphics.device.Exists() ? &r.graphics : nullptr) {
        const uint32_t c = g->draw.ColorBgr();
        // The round rectangle takes two colours, and the plain form passes the current one twice.
        DrawRoundRect(*g, a[0].real, a[1].real, a[2].real, a[3].real, c, c, Flag(a[4]));
    }
}
void draw_roundrect_color(Runner& r, CInstance*, CInstance*, int, RValue&, Args a) {
    if (Graphics* g = r.graphics.device.Exists() ? &r.graphics : nullptr)
        DrawRoundRect(*g, a[0].real, a[1].real, a[2].real, a[3].real, Col(a[4]), Col(a[5]),
                      Flag(a[6]));
}
void draw_triangle(Runner& r, CInstance*, CInstance*, int, RValue&, Args a) {
    if (Graphics* g = r.graphics.device.Exists() ? &r.graphics : nullptr) {
        const uint32_t c = g->draw.ColorBgr();
        // All three corners get the current colour. The seventh argument is the outline flag.
        DrawTriangle(*g, a[0].real, a[1].real, a[2].real, a[3].real, a[4].real, a[5].real, c, c, c,
                     Flag(a[6]));
    }
}
void draw_triangle_color(Runner& r, CInstance*, CInstance*, int, RValue&, Args a) {
    if (Graphics* g = r.graphics.device.Exists() ? &r.graphics : nullptr)
        DrawTriangle(*g, a[0].real, a[1].real, a[2].real, a[3].real, a[4].real, a[5].real,
                     Col(a[6]), Col(a[7]), Col(a[8]), Flag(a[9]));
}
void draw_circle(Runner& r, CInstance*, CInstance*, int, RValue&, Args a) {
    if (Graphics* g = r.graphics.device.Exists() ? &r.graphics : nullptr) {
        const uint32_t c = g->draw.ColorBgr();
        // Inside this block, r is the radius and hides the Runner parameter, so the Runner cannot
        // be used here. The circle becomes its bounding box: centre 100,50 with radius 10 gives
        // the box 90,40 to 110,60.
        const double x = a[0].real, y = a[1].real, r = a[2].real;
        DrawEllipse(*g, x - r, y - r, x + r, y + r, c, c, Flag(a[3]));
    }
}
void draw_circle_color(Runner& r, CInstance*, CInstance*, int, RValue&, Args a) {
    if (Graphics* g = r.graphics.device.Exists() ? &r.graphics : nullptr) {
        const double x = a[0].real, y = a[1].real, r = a[2].real;
        DrawEllipse(*g, x - r, y - r, x + r, y + r, Col(a[3]), Col(a[4]), Flag(a[5]));
    }
}
void draw_ellipse(Runner& r, CInstance*, CInstance*, int, RValue&, Args a) {
    if (Graphics* g = r.graphics.device.Exists() ? &r.graphics : nullptr) {
        const uint32_t c = g->draw.ColorBgr();
        DrawEllipse(*g, a[0].real, a[1].real, a[2].real, a[3].real, c, c, Flag(a[4]));
    }
}
void draw_ellipse_color(Runner& r, CInstance*, CInstance*, int, RValue&, Args a) {
    if (Graphics* g = r.graphics.device.Exists() ? &r.graphics : nullptr)
        DrawEllipse(*g, a[0].real, a[1].real, a[2].real, a[3].real, Col(a[4]), Col(a[5]),
                    Flag(a[6]));
}
void draw_arrow(Runner& r, CInstance*, CInstance*, int, RValue&, Args a) {
    if (Graphics* g = r.graphics.device.Exists() ? &r.graphics : nullptr)
        DrawArrow(*g, a[0].real, a[1].real, a[2].real, a[3].real, a[4].real);
}
void draw_button(Runner& r, CInstance*, CInstance*, int, RValue&, Args a) {
    if (Graphics* g = r.graphics.device.Exists() ? &r.graphics : nullptr)
        DrawButton(*g, a[0].real, a[1].real, a[2].real, a[3].real, Flag(a[4]));
}
void draw_healthbar(Runner& r, CInstance*, CInstance*, int, RValue&, Args a) {
    if (Graphics* g = r.graphics.device.Exists() ? &r.graphics : nullptr)
        DrawHealthbar(*g, a[0].real, a[1].real, a[2].real, a[3].real, a[4].real, Col(a[5]),
                      Col(a[6]), Col(a[7]), Int(a[8]), Flag(a[9]), Flag(a[10]));
}
void draw_path(Runner& r, CInstance*, CInstance*, int, RValue&, Args a) {
    Graphics* g = r.graphics.device.Exists() ? &r.graphics : nullptr;
    if (!g) return;
    const CPath* path = r.game.paths.Get(Int(a[0]));
    // A missing path shows this error and draws nothing.
    if (!path) {
        ShowRuntimeError(r.engine, "Trying to drawn non-existing path.", false);
        return;
    }
    // The fourth argument is a flag passed with the position to DrawPath.
    DrawPath(*g, *path, a[1].real, a[2].real, Flag(a[3]));
}
void draw_set_circle_precision(Runner& r, CInstance*, CInstance*, int, RValue&, Args a) {
    // The precision is rounded here; the draw state decides what values it accepts.
    if (r.graphics.device.Exists()) r.graphics.draw.SetCirclePrecision(Int(a[0]));
}

// --- the primitive builder

void draw_primitive_begin(Runner& r, CInstance*, CInstance*, int, RValue&, Args a) {
    // A texture of -1 starts an untextured primitive. The _texture form passes the rounded texture
    // id instead.
    if (r.graphics.device.Exists()) PrimitiveBegin(r.graphics.draw, Int(a[0]), -1);
}
void draw_primitive_begin_texture(Runner& r, CInstance*, CInstance*, int, RValue&, Args a) {
    if (r.graphics.device.Exists()) PrimitiveBegin(r.graphics.draw, Int(a[0]), Int(a[1]));
}
void draw_primitive_end(Runner& r, CInstance*, CInstance*, int, RValue&, Args) {
    // Begin works only on the draw state, but End gets the whole graphics because the collected
    // vertices are drawn through the device there.
    if (r.graphics.device.Exists()) PrimitiveEnd(r.graphics);
}
void draw_vertex(Runner& r, CInstance*, CInstance*, int, RValue&, Args a) {
    if (Graphics* g = r.graphics.device.Exists() ? &r.graphics : nullptr)
        PrimitiveVertex(*g, a[0].real, a[1].real, 0, 0, g->draw.ColorBgr(), g->draw.alpha);
}
void draw_vertex_color(Runner& r, CInstance*, CInstance*, int, RValue&, Args a) {
    if (Graphics* g = r.graphics.device.Exists() ? &r.graphics : nullptr)
        PrimitiveVertex(*g, a[0].real, a[1].real, 0, 0, Col(a[2]), a[3].real);
}
void draw_vertex_texture(Runner& r, CInstance*, CInstance*, int, RValue&, Args a) {
    if (Graphics* g = r.graphics.device.Exists() ? &r.graphics : nullptr)
        PrimitiveVertex(*g, a[0].real, a[1].real, a[2].real, a[3].real, g->draw.ColorBgr(),
                        g->draw.alpha);
}
void draw_vertex_texture_color(Runner& r, CInstance*, CInstance*, int, RValue&, Args a) {
    if (Graphics* g = r.graphics.device.Exists() ? &r.graphics : nullptr)
        PrimitiveVertex(*g, a[0].real, a[1].real, a[2].real, a[3].real, Col(a[4]), a[5].real);
}

}  // namespace

// Called directly by the actions.
const BuiltinFunction kDrawLine = &draw_line;
// The actions call these handlers directly, bypassing the registry.
const BuiltinFunction kDrawRectangle = &draw_rectangle;
const BuiltinFunction kDrawRectangleColor = &draw_rectangle_color;
const BuiltinFunction kDrawEllipse = &draw_ellipse;
const BuiltinFunction kDrawEllipseColor = &draw_ellipse_color;
const BuiltinFunction kDrawArrow = &draw_arrow;
const BuiltinFunction kDrawSetColor = &draw_set_color;

void RegisterDrawShapeFunctions(FunctionRegistry& r) {
    r.Register("draw_getpixel", &draw_getpixel, 2);
    r.Register("draw_set_color", &draw_set_color, 1);
    r.Register("draw_set_alpha", &draw_set_alpha, 1);
    r.Register("draw_get_color", &draw_get_color, 0);
    r.Register("draw_get_alpha", &draw_get_alpha, 0);
    // make_color and make_color_rgb are two names for one handler, both with three arguments.
    r.Register("make_color", &make_color_rgb, 3);
    r.Register("make_color_rgb", &make_color_rgb, 3);
    r.Register("make_color_hsv", &make_color_hsv, 3);
    r.Register("color_get_red", &color_get_red, 1);
    r.Register("color_get_green", &color_get_green, 1);
    r.Register("color_get_blue", &color_get_blue, 1);
    r.Register("color_get_hue", &color_get_hue, 1);
    r.Register("color_get_saturation", &color_get_saturation, 1);
    r.Register("color_get_value", &color_get_value, 1);
    r.Register("merge_color", &merge_color, 3);
    // The blend-mode functions are registered before the shapes; registration order has no effect
    // on the handlers.
    r.Register("draw_set_blend_mode", &draw_set_blend_mode, 1);
    r.Register("draw_set_blend_mode_ext", &draw_set_blend_mode_ext, 2);
    r.Register("draw_clear", &draw_clear, 1);
    r.Register("draw_clear_alpha", &draw_clear_alpha, 2);

    r.Register("draw_point", &draw_point, 2);
    r.Register("draw_line", &draw_line, 4);
    r.Register("draw_line_width", &draw_line_width, 5);
    r.Register("draw_rectangle", &draw_rectangle, 5);
    r.Register("draw_roundrect", &draw_roundrect, 5);
    r.Register("draw_triangle", &draw_triangle, 7);
    r.Register("draw_circle", &draw_circle, 4);
    r.Register("draw_ellipse", &draw_ellipse, 5);
    r.Register("draw_arrow", &draw_arrow, 5);
    r.Register("draw_button", &draw_button, 5);
    r.Register("draw_healthbar", &draw_healthbar, 11);
    r.Register("draw_path", &draw_path, 4);
    r.Register("draw_point_color", &draw_point_color, 3);
    r.Register("draw_line_color", &draw_line_color, 6);
    r.Register("draw_line_width_color", &draw_line_width_color, 7);
    r.Register("draw_rectangle_color", &draw_rectangle_color, 9);
    r.Register("draw_roundrect_color", &draw_roundrect_color, 7);
    r.Register("draw_triangle_color", &draw_triangle_color, 10);
    r.Register("draw_circle_color", &draw_circle_color, 6);
    r.Register("draw_ellipse_color", &draw_ellipse_color, 7);
    r.Register("draw_set_circle_precision", &draw_set_circle_precision, 1);

    // The builder functions are meant to be used as a begin, then the vertices, then an end, since
    // End draws what the draw state collected since Begin.
    r.Register("draw_primitive_begin", &draw_primitive_begin, 1);
    r.Register("draw_primitive_begin_texture", &draw_primitive_begin_texture, 2);
    r.Register("draw_primitive_end", &draw_primitive_end, 0);
    r.Register("draw_vertex", &draw_vertex, 2);
    r.Register("draw_vertex_color", &draw_vertex_color, 4);
    r.Register("draw_vertex_texture", &draw_vertex_texture, 4);
    r.Register("draw_vertex_texture_color", &draw_vertex_texture_color, 6);
}

}  // namespace tb
