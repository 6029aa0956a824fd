// Calling events from code.
#include "world/events.h"

#include <cstdint>

#include "functions/register.h"
#include "functions/shared_handlers.h"
#include "resources/game.h"
#include "resources/object.h"
#include "runner/runner.h"
#include "script/registry.h"
#include "world/world.h"

namespace tb {

namespace {

// Both arguments are rounded to 32-bit integers and used as event type and number. Self and other
// stay those of the caller, so the performed event runs for the calling instance.
void EventPerform(Runner& r, CInstance* self, CInstance* other, int, RValue&, const RValue* args) {
    Dispatch(r.world, self, other, RoundToInt32(args[0].real), RoundToInt32(args[1].real));
}

void EventUser(Runner& r, CInstance* self, CInstance* other, int, RValue&, const RValue* args) {
    // Summed wide: a number past the user events names no event, it does not wrap onto one.
    const int64_t number = int64_t(ev_user0) + RoundToInt32(args[0].real);
    // A sum above INT32_MAX is dropped quietly, with no error shown, so the narrowing cast below
    // only ever sees a value that fits.
    if (number > INT32_MAX) return;
    Dispatch(r.world, self, other, ev_other, int32_t(number));
}

void EventPerformObject(Runner& r, CInstance* self, CInstance* other, int, RValue&,
                        const RValue* args) {
    // The three arguments are object index, event type and event number, in that order, each
    // rounded to a 32-bit integer.
    DispatchToObject(r.world, self, other, RoundToInt32(args[0].real), RoundToInt32(args[1].real),
                     RoundToInt32(args[2].real));
}

void EventInherited(Runner& r, CInstance* self, CInstance* other, int, RValue&, const RValue*) {
    const EventContext& context = r.engine.event;
    if (context.type == kTimeLineEventType) return;  // the object field holds a time line
    const ResourceList<CObject>& objects = r.world.game.objects;
    const CObject* owner = objects.Get(context.object);
    // An object index that names no object, or a parent index that names none, ends the call
    // quietly. Otherwise the parent's handler for the same type and number runs, with self and
    // other unchanged.
    if (!owner || !objects.Exists(owner->ParentIndex)) return;
    DispatchToObject(r.world, self, other, owner->ParentIndex, context.type, context.number);
}

}  // namespace

// Called directly by the actions.
const BuiltinFunction kEventInherited = &EventInherited;

void RegisterEventFunctions(FunctionRegistry& r) {
    r.Register("event_inherited", &EventInherited, 0);
    r.Register("event_perform", &EventPerform, 2);
    r.Register("event_user", &EventUser, 1);
    r.Register("event_perform_object", &EventPerformObject, 3);
}

}  // namespace tb
