// Creating, destroying, finding, changing and (de)activating instances.
#include <string>

#include "functions/arguments.h"
#include "functions/register.h"
#include "functions/shared_handlers.h"
#include "resources/game.h"
#include "resources/room.h"
#include "runner/runner.h"
#include "script/errors.h"
#include "script/registry.h"
#include "world/instance_lifecycle.h"
#include "world/instance_ops.h"
#include "world/instance_sets.h"

namespace tb {

namespace {

// The message is the text followed by n in decimal, so "Creating instance for non-existing object:
// " with 7 reads "Creating instance for non-existing object: 7".
void ReportWithNumber(Runner& r, const char* text, int64_t n) {
    ShowRuntimeError(r.engine, std::string(text) + std::to_string(n), false);
}

// --- finding

void instance_find(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    // The second argument is rounded to a 64-bit integer and gives the position within the target
    // named by the first. The target is passed as given, without ResolveSelfOther. When no
    // instance sits at that position, NthInTarget gives null and the result is kNoone.
    const CInstance* inst =
        NthInTarget(r.engine, r.engine.room, TargetOf(args[0]), RoundToInt64(Number(args[1])));
    result.SetReal(inst ? inst->id : kNoone);
}

void instance_exists(Runner& r, CInstance* self, CInstance* other, int, RValue& result,
                     const RValue* args) {
    // ResolveSelfOther turns the self and other targets into the calling or the other instance
    // before the room is searched.
    const int64_t target = ResolveSelfOther(TargetOf(args[0]), self, other);
    // The predicate accepts every instance, so FindInTarget only has to report whether the target
    // names at least one. Which instance it returns does not matter.
    const bool found =
        FindInTarget(r.engine, r.engine.room, target, [](CInstance&) { return true; }) != nullptr;
    // The answer is returned as the real 1 or 0.
    result.SetReal(found ? 1 : 0);
}

void instance_number(Runner& r, CInstance* self, CInstance* other, int, RValue& result,
                     const RValue* args) {
    const int64_t target = ResolveSelfOther(TargetOf(args[0]), self, other);
    // CountInTarget's count is returned as a real.
    result.SetReal(CountInTarget(r.engine, r.engine.room, target));
}

// --- creating, changing, destroying

void instance_create(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    // The result is set to kNoone first, so the error return below and a failed creation both
    // report no instance.
    result.SetReal(kNoone);
    // The third argument is the object. The first two are the position, read as plain numbers
    // further down.
    const int64_t object = TargetOf(args[2]);
    // The object is checked before anything is created, so a bad index only reports an error and
    // creates nothing.
    if (!ObjectExists(r.engine, object)) {
        ReportWithNumber(r, "Creating instance for non-existing object: ", object);
        return;
    }
    // The instance outlives its Create event (even one that destroys or changes it, which
    // keeps the id), so its id can be read afterwards.
    const CInstance* inst =
        CreateWithEvent(r.engine, int32_t(object), Number(args[0]), Number(args[1]));
    // A null from CreateWithEvent leaves the result at kNoone.
    if (inst) result.SetReal(inst->id);
}

void instance_copy(Runner& r, CInstance* self, CInstance*, int, RValue& result,
                   const RValue* args) {
    // As in instance_create, kNoone stands until a copy is actually made.
    result.SetReal(kNoone);
    // A copy needs a calling instance to copy from. Without one, nothing is made and the result
    // stays kNoone.
    if (!self) return;
    if (const CInstance* copy = CopyWithEvent(r.engine, *self, Flag(args[0])))
        result.SetReal(copy->id);
}

void instance_change(Runner& r, CInstance* self, CInstance*, int, RValue&, const RValue* args) {
    const int64_t object = TargetOf(args[0]);
    // The object is checked before self, so a bad object index is reported even when there is no
    // calling instance.
    if (!ObjectExists(r.engine, object)) {
        ReportWithNumber(r, "Asking to change into non-existing object: ", object);
        return;
    }
    if (self) ChangeWithEvents(r.engine, *self, int32_t(object), Flag(args[1]));
}

void instance_destroy(Runner& r, CInstance* self, CInstance*, int, RValue&, const RValue*) {
    // With no calling instance this does nothing.
    if (self) DestroyWithEvent(r.engine, *self);
}

void instance_sprite(Runner& r, CInstance* self, CInstance*, int, RValue&, const RValue* args) {
    const int64_t sprite = TargetOf(args[0]);
    // The bounds test runs before Exists and before int(sprite). A huge value such as 2^40 is
    // therefore rejected rather than truncated into what might be a valid small index.
    if (sprite < 0 || sprite >= r.game.sprites.Count() || !r.game.sprites.Exists(int(sprite))) {
        ReportWithNumber(r, "Setting instance to non-existing sprite: ", sprite);
        return;
    }
    // The sprite is validated even when there is no calling instance, so a bad index is still
    // reported.
    if (self) SetSprite(*self, r.game, int32_t(sprite));
}

// --- deactivation and activation: marks, then the room moves the instances at once

void ApplyActivation(Runner& r) {
    // Without a room there is nothing to move, and any marks stay on the instances. The room uses
    // the object list to apply the marks all at once.
    if (r.engine.room) r.engine.room->ApplyActivation(r.game.objects);
}

// Marks the active, live instances the predicate picks.
template <class Pick>
void DeactivateWhere(Runner& r, Pick&& pick) {
    // A missing room means there are no instances to mark, so the function returns without
    // applying anything.
    if (!r.engine.room) return;
    // Only the active list is walked. Null entries and instances already destroyed are never
    // marked.
    for (const auto& inst : r.engine.room->instances)
        if (inst && !inst->destroyed && pick(*inst)) inst->deactivated = true;
    // The marks are applied in one step after the walk, so the list being walked is never changed
    // while the loop is still running.
    ApplyActivation(r);
}

// Clears the marks of the inactive instances the predicate picks.
template <class Pick>
void ActivateWhere(Runner& r, Pick&& pick) {
    // As with deactivation, nothing happens without a room.
    if (!r.engine.room) return;
    // Only instances in the inactive list are candidates. Clearing their mark lets ApplyActivation
    // move them back to the active list.
    for (const auto& inst : r.engine.room->inactive_instances)
        if (inst && pick(*inst)) inst->deactivated = false;
    ApplyActivation(r);
}

// A rectangle from (left, top) with the given size. inside chooses whether instances in the
// rectangle (true) or outside it (false) are picked.
struct Region {
    double left, top, width, height;
    bool inside;
};

Region RegionOf(const RValue* args) {
    // Arguments 0 to 4 are read in order: left, top, width, height, then the inside flag.
    return {Number(args[0]), Number(args[1]), Number(args[2]), Number(args[3]), Flag(args[4])};
}

void instance_deactivate_all(Runner& r, CInstance* self, CInstance*, int, RValue&,
                             const RValue* args) {
    // keep is the caller only when the flag is set. Otherwise it is nullptr, which matches no
    // instance's address, so every active instance is deactivated.
    const CInstance* keep = Flag(args[0]) ? self : nullptr;
    DeactivateWhere(r, [keep](const CInstance& inst) { return &inst != keep; });
}

void instance_deactivate_object(Runner& r, CInstance* self, CInstance* other, int, RValue&,
                                const RValue* args) {
    const int64_t target = ResolveSelfOther(TargetOf(args[0]), self, other);
    // Marking runs no code, so the walk sees a list that does not change.
    ForEachInTarget(r.engine, r.engine.room, target,
                    [](CInstance& inst) { inst.deactivated = true; });
    ApplyActivation(r);
}

void instance_deactivate_region(Runner& r, CInstance* self, CInstance*, int, RValue&,
                                const RValue* args) {
    // The sixth argument, args[5], decides whether the caller is spared.
    const Region region = RegionOf(args);
    const CInstance* keep = Flag(args[5]) ? self : nullptr;
    const Game& game = r.game;
    DeactivateWhere(r, [&](const CInstance& inst) {
        // Comparing InRegion's answer with inside picks both cases. For example, with inside
        // false, only instances outside the rectangle are deactivated.
        return &inst != keep && InRegion(game, inst, region.left, region.top, region.width,
                                         region.height) == region.inside;
    });
}

void instance_activate_all(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue*) {
    // Every inactive instance is picked.
    ActivateWhere(r, [](const CInstance&) { return true; });
}

void instance_activate_object(Runner& r, CInstance* self, CInstance* other, int, RValue&,
                              const RValue* args) {
    const int64_t target = TargetOf(args[0]);
    // Self and other are handled directly. ActivateWhere only walks the inactive list, so clearing
    // the instance's own mark is the way to reach it.
    if (target == kTargetSelf || target == kTargetOther) {
        CInstance* inst = target == kTargetSelf ? self : other;
        if (inst) inst->deactivated = false;
        ApplyActivation(r);
        return;
    }
    const ObjectList& objects = r.game.objects;
    // kTargetAll clears every mark in the inactive list.
    if (target == kTargetAll) {
        ActivateWhere(r, [](const CInstance&) { return true; });
    } else if (target >= kFirstInstanceId) {
        ActivateWhere(r, [target](const CInstance& inst) { return inst.id == target; });
    } else if (target >= 0 && target <= INT32_MAX) {
        const int32_t object = int32_t(target);
        // InFamily decides, using the object list, whether an instance belongs to the requested
        // object.
        ActivateWhere(r, [&](const CInstance& inst) { return InFamily(objects, inst, object); });
    }
}

void instance_activate_region(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    const Region region = RegionOf(args);
    const Game& game = r.game;
    // Unlike deactivation, there is no argument to spare the caller, so five arguments are enough.
    ActivateWhere(r, [&](const CInstance& inst) {
        return InRegion(game, inst, region.left, region.top, region.width, region.height) ==
               region.inside;
    });
}

}  // namespace

// Called directly by the actions.
const BuiltinFunction kInstanceChange = &instance_change;
const BuiltinFunction kInstanceSprite = &instance_sprite;

// The number after each name is the argument count passed to the registry with that function.
void RegisterInstanceFunctions(FunctionRegistry& r) {
    r.Register("instance_find", &instance_find, 2);
    r.Register("instance_exists", &instance_exists, 1);
    r.Register("instance_number", &instance_number, 1);
    r.Register("instance_create", &instance_create, 3);
    r.Register("instance_copy", &instance_copy, 1);
    r.Register("instance_change", &instance_change, 2);
    r.Register("instance_destroy", &instance_destroy, 0);
    r.Register("instance_sprite", &instance_sprite, 1);
    r.Register("instance_deactivate_all", &instance_deactivate_all, 1);
    r.Register("instance_deactivate_object", &instance_deactivate_object, 1);
    // The region functions take six arguments for deactivation (the rectangle, inside, and whether
    // to spare the caller) and five for activation.
    r.Register("instance_deactivate_region", &instance_deactivate_region, 6);
    r.Register("instance_activate_all", &instance_activate_all, 0);
    r.Register("instance_activate_object", &instance_activate_object, 1);
    r.Register("instance_activate_region", &instance_activate_region, 5);
}

}  // namespace tb
