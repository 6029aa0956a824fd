/*
 * Turns script values into instance targets, resolves self and other, and counts, picks or tests
 * instances by target, family or region; counting and picking walk a target in the order of
 * ForEachInTarget and FindInTarget.
 */
#include "world/instance_sets.h"

#include "resources/game.h"
#include "resources/object.h"
#include "script/engine.h"
#include "script/value.h"

namespace tb {

// A string never names an instance here and maps to 0; a real is rounded to the nearest whole id.
int64_t TargetOf(const RValue& v) {
    return v.IsString() ? 0 : RoundToInt64(v.real);
}

// A missing self or other yields kNoone; any other target passes through unchanged.
int64_t ResolveSelfOther(int64_t target, const CInstance* self, const CInstance* other) {
    if (target == kTargetSelf) return self ? self->id : kNoone;
    if (target == kTargetOther) return other ? other->id : kNoone;
    return target;
}

// Ids below kFirstInstanceId or beyond int32 range are refused before the lookup, so the narrowing
// cast cannot wrap.
CInstance* FindLiveInstance(ScriptEngine& engine, int64_t id) {
    if (id < kFirstInstanceId || id > INT32_MAX) return nullptr;
    return engine.FindInstance(int32_t(id));
}

int CountInTarget(ScriptEngine& engine, CRoom* room, int64_t target) {
    int n = 0;
    ForEachInTarget(engine, room, target, [&n](CInstance&) { ++n; });
    return n;
}

// Zero-based: the counter rises on each instance visited, so n = 2 stops at the third; a negative
// n returns null without a walk.
CInstance* NthInTarget(ScriptEngine& engine, CRoom* room, int64_t target, int64_t n) {
    if (n < 0) return nullptr;
    int64_t seen = 0;
    return FindInTarget(engine, room, target, [&](CInstance&) { return seen++ == n; });
}

bool InFamily(const ObjectList& objects, const CInstance& inst, int32_t object) {
    return inst.object_index == object || IsAncestor(objects, inst.object_index, object);
}

bool InRegion(const Game& game, const CInstance& inst, double left, double top, double width,
              double height) {
    // A negative mask_index falls back to the sprite for the box.
    const int32_t mask = inst.mask_index >= 0 ? inst.mask_index : inst.sprite_index;
    if (!game.sprites.Exists(mask)) {
        // Without a sprite the origin alone is tested, inclusive on all four edges.
        return left <= inst.x && inst.x <= left + width && top <= inst.y && inst.y <= top + height;
    }
    return left <= inst.bbox_right && left + width >= inst.bbox_left && top <= inst.bbox_bottom &&
           top + height >= inst.bbox_top;
}

}  // namespace tb
