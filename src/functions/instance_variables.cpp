// The built-in variables of an instance: its fields, with the setters' side effects. Every
// accessor refuses a null instance; setters read the part of the value their type needs.
#include <cmath>

#include "functions/builtin_variables.h"
#include "resources/game.h"
#include "runner/runner.h"
#include "world/instance.h"
#include "world/instance_ops.h"

namespace tb {

namespace {

// Engines without a game (language-only use) see no sprites and no objects.
const Game& GameOf(const Runner& r) {
    static const Game kNoGame;
    return r.game;
}

const CSprite* SpriteOf(const Runner& r, const CInstance& inst) {
    // Looks up the instance's current sprite; the callers below treat a null result as no sprite.
    return GameOf(r).sprites.Get(inst.sprite_index);
}

// The flag of a boolean variable: whether the rounded value is above 0.5.
bool Flag(const RValue& v) {
    return RoundToInt64(v.real) > 0;
}

// An alarm index outside 0 .. 11 means alarm 0.
int32_t AlarmSlot(int32_t index) {
    // For example 5 stays 5, while 12 or -1 select alarm 0.
    return index >= 0 && index < 12 ? index : 0;
}

// Each getter fails on a null instance and otherwise stores the expression as a real; r and index
// are cast to void because most getters use neither.
#define TB_GET(name, expr)                                                    \
    bool Get_##name(Runner& r, CInstance* inst, int32_t index, RValue& out) { \
        (void)r;                                                              \
        (void)index;                                                          \
        if (!inst) return false;                                              \
        out.SetReal(double(expr));                                            \
        return true;                                                          \
    }

// Setters share that null check and expose value.real as v; kinds that need more than the real,
// such as TB_FLAG, read the value itself.
#define TB_SET(name, stmt)                                                            \
    bool Set_##name(Runner& r, CInstance* inst, int32_t index, const RValue& value) { \
        (void)r;                                                                      \
        (void)index;                                                                  \
        if (!inst) return false;                                                      \
        const double v = value.real;                                                  \
        (void)v;                                                                      \
        stmt;                                                                         \
        return true;                                                                  \
    }

// A field read as it is and written as a real.
#define TB_REAL(name) TB_GET(name, inst->name) TB_SET(name, inst->name = v)
// A field read as it is and written rounded.
#define TB_ROUNDED(name) TB_GET(name, inst->name) TB_SET(name, inst->name = RoundToInt32(v))
// A boolean field.
#define TB_FLAG(name) TB_GET(name, inst->name ? 1 : 0) TB_SET(name, inst->name = Flag(value))

// Position, motion, depth, sprite, scale, angle and mask setters go through instance_ops helpers
// rather than assigning the field directly; x and y pass the other coordinate unchanged so only
// one axis is given a new value.
TB_GET(x, inst->x)
TB_SET(x, SetPosition(*inst, GameOf(r), v, inst->y))
TB_GET(y, inst->y)
TB_SET(y, SetPosition(*inst, GameOf(r), inst->x, v))
TB_REAL(xprevious)
TB_REAL(yprevious)
TB_REAL(xstart)
TB_REAL(ystart)
TB_GET(hspeed, inst->hspeed)
TB_SET(hspeed, SetHspeed(*inst, v))
TB_GET(vspeed, inst->vspeed)
TB_SET(vspeed, SetVspeed(*inst, v))
TB_GET(direction, inst->direction)
TB_SET(direction, SetDirection(*inst, v))
TB_GET(speed, inst->speed)
TB_SET(speed, SetSpeed(*inst, v))
TB_REAL(friction)
TB_REAL(gravity)
TB_REAL(gravity_direction)
TB_GET(object_index, inst->object_index)
TB_GET(id, inst->id)
TB_GET(alarm, GetAlarm(*inst, AlarmSlot(index)))
TB_SET(alarm, SetAlarm(*inst, AlarmSlot(index), RoundToInt32(v)))
TB_FLAG(solid)
TB_FLAG(visible)
TB_FLAG(persistent)
TB_GET(depth, inst->depth)
TB_SET(depth, SetDepth(*inst, v))
TB_GET(bbox_left, inst->bbox_left)
TB_GET(bbox_right, inst->bbox_right)
TB_GET(bbox_top, inst->bbox_top)
TB_GET(bbox_bottom, inst->bbox_bottom)
TB_GET(sprite_index, inst->sprite_index)
TB_SET(sprite_index, SetSprite(*inst, GameOf(r), RoundToInt32(v)))
TB_REAL(image_index)
TB_GET(image_single, inst->image_speed != 0 ? -1.0 : inst->image_index)
// 0 or more stops the animation on that image; anything else restarts it at speed 1.
bool Set_image_single(Runner&, CInstance* inst, int32_t, const RValue& value) {
    if (!inst) return false;
    // For example 2 freezes the animation on image 2, and image_single then reads 2 because the
    // getter returns -1 only while image_speed is not 0.
    if (value.real >= 0) {
        inst->image_index = value.real;
        inst->image_speed = 0;
    } else {
        // Any negative value, e.g. -1, sets speed 1 and leaves image_index where it was.
        inst->image_speed = 1;
    }
    return true;
}
TB_GET(image_number, ImageNumber(*inst, GameOf(r)))

bool Get_sprite_width(Runner& r, CInstance* inst, int32_t, RValue& out) {
    // The four sprite dimension getters scale the sprite's size or origin by the instance's scale
    // and give 0 without a sprite; e.g. a 32-wide sprite at image_xscale 2 reads 64, and at -1
    // reads -32.
    if (!inst) return false;
    const CSprite* s = SpriteOf(r, *inst);
    out.SetReal(s ? s->Width * inst->image_xscale : 0.0);
    return true;
}
bool Get_sprite_height(Runner& r, CInstance* inst, int32_t, RValue& out) {
    if (!inst) return false;
    const CSprite* s = SpriteOf(r, *inst);
    out.SetReal(s ? s->Height * inst->image_yscale : 0.0);
    return true;
}
bool Get_sprite_xoffset(Runner& r, CInstance* inst, int32_t, RValue& out) {
    if (!inst) return false;
    const CSprite* s = SpriteOf(r, *inst);
    out.SetReal(s ? s->XOrigin * inst->image_xscale : 0.0);
    return true;
}
bool Get_sprite_yoffset(Runner& r, CInstance* inst, int32_t, RValue& out) {
    if (!inst) return false;
    const CSprite* s = SpriteOf(r, *inst);
    out.SetReal(s ? s->YOrigin * inst->image_yscale : 0.0);
    return true;
}

TB_GET(image_xscale, inst->image_xscale)
TB_SET(image_xscale, SetXScale(*inst, GameOf(r), v))
TB_GET(image_yscale, inst->image_yscale)
TB_SET(image_yscale, SetYScale(*inst, GameOf(r), v))
TB_GET(image_angle, inst->image_angle)
TB_SET(image_angle, SetAngle(*inst, GameOf(r), v))
TB_REAL(image_alpha)
TB_ROUNDED(image_blend)
TB_REAL(image_speed)
TB_GET(mask_index, inst->mask_index)
TB_SET(mask_index, SetMask(*inst, GameOf(r), RoundToInt32(v)))
TB_GET(path_index, inst->path_index)
TB_GET(path_position, inst->path_position)
TB_SET(path_position, SetPathPosition(*inst, v))
TB_GET(path_positionprevious, inst->path_positionprevious)
TB_SET(path_positionprevious, SetPathPositionPrevious(*inst, v))
TB_REAL(path_speed)
TB_REAL(path_scale)
TB_REAL(path_orientation)
TB_ROUNDED(path_endaction)
TB_ROUNDED(timeline_index)
TB_REAL(timeline_position)
TB_REAL(timeline_speed)

#undef TB_FLAG
#undef TB_ROUNDED
#undef TB_REAL
#undef TB_SET
#undef TB_GET

struct Entry {
    // The script name under which the variable is registered.
    const char* name;
    BuiltinGetter get;
    BuiltinSetter set;  // null: read-only
};

#define TB_RW(name) \
    { #name, &Get_##name, &Set_##name }
#define TB_RO(name) \
    { #name, &Get_##name, nullptr }

// In their fixed order: a variable's id is its position.
constexpr Entry kVariables[] = {
    TB_RW(x),
    TB_RW(y),
    TB_RW(xprevious),
    TB_RW(yprevious),
    TB_RW(xstart),
    TB_RW(ystart),
    TB_RW(hspeed),
    TB_RW(vspeed),
    TB_RW(direction),
    TB_RW(speed),
    TB_RW(friction),
    TB_RW(gravity),
    TB_RW(gravity_direction),
    TB_RO(object_index),
    TB_RO(id),
    TB_RW(alarm),
    TB_RW(solid),
    TB_RW(visible),
    TB_RW(persistent),
    TB_RW(depth),
    TB_RO(bbox_left),
    TB_RO(bbox_right),
    TB_RO(bbox_top),
    TB_RO(bbox_bottom),
    TB_RW(sprite_index),
    TB_RW(image_index),
    TB_RW(image_single),
    TB_RO(image_number),
    TB_RO(sprite_width),
    TB_RO(sprite_height),
    TB_RO(sprite_xoffset),
    TB_RO(sprite_yoffset),
    TB_RW(image_xscale),
    TB_RW(image_yscale),
    TB_RW(image_angle),
    TB_RW(image_alpha),
    TB_RW(image_blend),
    TB_RW(image_speed),
    TB_RW(mask_index),
    TB_RO(path_index),
    TB_RW(path_position),
    TB_RW(path_positionprevious),
    TB_RW(path_speed),
    TB_RW(path_scale),
    TB_RW(path_orientation),
    TB_RW(path_endaction),
    TB_RW(timeline_index),
    TB_RW(timeline_position),
    TB_RW(timeline_speed),
};

#undef TB_RO
#undef TB_RW

}  // namespace

// Registration follows the array order, which is what ties each id to a position; inserting an
// entry shifts the ids of every entry after it.
void RegisterInstanceVariables(ScriptEngine& engine) {
    BuiltinVariableTable& table = engine.builtin_variables;
    for (const Entry& e : kVariables) table.Register(e.name, e.get, e.set);
}

}  // namespace tb
