// The instance and sprite actions.
#include <array>
#include <string>

#include "functions/actions_common.h"
#include "functions/register.h"
#include "functions/shared_handlers.h"
#include "resources/game.h"
#include "resources/object.h"
#include "script/errors.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/instance_lifecycle.h"
#include "world/instance_ops.h"
#include "world/instance_sets.h"

namespace tb {

namespace {

using namespace actions;

// The object argument when it names an existing object; -1 after the error otherwise.
int32_t ObjectToCreate(Runner& r, const RValue& v) {
    // Existence is checked on the 64-bit target before it is narrowed to int32_t, so the return is
    // either an existing object or -1.
    const int64_t object = TargetOf(v);
    if (ObjectExists(r.engine, object)) return int32_t(object);
    ShowRuntimeError(r.engine,
                     "Creating instance for non-existing object: " + std::to_string(object), false);
    return -1;
}

TB_ACTION(action_create_object) {
    const int32_t object = ObjectToCreate(r, a[0]);
    // Nothing is created for a missing object; the error has already been shown.
    if (object >= 0) CreateWithEvent(r.engine, object, RelX(r, self, a[1]), RelY(r, self, a[2]));
}

// The speed and direction are set before the Create event runs.
TB_ACTION(action_create_object_motion) {
    const int32_t object = ObjectToCreate(r, a[0]);
    // The instance goes straight into the current room, so without one the action stops.
    if (object < 0 || !r.engine.room) return;
    // Built without its Create event so that speed and direction are set first; the event is then
    // dispatched with the new instance as both self and other.
    CInstance& inst =
        CreateInstance(*r.engine.room, r.game, object, RelX(r, self, a[1]), RelY(r, self, a[2]));
    SetSpeed(inst, Number(a[3]));
    SetDirection(inst, Number(a[4]));
    Dispatch(r.world, &inst, &inst, ev_create, 0);
}

TB_ACTION(action_create_object_random) {
    // Marks which of the four object arguments exist; with none the action returns early, which
    // also keeps the draw loop below from running forever.
    std::array<bool, 4> exists{};
    bool any = false;
    for (size_t i = 0; i < exists.size(); ++i) {
        exists[i] = ObjectExists(r.engine, TargetOf(a[i]));
        any = any || exists[i];
    }
    if (!any) return;
    size_t pick = 0;
    // Draws again until an existing slot comes up; with only a[2] valid, every draw other than 2
    // is retried.
    do {
        pick = r.engine.random.Below(4);
    } while (!exists[pick]);
    CreateWithEvent(r.engine, int32_t(TargetOf(a[pick])), RelX(r, self, a[4]), RelY(r, self, a[5]));
}

// The events run only when the rounded value is above 0.5.
TB_ACTION(action_change_object) {
    // Example: 0.4 rounds to 0 and skips the events; 0.7 rounds to 1 and runs them.
    const bool events = RoundToInt64(Number(a[1])) > 0;
    CallBuiltin<2>(kInstanceChange, r, self, other, {a[0], Real(events ? 1 : 0)});
}

TB_ACTION(action_kill_object) {
    if (self) DestroyWithEvent(r.engine, *self);
}

TB_ACTION(action_kill_position) {
    CallBuiltin<2>(kPositionDestroy, r, self, other,
                   {Real(RelX(r, self, a[0])), Real(RelY(r, self, a[1]))});
}

TB_ACTION(action_set_sprite) {
    CallBuiltin<1>(kInstanceSprite, r, self, other, {a[0]});
    // The sprite changes even with no caller; only a scale above 0 is applied to both axes, so 0,
    // negatives and NaN leave the scale as it was.
    const double scale = Number(a[1]);
    if (!self || !(scale > 0)) return;
    SetXScale(*self, r.game, scale);
    SetYScale(*self, r.game, scale);
}

TB_ACTION(action_sprite_set) {
    CallBuiltin<1>(kInstanceSprite, r, self, other, {a[0]});
    if (!self) return;
    // A negative subimage keeps image_index; image_speed is set in every case.
    if (Number(a[1]) >= 0) self->image_index = Number(a[1]);
    self->image_speed = Number(a[2]);
}

TB_ACTION(action_sprite_transform) {
    if (!self) return;
    const int32_t mirror = Int(a[3]);
    // Mirror 1 flips x, 2 flips y, 3 both, other codes neither; xscale 2 with mirror 3 sets -2.
    const double xscale = Number(a[0]), yscale = Number(a[1]);
    SetXScale(*self, r.game, mirror == 1 || mirror == 3 ? -xscale : xscale);
    SetYScale(*self, r.game, mirror == 2 || mirror == 3 ? -yscale : yscale);
    SetAngle(*self, r.game, Number(a[2]));
}

TB_ACTION(action_sprite_color) {
    if (!self) return;
    self->image_blend = Int(a[0]);
    self->image_alpha = Number(a[1]);
}

}  // namespace

void RegisterInstanceActions(FunctionRegistry& r) {
    r.Register("action_create_object", &action_create_object, 3);
    r.Register("action_create_object_motion", &action_create_object_motion, 5);
    r.Register("action_create_object_random", &action_create_object_random, 6);
    r.Register("action_change_object", &action_change_object, 2);
    r.Register("action_kill_object", &action_kill_object, 0);
    r.Register("action_kill_position", &action_kill_position, 2);
    r.Register("action_set_sprite", &action_set_sprite, 2);
    r.Register("action_sprite_set", &action_sprite_set, 3);
    r.Register("action_sprite_transform", &action_sprite_transform, 4);
    r.Register("action_sprite_color", &action_sprite_color, 2);
}

}  // namespace tb
