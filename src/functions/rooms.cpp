// Room changes, ending and restarting the game, sleeping. The changes take effect between
// steps; these functions only ask for them.
#include <string>

#include "functions/register.h"
#include "functions/shared_handlers.h"
#include "resources/game.h"
#include "resources/room.h"
#include "runner/runner.h"
#include "script/errors.h"
#include "world/input_system.h"
#include "world/world.h"

namespace tb {

namespace {

// A missing argument reads as room 0; otherwise the first argument's real is rounded to a 32-bit
// integer by RoundToInt32.
int32_t Arg(int argc, const RValue* args) {
    return argc > 0 ? RoundToInt32(args[0].real) : 0;
}

bool RoomExists(const Runner& r, int32_t index) {
    return r.game.rooms.Exists(index);
}

// Shows the error and asks for the run to stop. Like every request in this file, it only assigns
// pending_change, so a later request in the same step replaces it.
void Abort(Runner& r, const std::string& text) {
    ShowRuntimeError(r.engine, text, true);
    r.world.pending_change = kChangeAbort;
}

// Checks the room when the script asks, but leaves the switch itself to the step boundary. For a
// room that does not exist, the request becomes an abort instead.
void GotoRoomIndex(Runner& r, int32_t index) {
    if (!RoomExists(r, index)) {
        Abort(r, "Unexisting room number: " + std::to_string(index));
        return;
    }
    r.world.pending_change = index;
}

int32_t CurrentRoom(const Runner& r) {
    return r.world.room;
}

const std::vector<int32_t>& Order(const Runner& r) {
    static const std::vector<int32_t> kNone;
    return r.game.room_order;
}

void room_goto(Runner& r, CInstance*, CInstance*, int argc, RValue&, const RValue* args) {
    GotoRoomIndex(r, Arg(argc, args));
}

void room_goto_previous(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue*) {
    const int32_t room = CurrentRoom(r);
    // The first room of the order has nothing before it, so asking to go back from it aborts
    // instead of calling PreviousRoom.
    if (room == FirstRoom(Order(r))) {
        Abort(r, "Moving to previous room before the first room.");
        return;
    }
    GotoRoomIndex(r, PreviousRoom(Order(r), room));
}

void room_goto_next(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue*) {
    const int32_t room = CurrentRoom(r);
    // The same check as in room_goto_previous, at the other end of the room order.
    if (room == LastRoom(Order(r))) {
        Abort(r, "Moving to next room after the last room.");
        return;
    }
    GotoRoomIndex(r, NextRoom(Order(r), room));
}

void room_restart(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue*) {
    // Restarting is a change to the current room itself, so it goes through the same existence
    // check and the same request.
    GotoRoomIndex(r, CurrentRoom(r));
}

void room_previous(Runner& r, CInstance*, CInstance*, int argc, RValue& result,
                   const RValue* args) {
    const int32_t room = Arg(argc, args);
    // A room that does not exist gives -1 without an error; an existing one gives whatever
    // PreviousRoom returns for it in the room order.
    result.SetReal(RoomExists(r, room) ? PreviousRoom(Order(r), room) : -1);
}

void room_next(Runner& r, CInstance*, CInstance*, int argc, RValue& result, const RValue* args) {
    const int32_t room = Arg(argc, args);
    result.SetReal(RoomExists(r, room) ? NextRoom(Order(r), room) : -1);
}

void game_end(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue*) {
    r.world.pending_change = kChangeEndGame;
}

void game_restart(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue*) {
    r.world.pending_change = kChangeRestart;
}

void sleep(Runner& r, CInstance*, CInstance*, int argc, RValue&, const RValue* args) {
    if (argc < 1) return;
    // The argument is scaled by 1000 and rounded, so 0.25 gives 250 and 0.0004 rounds to 0.
    const int64_t t = RoundToInt64(args[0].real * 1000);
    // A zero or negative duration returns at once without waiting, and so does a missing argument
    // (checked above).
    if (t <= 0) return;
    // A stop request ends the sleep; the run then stops at the step boundary.
    World& w = r.world;
    // The clock is given ProcessMessages on this world as its callback and the world's stop flag,
    // so the game keeps handling messages while the step is blocked.
    w.clock.Wait(
        t, [&w] { ProcessMessages(w); }, w.hooks.stop_requested);
}

}  // namespace

// Called directly by the actions.
const BuiltinFunction kRoomGoto = &room_goto;
const BuiltinFunction kRoomGotoPrevious = &room_goto_previous;
const BuiltinFunction kRoomGotoNext = &room_goto_next;
const BuiltinFunction kSleep = &sleep;

// Each number after a name matches the arguments the handler reads: room_goto, room_previous,
// room_next and sleep read one, and the rest read none.
void RegisterRoomChangeFunctions(FunctionRegistry& r) {
    r.Register("room_goto", &room_goto, 1);
    r.Register("room_goto_previous", &room_goto_previous, 0);
    r.Register("room_goto_next", &room_goto_next, 0);
    r.Register("room_previous", &room_previous, 1);
    r.Register("room_next", &room_next, 1);
    r.Register("room_restart", &room_restart, 0);
    r.Register("game_end", &game_end, 0);
    r.Register("game_restart", &game_restart, 0);
    r.Register("sleep", &sleep, 1);
}

}  // namespace tb
