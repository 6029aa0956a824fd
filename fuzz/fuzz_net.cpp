// libFuzzer target over the multiplayer transport's packets: session control (join, rejoin,
// welcome, refuse, added, left), data packets on both sides of a session and session replies,
// each handled as the service thread hands them over; every payload delivered is then read as
// a multiplayer message.
#include <cstdint>

#include "multiplayer/message.h"
#include "multiplayer/net_transport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tb::Guid game{7, 7, 7};
    for (const tb::NetPayload& p : tb::FeedTransportPackets(game, data, size)) {
        tb::TMess m;
        if (tb::DecodeMessage(p.bytes.data(), p.bytes.size(), m) && m.value.IsString() &&
            m.value.text.view().size() > tb::kMaxMessageText)
            __builtin_trap();
    }
    return 0;
}
