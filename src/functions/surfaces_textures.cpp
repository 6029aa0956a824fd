// Textures of sprites and backgrounds and the texture states, and the drawing surfaces:
// creating, targeting, reading back, saving and copying them. Without graphics the functions
// do nothing and return their defaults.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>

#include "functions/arguments.h"
#include "functions/register.h"
#include "graphics/graphics.h"
#include "image/bmp.h"
#include "resources/game.h"
#include "runner/runner.h"
#include "script/errors.h"
#include "script/registry.h"
#include "system/file_gate.h"
#include "system/paths.h"
#include "world/instance.h"

namespace tb {

namespace {

// The shared error for a missing surface, and also for a call made when there is no graphics
// device.
constexpr const char* kNoSurface = "Trying to use non-existing surface.";

// A frame number from a real: floor, kept inside the range where it can be wrapped.
int64_t FrameOf(double v) {
    // Non-finite values give 0. The clamp bound of ±9.0e15 lies below 2^53, so the floored value
    // is an exact integer that fits in int64; for example, -0.5 floors to -1 and 2.9 to 2.
    if (!std::isfinite(v)) return 0;
    return int64_t(std::floor(std::clamp(v, -9.0e15, 9.0e15)));
}

// --- textures

void sprite_get_texture(Runner& r, CInstance* self, CInstance*, int, RValue& result,
                        const RValue* args) {
    const CSprite* s = r.game.sprites.Get(Int(args[0]));
    if (!s) {
        ShowRuntimeError(r.engine, "Trying to get texture from non-existing sprite.", false);
        return;
    }
    const double sub = Number(args[1]);
    // A negative subimage takes the calling instance's image_index, or frame 0 when there is no
    // instance; otherwise the given number is floored.
    const int64_t frame = sub < 0 ? (self ? FrameOf(self->image_index) : 0) : FrameOf(sub);
    result.SetReal(s->GetTexture(frame));
}

void background_get_texture(Runner& r, CInstance*, CInstance*, int, RValue& result,
                            const RValue* args) {
    const CBackground* b = r.game.backgrounds.Get(Int(args[0]));
    if (!b) {
        ShowRuntimeError(r.engine, "Trying to get texture from non-existing background.", false);
        return;
    }
    // The texture stored on the background is returned as it is, with no device check.
    result.SetReal(b->texture);
}

void texture_exists(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    // Gives 0 when there is no device, whatever the id.
    result.SetReal(r.graphics.device.Exists() && r.graphics.textures.Exists(Int(args[0])) ? 1 : 0);
}

void texture_set_interpolation(Runner& r, CInstance*, CInstance*, int, RValue&,
                               const RValue* args) {
    // This and the two setters below ignore the call when there is no device.
    if (r.graphics.device.Exists()) r.graphics.device.SetInterpolation(Flag(args[0]));
}

void texture_set_blending(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    if (r.graphics.device.Exists()) r.graphics.device.SetTextureBlending(Flag(args[0]));
}

void texture_set_repeat(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    if (r.graphics.device.Exists()) r.graphics.device.SetTextureRepeat(Flag(args[0]));
}

// The part of the texture the image covers; 1 for a texture that does not exist.
void texture_get_width(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    // Gives the width fraction from the texture table, or 1 when there is no device;
    // texture_get_height below works the same way.
    result.SetReal(r.graphics.device.Exists() ? r.graphics.textures.WidthFraction(Int(args[0]))
                                              : 1);
}

void texture_get_height(Runner& r, CInstance*, CInstance*, int, RValue& result,
                        const RValue* args) {
    result.SetReal(r.graphics.device.Exists() ? r.graphics.textures.HeightFraction(Int(args[0]))
                                              : 1);
}

void texture_preload(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    // Preloading and setting priority do nothing when there is no device.
    if (r.graphics.device.Exists()) r.graphics.textures.Preload(Int(args[0]));
}

void texture_set_priority(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    if (r.graphics.device.Exists()) r.graphics.textures.SetPriority(Int(args[0]), Number(args[1]));
}

// --- surfaces

SurfaceTable* Surfaces(Runner& r) {
    // Null when there is no device, and every surface handler turns that into its default: -1 for
    // create, sizes and texture, 0 for exists and targets, and nothing for free.
    return r.graphics.device.Exists() ? &r.graphics.surfaces : nullptr;
}

// The surface table when every id exists, else null after the error.
SurfaceTable* Using(Runner& r, std::initializer_list<int32_t> ids) {
    SurfaceTable* s = Surfaces(r);
    // Checks the ids in order and stops at the first missing one, so a copy with both surfaces
    // missing reports one error; with no device, the first id reports.
    for (int32_t id : ids) {
        if (!s || !s->Exists(id)) {
            ShowRuntimeError(r.engine, kNoSurface, false);
            return nullptr;
        }
    }
    return s;
}

void surface_create(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    SurfaceTable* s = Surfaces(r);
    // Arguments 0 and 1 go to Create as whole numbers; -1 when there is no device.
    result.SetReal(s ? s->Create(Int(args[0]), Int(args[1])) : -1);
}

void surface_free(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    if (SurfaceTable* s = Surfaces(r)) s->Free(Int(args[0]));
}

void surface_exists(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    SurfaceTable* s = Surfaces(r);
    result.SetReal(s && s->Exists(Int(args[0])) ? 1 : 0);
}

void surface_get_width(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    SurfaceTable* s = Surfaces(r);
    result.SetReal(s ? s->Width(Int(args[0])) : -1);
}

void surface_get_height(Runner& r, CInstance*, CInstance*, int, RValue& result,
                        const RValue* args) {
    SurfaceTable* s = Surfaces(r);
    result.SetReal(s ? s->Height(Int(args[0])) : -1);
}

void surface_get_texture(Runner& r, CInstance*, CInstance*, int, RValue& result,
                         const RValue* args) {
    SurfaceTable* s = Surfaces(r);
    result.SetReal(s ? s->Texture(Int(args[0])) : -1);
}

void surface_set_target(Runner& r, CInstance*, CInstance*, int, RValue& result,
                        const RValue* args) {
    SurfaceTable* s = Surfaces(r);
    // 1 only when SetTarget reports success.
    result.SetReal(s && s->SetTarget(Int(args[0])) ? 1 : 0);
}

void surface_reset_target(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue*) {
    SurfaceTable* s = Surfaces(r);
    // 1 only when ResetTarget reports success, as with setting the target.
    result.SetReal(s && s->ResetTarget() ? 1 : 0);
}

// The rectangle of the surface as a bitmap file; failures while writing are ignored.
void SavePart(Runner& r, const RValue* args, int32_t x, int32_t y, int32_t w, int32_t h,
              bool whole) {
    const int32_t id = Int(args[0]);
    SurfaceTable* s = Using(r, {id});
    // A missing surface has already been reported by Using.
    if (!s) return;
    // A name that is not a text counts as empty and gets the same error.
    const std::string name = args[1].IsString() ? args[1].text.str() : std::string();
    if (name.empty()) {
        ShowRuntimeError(r.engine, "Trying to save surface to empty image file name.", false);
        return;
    }
    // A whole save keeps x and y at 0 from surface_save and replaces the zero width and height
    // with the surface's own size.
    if (whole) {
        w = s->Width(id);
        h = s->Height(id);
    }
    // When the captured picture does not exist, nothing is written and no error is shown.
    const CBitmap32 picture = s->Capture(id, x, y, w, h);
    // Only a refusal by the file gate under secure mode is reported; any other write result goes
    // unmentioned.
    if (picture.exists &&
        FileGate{r.engine.settings.secure_mode}.WriteWhole(name, EncodeBmp(picture)) == GateResult::kRefused)
        ShowRuntimeError(r.engine, SecureWriteRefusal(name), false);
}

void surface_save(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    SavePart(r, args, 0, 0, 0, 0, true);
}

void surface_save_part(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    // Arguments 2 to 5 become x, y, width and height, in that order.
    SavePart(r, args, Int(args[2]), Int(args[3]), Int(args[4]), Int(args[5]), false);
}

void surface_getpixel(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    const int32_t id = Int(args[0]);
    // Result stays untouched when the surface is missing.
    if (SurfaceTable* s = Using(r, {id}))
        result.SetReal(s->GetPixel(id, Int(args[1]), Int(args[2])));
}

void surface_copy(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    const int32_t dest = Int(args[0]), src = Int(args[3]);
    // The destination is argument 0, with its position in arguments 1 and 2, and the source is
    // argument 3; both must exist before anything is copied.
    if (SurfaceTable* s = Using(r, {dest, src})) s->Copy(dest, Int(args[1]), Int(args[2]), src);
}

void surface_copy_part(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    const int32_t dest = Int(args[0]), src = Int(args[3]);
    // Arguments 4 to 7 are passed after the source, in order.
    if (SurfaceTable* s = Using(r, {dest, src}))
        s->CopyPart(dest, Int(args[1]), Int(args[2]), src, Int(args[4]), Int(args[5]), Int(args[6]),
                    Int(args[7]));
}

}  // namespace

// Each count matches the arguments read: sprite_get_texture and texture_set_priority read two, and
// the rest read one.
void RegisterTextureFunctions(FunctionRegistry& r) {
    r.Register("sprite_get_texture", &sprite_get_texture, 2);
    r.Register("background_get_texture", &background_get_texture, 1);
    r.Register("texture_exists", &texture_exists, 1);
    r.Register("texture_set_interpolation", &texture_set_interpolation, 1);
    r.Register("texture_set_blending", &texture_set_blending, 1);
    r.Register("texture_set_repeat", &texture_set_repeat, 1);
    r.Register("texture_get_width", &texture_get_width, 1);
    r.Register("texture_get_height", &texture_get_height, 1);
    r.Register("texture_preload", &texture_preload, 1);
    r.Register("texture_set_priority", &texture_set_priority, 2);
}

// Each count is the highest argument index read, plus one: surface_copy_part reads arguments 0 to
// 7 and registers 8, and surface_save_part reads 0 to 5 and registers 6.
void RegisterSurfaceFunctions(FunctionRegistry& r) {
    r.Register("surface_create", &surface_create, 2);
    r.Register("surface_free", &surface_free, 1);
    r.Register("surface_exists", &surface_exists, 1);
    r.Register("surface_get_width", &surface_get_width, 1);
    r.Register("surface_get_height", &surface_get_height, 1);
    r.Register("surface_get_texture", &surface_get_texture, 1);
    r.Register("surface_set_target", &surface_set_target, 1);
    r.Register("surface_reset_target", &surface_reset_target, 0);
    r.Register("surface_save", &surface_save, 2);
    r.Register("surface_save_part", &surface_save_part, 6);
    r.Register("surface_getpixel", &surface_getpixel, 3);
    r.Register("surface_copy", &surface_copy, 4);
    r.Register("surface_copy_part", &surface_copy_part, 8);
}

}  // namespace tb
