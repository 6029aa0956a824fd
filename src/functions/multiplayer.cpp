// Multiplayer sessions, players, messages and shared data. None of these report script
// errors: failures show only in their results.
#include "multiplayer/multiplayer.h"

#include <string>

#include "functions/register.h"
#include "resources/game.h"
#include "runner/runner.h"

namespace tb {

namespace {

using Args = const RValue*;

// Every handler reaches the one multiplayer state stored on the runner through this. It persists
// between script calls, so a session opened by one call is still there for the next. Handlers that
// read `r.multiplayer` directly use the same object.
Multiplayer& Module(Runner& r) {
    return r.multiplayer;
}

// Rounds only the argument's real field with RoundToInt32. A text argument is not parsed here, so
// ids and counts are always read from `real`.
int32_t Int(const RValue& v) {
    return RoundToInt32(v.real);
}

// Scripts receive truth values as the reals 1 and 0.
void Bool(RValue& result, bool b) {
    result.SetReal(b ? 1 : 0);
}

// A player argument: a text names a listed player, a real is the id itself.
bool PlayerArg(Multiplayer& mp, const RValue& v, int32_t& id) {
    // A non-text value is taken as the id without checking that such a player exists, so this
    // branch always succeeds. Only a name lookup can fail, and that failure is passed back to the
    // caller.
    if (!v.IsString()) {
        id = Int(v);
        return true;
    }
    return mp.PlayerByName(v.text.view(), id);
}

// Gives every handler the builtin-function signature. The two instances and the argument count are
// left unnamed because no handler here uses them.
#define MP_FUNCTION(name)                                              \
    void name([[maybe_unused]] Runner& r, CInstance*, CInstance*, int, \
              [[maybe_unused]] RValue& result, [[maybe_unused]] Args a)

// IPX, modem and serial all return whatever InitUnavailable reports. The two modem arguments and
// five serial arguments that registration accepts are never read.
MP_FUNCTION(InitIpx) {
    Bool(result, Module(r).InitUnavailable());
}
MP_FUNCTION(InitTcpip) {
    Bool(result, Module(r).InitTcpip(a[0].text.view()));
}
MP_FUNCTION(InitModem) {
    Bool(result, Module(r).InitUnavailable());
}
MP_FUNCTION(InitSerial) {
    Bool(result, Module(r).InitUnavailable());
}
// Read straight from the state, so it reflects the last init or end call.
MP_FUNCTION(ConnectStatus) {
    result.SetReal(r.multiplayer.connection_kind);
}
MP_FUNCTION(End) {
    r.multiplayer.End();
}
// Any nonzero real turns host migration on; for example, 0.5 counts as on. The flag is only stored
// here.
MP_FUNCTION(SessionMode) {
    Module(r).migrate_host = a[0].real != 0;
}
MP_FUNCTION(SessionCreate) {
    Bool(result, Module(r).SessionCreate(a[0].text.view(), Int(a[1]), a[2].text.view()));
}
MP_FUNCTION(SessionFind) {
    result.SetReal(Module(r).SessionFind());
}
MP_FUNCTION(SessionName) {
    result.SetString(RString(Module(r).SessionName(Int(a[0]))));
}
MP_FUNCTION(SessionJoin) {
    Bool(result, Module(r).SessionJoin(Int(a[0]), a[1].text.view()));
}
MP_FUNCTION(SessionStatus) {
    result.SetReal(r.multiplayer.session_status);
}
MP_FUNCTION(SessionEnd) {
    r.multiplayer.SessionEnd();
}
MP_FUNCTION(PlayerFind) {
    result.SetReal(Module(r).RefreshPlayers());
}
MP_FUNCTION(PlayerName) {
    result.SetString(RString(Module(r).PlayerName(Int(a[0]))));
}
MP_FUNCTION(PlayerId) {
    result.SetReal(Module(r).PlayerId(Int(a[0])));
}
// The index is rounded to 64 bits, wider than the 32-bit ids. The value argument is passed whole,
// so text and reals both reach DataWrite.
MP_FUNCTION(DataWrite) {
    Bool(result, Module(r).DataWrite(RoundToInt64(a[0].real), a[1]));
}
MP_FUNCTION(DataRead) {
    // The stored RValue is copied into the result as it is, keeping its type.
    result = Module(r).DataRead(RoundToInt64(a[0].real));
}
// Only stored here; the flag is not applied to writes already made.
MP_FUNCTION(DataMode) {
    Module(r).data_guaranteed = a[0].real != 0;
}

// The checks short-circuit in order. Outside a session the result is 0 without a name lookup; an
// unknown player name gives 0 without sending. `to` is written by PlayerArg before Send reads it.
void Send(Runner& r, RValue& result, Args a, bool guaranteed) {
    Multiplayer& mp = Module(r);
    int32_t to = 0;
    Bool(result,
         mp.InSession() && PlayerArg(mp, a[0], to) && mp.Send(to, Int(a[1]), a[2], guaranteed));
}
MP_FUNCTION(MessageSend) {
    Send(r, result, a, false);
}
MP_FUNCTION(MessageSendGuaranteed) {
    Send(r, result, a, true);
}
// The same order as Send. A successful Receive is what fills `current_message`, which the message
// getters below read.
MP_FUNCTION(MessageReceive) {
    Multiplayer& mp = Module(r);
    int32_t from = 0;
    Bool(result, mp.InSession() && PlayerArg(mp, a[0], from) && mp.Receive(from));
}
// These getters read the last received message and do not clear it, so repeated calls return the
// same values until the next successful receive.
MP_FUNCTION(MessageId) {
    result.SetReal(r.multiplayer.current_message.id);
}
MP_FUNCTION(MessageValue) {
    result = r.multiplayer.current_message.value;
}
MP_FUNCTION(MessagePlayer) {
    result.SetReal(r.multiplayer.current_message.player);
}
MP_FUNCTION(MessageName) {
    result.SetString(RString(Module(r).MessageSenderName()));
}
MP_FUNCTION(MessageCount) {
    // Unlike send and receive, the player argument here goes through Int only, so a player name
    // given as text is not looked up.
    result.SetReal(Module(r).MessageCount(Int(a[0])));
}
MP_FUNCTION(MessageClear) {
    Module(r).MessageClear(Int(a[0]));
}
MP_FUNCTION(IpAddress) {
    result.SetString(RString(LocalIpAddress()));
}

#undef MP_FUNCTION

}  // namespace

// The number is the argument count each handler may index. For example, mplay_message_send takes
// 3, and Send reads a[0] to a[2].
void RegisterMultiplayerFunctions(FunctionRegistry& r) {
    r.Register("mplay_init_ipx", &InitIpx, 0);
    r.Register("mplay_init_tcpip", &InitTcpip, 1);
    r.Register("mplay_init_modem", &InitModem, 2);
    r.Register("mplay_init_serial", &InitSerial, 5);
    r.Register("mplay_connect_status", &ConnectStatus, 0);
    r.Register("mplay_end", &End, 0);
    r.Register("mplay_session_mode", &SessionMode, 1);
    r.Register("mplay_session_create", &SessionCreate, 3);
    r.Register("mplay_session_find", &SessionFind, 0);
    r.Register("mplay_session_name", &SessionName, 1);
    r.Register("mplay_session_join", &SessionJoin, 2);
    r.Register("mplay_session_status", &SessionStatus, 0);
    r.Register("mplay_session_end", &SessionEnd, 0);
    r.Register("mplay_player_find", &PlayerFind, 0);
    r.Register("mplay_player_name", &PlayerName, 1);
    r.Register("mplay_player_id", &PlayerId, 1);
    r.Register("mplay_data_write", &DataWrite, 2);
    r.Register("mplay_data_read", &DataRead, 1);
    r.Register("mplay_data_mode", &DataMode, 1);
    r.Register("mplay_message_send", &MessageSend, 3);
    r.Register("mplay_message_send_guaranteed", &MessageSendGuaranteed, 3);
    r.Register("mplay_message_receive", &MessageReceive, 1);
    r.Register("mplay_message_id", &MessageId, 0);
    r.Register("mplay_message_value", &MessageValue, 0);
    r.Register("mplay_message_player", &MessagePlayer, 0);
    r.Register("mplay_message_name", &MessageName, 0);
    r.Register("mplay_message_count", &MessageCount, 1);
    r.Register("mplay_message_clear", &MessageClear, 1);
    r.Register("mplay_ipaddress", &IpAddress, 0);
}

}  // namespace tb
