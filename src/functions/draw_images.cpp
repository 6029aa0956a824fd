// Drawing sprites, backgrounds and surfaces: nine forms each, all onto the textured quads.
#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "functions/register.h"
#include "functions/shared_handlers.h"
#include "graphics/colors.h"
#include "graphics/graphics.h"
#include "resources/game.h"
#include "resources/room.h"
#include "runner/runner.h"
#include "script/errors.h"
#include "world/instance.h"

namespace tb {

namespace {

using Args = const RValue*;

// White with alpha 1 is what the plain forms pass, so the image is drawn without tinting.
constexpr uint32_t kWhite = 0xFFFFFF;

enum class Source { kSprite, kBackground, kSurface };

// What one of the forms draws with: the texture, its image size and the origin.
struct Image {
    // Stays -1 only if Resolve fails, and then nothing is drawn.
    int32_t texture = -1;
    double width = 0, height = 0;
    // Only sprites fill the origin; backgrounds and surfaces keep 0,0.
    double xorig = 0, yorig = 0;
};

int32_t Int(const RValue& v) {
    // Rounds and saturates, so 3e9 becomes INT32_MAX instead of overflowing.
    return int32_t(std::clamp<int64_t>(RoundToInt64(v.real), INT32_MIN, INT32_MAX));
}
uint32_t Col(const RValue& v) {
    // Script colours are read through ColorArgument, the same conversion draw_shapes uses.
    return ColorArgument(v.real);
}

// The arguments after the resource (and a sprite's sub-image).
template <Source S>
constexpr int kSkip = S == Source::kSprite ? 2 : 1;

// The image named by the first arguments; false after the error for a missing one.
template <Source S>
bool Resolve(Runner& r, CInstance* self, Args a, Image& img) {
    const int32_t id = Int(a[0]);
    if constexpr (S == Source::kSprite) {
        const CSprite* s = r.game.sprites.Get(id);
        if (!s) {
            ShowRuntimeError(r.engine, "Trying to draw non-existing sprite.", false);
            return false;
        }
        int64_t frame = RoundToInt64(a[1].real);
        // A negative sub-image means the calling instance's own image_index, floored: 2.7 gives
        // frame 2. Without an instance it gives frame 0. A sub-image of 0 or more is rounded as
        // given.
        if (a[1].real < 0) frame = self ? RoundToInt64(std::floor(self->image_index)) : 0;
        img.texture = s->GetTexture(frame);
        img.width = s->Width;
        img.height = s->Height;
        img.xorig = s->XOrigin;
        img.yorig = s->YOrigin;
    } else if constexpr (S == Source::kBackground) {
        const CBackground* b = r.game.backgrounds.Get(id);
        if (!b) {
            ShowRuntimeError(r.engine, "Trying to draw non-existing background.", false);
            return false;
        }
        img.texture = b->texture;
        img.width = b->Width;
        img.height = b->Height;
    } else {
        const SurfaceTable& t = r.graphics.surfaces;
        if (!t.Exists(id)) {
            ShowRuntimeError(r.engine, "Trying to use non-existing surface.", false);
            return false;
        }
        img.texture = t.Texture(id);
        img.width = t.Width(id);
        img.height = t.Height(id);
    }
    return true;
}

// The graphics and the image, or null (nothing to draw on, or the error was shown).
template <Source S>
Graphics* Prepare(Runner& r, CInstance* self, Args a, Image& img) {
    // The device is checked before the resource, so without graphics a missing sprite is not
    // reported.
    if (!r.graphics.device.Exists() || !Resolve<S>(r, self, a, img)) return nullptr;
    return &r.graphics;
}

// Tiles cover the room.
void RoomSize(const Runner& r, const Graphics& g, double& w, double& h) {
    // Inside a room, tiles cover its full width and height. Without one, they cover the device's
    // region size.
    if (r.engine.room) {
        w = r.engine.room->Width;
        h = r.engine.room->Height;
    } else {
        w = g.device.RegionWidth();
        h = g.device.RegionHeight();
    }
}

template <Source S>
void Simple(Runner& r, CInstance* self, CInstance*, int, RValue&, Args a) {
    Image m;
    Graphics* g = Prepare<S>(r, self, a, m);
    if (!g) return;
    const Args p = a + kSkip<S>;
    // The simple form shifts the position by the origin itself, because DrawSimple has no origin
    // parameter.
    g->textures.DrawSimple(m.texture, p[0].real - m.xorig, p[1].real - m.yorig);
}

template <Source S>
void Ext(Runner& r, CInstance* self, CInstance*, int, RValue&, Args a) {
    Image m;
    Graphics* g = Prepare<S>(r, self, a, m);
    if (!g) return;
    const Args p = a + kSkip<S>;
    // The origin is passed separately so scaling and rotation can work around it. The arguments
    // after the resource are x, y, xscale, yscale, angle, colour and alpha.
    g->textures.DrawExt(m.texture, m.xorig, m.yorig, p[0].real, p[1].real, p[2].real, p[3].real,
                        p[4].real, Col(p[5]), p[6].real);
}

void Stretched(Graphics& g, const Image& m, Args p, uint32_t color, double alpha) {
    const double w = p[2].real, h = p[3].real;
    // The check is written as a negation so that zero, negative or NaN sizes all draw nothing. It
    // also keeps the division below off a zero image size.
    if (!(w > 0 && h > 0 && m.width > 0 && m.height > 0)) return;
    // The scale is the wanted size over the image size. For example, a 64-wide image stretched to
    // 128 gives xscale 2. The origin passed is 0,0, so a stretched image starts at its top-left
    // corner and ignores a sprite's origin.
    g.textures.DrawExt(m.texture, 0, 0, p[0].real, p[1].real, w / m.width, h / m.height, 0, color,
                       alpha);
}

template <Source S>
void StretchedPlain(Runner& r, CInstance* self, CInstance*, int, RValue&, Args a) {
    Image m;
    if (Graphics* g = Prepare<S>(r, self, a, m)) Stretched(*g, m, a + kSkip<S>, kWhite, 1);
}

template <Source S>
void StretchedExt(Runner& r, CInstance* self, CInstance*, int, RValue&, Args a) {
    Image m;
    Graphics* g = Prepare<S>(r, self, a, m);
    if (!g) return;
    const Args p = a + kSkip<S>;
    Stretched(*g, m, p, Col(p[4]), p[5].real);
}

template <Source S>
void Part(Runner& r, CInstance* self, CInstance*, int, RValue&, Args a) {
    Image m;
    Graphics* g = Prepare<S>(r, self, a, m);
    if (!g) return;
    const Args p = a + kSkip<S>;
    // The part rectangle is left, top, width and height within the image, followed by the target x
    // and y. Scale 1, angle 0, white and alpha 1 are fixed.
    g->textures.DrawPart(m.texture, p[0].real, p[1].real, p[2].real, p[3].real, p[4].real,
                         p[5].real, 1, 1, 0, kWhite, 1);
}

template <Source S>
void PartExt(Runner& r, CInstance* self, CInstance*, int, RValue&, Args a) {
    Image m;
    Graphics* g = Prepare<S>(r, self, a, m);
    if (!g) return;
    const Args p = a + kSkip<S>;
    g->textures.DrawPart(m.texture, p[0].real, p[1].real, p[2].real, p[3].real, p[4].real,
                         p[5].real, p[6].real, p[7].real, 0, Col(p[8]), p[9].real);
}

template <Source S>
void General(Runner& r, CInstance* self, CInstance*, int, RValue&, Args a) {
    Image m;
    Graphics* g = Prepare<S>(r, self, a, m);
    if (!g) return;
    const Args p = a + kSkip<S>;
    // The general form has four colours, one per corner, after the part, scale and rotation
    // values, then one alpha.
    g->textures.DrawGeneral(m.texture, p[0].real, p[1].real, p[2].real, p[3].real, p[4].real,
                            p[5].real, p[6].real, p[7].real, p[8].real, Col(p[9]), Col(p[10]),
                            Col(p[11]), Col(p[12]), p[13].real);
}

void Tiled(Runner& r, Graphics& g, const Image& m, double x, double y, double xscale, double yscale,
           uint32_t color, double alpha) {
    double w = 0, h = 0;
    RoomSize(r, g, w, h);
    // Tiling is on in both directions. The area to cover runs from 0,0 to the room or region size,
    // and the origin offsets where the tiles start.
    g.textures.DrawTiled(m.texture, true, true, m.xorig, m.yorig, x, y, xscale, yscale, 0, 0, w, h,
                         color, alpha);
}

template <Source S>
void TiledPlain(Runner& r, CInstance* self, CInstance*, int, RValue&, Args a) {
    Image m;
    Graphics* g = Prepare<S>(r, self, a, m);
    if (!g) return;
    const Args p = a + kSkip<S>;
    Tiled(r, *g, m, p[0].real, p[1].real, 1, 1, kWhite, 1);
}

template <Source S>
void TiledExt(Runner& r, CInstance* self, CInstance*, int, RValue&, Args a) {
    Image m;
    Graphics* g = Prepare<S>(r, self, a, m);
    if (!g) return;
    const Args p = a + kSkip<S>;
    Tiled(r, *g, m, p[0].real, p[1].real, p[2].real, p[3].real, Col(p[4]), p[5].real);
}

// The nine forms of one source, with the argument counts of the sprite forms less `fewer`.
template <Source S>
void RegisterForms(FunctionRegistry& r, const char* prefix) {
    // Backgrounds and surfaces have no sub-image argument. For example, draw_sprite_ext takes 9
    // arguments and draw_background_ext takes 8.
    constexpr int fewer = S == Source::kSprite ? 0 : 1;
    const std::string p = prefix;
    r.Register(p, &Simple<S>, 4 - fewer);
    r.Register(p + "_ext", &Ext<S>, 9 - fewer);
    r.Register(p + "_stretched", &StretchedPlain<S>, 6 - fewer);
    r.Register(p + "_stretched_ext", &StretchedExt<S>, 8 - fewer);
    r.Register(p + "_part", &Part<S>, 8 - fewer);
    r.Register(p + "_part_ext", &PartExt<S>, 12 - fewer);
    r.Register(p + "_general", &General<S>, 16 - fewer);
    r.Register(p + "_tiled", &TiledPlain<S>, 4 - fewer);
    r.Register(p + "_tiled_ext", &TiledExt<S>, 8 - fewer);
}

}  // namespace

// Called directly by the actions.
const BuiltinFunction kDrawSprite = &Simple<Source::kSprite>;
// The background forms that actions use are the simple and the tiled one.
const BuiltinFunction kDrawBackground = &Simple<Source::kBackground>;
const BuiltinFunction kDrawBackgroundTiled = &TiledPlain<Source::kBackground>;

void RegisterDrawImageFunctions(FunctionRegistry& r) {
    // Each prefix gets the same nine suffixes, registered with the same templates.
    RegisterForms<Source::kSprite>(r, "draw_sprite");
    RegisterForms<Source::kBackground>(r, "draw_background");
    RegisterForms<Source::kSurface>(r, "draw_surface");
}

}  // namespace tb
