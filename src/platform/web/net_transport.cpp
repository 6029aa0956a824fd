// Sessions in the browser: a page cannot open the datagram sockets the desktop's sessions use,
// so there is no TCP/IP connection to initialise and no session to find, create or join.
#include "multiplayer/net_transport.h"

namespace tb {

struct NetTransport::Impl {};

NetTransport::NetTransport(const Guid&) {}
NetTransport::~NetTransport() = default;

bool NetTransport::SetAddress(std::string_view, uint16_t) {
    return false;
}

std::vector<NetSessionInfo> NetTransport::FindSessions() {
    return {};
}

bool NetTransport::Create(std::string_view, int, bool, std::string_view, uint32_t&) {
    return false;
}

bool NetTransport::Join(const NetSessionInfo&, std::string_view, uint32_t&) {
    return false;
}

void NetTransport::Close() {}

bool NetTransport::InSession() const {
    return false;
}

std::vector<NetPlayer> NetTransport::RemotePlayers() const {
    return {};
}

bool NetTransport::Send(uint32_t, const std::vector<uint8_t>&, bool) {
    return false;
}

bool NetTransport::Receive(NetPayload&) {
    return false;
}

// A page has no address of its own on a network.
std::string LocalIpAddress() {
    return "";
}

}  // namespace tb
