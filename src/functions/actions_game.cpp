// The room, timing and game actions.
#include "functions/actions_common.h"
#include "functions/register.h"
#include "functions/shared_handlers.h"
#include "resources/game.h"
#include "resources/room.h"
#include "world/instance.h"
#include "world/instance_ops.h"

namespace tb {

namespace {

using namespace actions;

// Stores the transition kind before each room call below, so it is already set when the room
// change is requested.
void SetTransition(Runner& r, const RValue& kind) {
    r.world.transition_kind = Int(kind);
}

TB_ACTION(action_another_room) {
    SetTransition(r, a[1]);
    CallBuiltin<1>(kRoomGoto, r, self, other, {a[0]});
}

TB_ACTION(action_current_room) {
    SetTransition(r, a[0]);
    // Going to the current room's own index restarts it.
    CallBuiltin<1>(kRoomGoto, r, self, other, {Real(r.world.room)});
}

TB_ACTION(action_previous_room) {
    SetTransition(r, a[0]);
    CallBuiltin<0>(kRoomGotoPrevious, r, self, other, {});
}

TB_ACTION(action_next_room) {
    SetTransition(r, a[0]);
    CallBuiltin<0>(kRoomGotoNext, r, self, other, {});
}

TB_ACTION(action_if_previous_room) {
    // Compares with the first room of room_order, not with room index 0.
    SetAnswer(result, r.world.room != FirstRoom(r.game.room_order));
}

TB_ACTION(action_if_next_room) {
    SetAnswer(result, r.world.room != LastRoom(r.game.room_order));
}

// Relative adds only to a running alarm; a stopped one (below 0) is set.
TB_ACTION(action_set_alarm) {
    if (!self) return;
    const int32_t alarm = Int(a[1]);
    const int32_t now = GetAlarm(*self, alarm);
    // Example: alarm at 10, argument 5, relative gives 15; an alarm at -1 gives 5 either way.
    const double steps = Relative(r) && now >= 0 ? now + Number(a[0]) : Number(a[0]);
    // The step count is rounded to an integer before it is stored.
    SetAlarm(*self, alarm, RoundToInt32(steps));
}

TB_ACTION(action_sleep) {
    // A second argument of 0.5 or more redraws the screen before sleeping for the first argument.
    if (Number(a[1]) >= 0.5) CallBuiltin<0>(kScreenRedraw, r, self, other, {});
    CallBuiltin<1>(kSleep, r, self, other, {a[0]});
}

TB_ACTION(action_set_timeline) {
    if (!self) return;
    self->timeline_index = Int(a[0]);
    self->timeline_position = RoundToInt64(Number(a[1]));
}

TB_ACTION(action_set_timeline_position) {
    // Example: position 10, argument 2.6, relative: 12.6 is rounded and stored as 13.0.
    if (self) self->timeline_position = double(RoundToInt64(Rel(r, self->timeline_position, a[0])));
}

TB_ACTION(action_end_game) {
    // Only records the change; nothing ends within this action.
    r.world.pending_change = kChangeEndGame;
}

TB_ACTION(action_restart_game) {
    r.world.pending_change = kChangeRestart;
}

TB_ACTION(action_save_game) {
    // TextOf turns a real argument into its string form, so the builtin always gets a string.
    CallBuiltin<1>(kGameSave, r, self, other, {RValue::String(RString(TextOf(a[0])))});
}

TB_ACTION(action_load_game) {
    CallBuiltin<1>(kGameLoad, r, self, other, {RValue::String(RString(TextOf(a[0])))});
}

}  // namespace

// Each count matches the arguments its action reads; action_another_room reads a[0] and a[1] and
// registers 2.
void RegisterGameActions(FunctionRegistry& r) {
    r.Register("action_another_room", &action_another_room, 2);
    r.Register("action_current_room", &action_current_room, 1);
    r.Register("action_previous_room", &action_previous_room, 1);
    r.Register("action_next_room", &action_next_room, 1);
    r.Register("action_if_previous_room", &action_if_previous_room, 0);
    r.Register("action_if_next_room", &action_if_next_room, 0);
    r.Register("action_set_alarm", &action_set_alarm, 2);
    r.Register("action_sleep", &action_sleep, 2);
    r.Register("action_set_timeline", &action_set_timeline, 2);
    r.Register("action_set_timeline_position", &action_set_timeline_position, 1);
    r.Register("action_end_game", &action_end_game, 0);
    r.Register("action_restart_game", &action_restart_game, 0);
    r.Register("action_save_game", &action_save_game, 1);
    r.Register("action_load_game", &action_load_game, 1);
}

}  // namespace tb
