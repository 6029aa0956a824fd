// The session transport on ENet. Control and data packets share channel 0; their first byte
// names them. Discovery queries are plain datagrams on the session's own port, taken off the
// socket before ENet sees them.
#include "multiplayer/net_transport.h"

#include <enet/enet.h>
#include <netdb.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <thread>

namespace tb {

namespace {

// Packet kinds, the first byte of every packet on channel 0; the trailing notes give the fields
// that follow, with integers little-endian as Writer lays them out.
constexpr uint8_t kJoin = 'J';     // game guid, instance guid, name
constexpr uint8_t kRejoin = 'B';   // game guid, instance guid, id, name: back after a migration
constexpr uint8_t kWelcome = 'W';  // your id, migrate flag, then the other players
constexpr uint8_t kRefuse = 'R';
constexpr uint8_t kAdded = 'A';  // id, name, address
constexpr uint8_t kLeft = 'L';   // id
constexpr uint8_t kData = 'D';   // to, from, payload

// Discovery datagram prefixes: a query is this prefix plus the game guid; a reply adds game,
// instance, port and session name.
constexpr char kQuery[6] = {'T', 'B', 'M', 'P', 'Q', 1};
constexpr char kReply[6] = {'T', 'B', 'M', 'P', 'R', 1};

constexpr size_t kMaxPacket = 64 * 1024;
constexpr size_t kMaxName = 255;
constexpr auto kFindWait = std::chrono::milliseconds(400);
constexpr auto kJoinWait = std::chrono::milliseconds(3000);
// How long the players of a session whose host left have to find the new one.
constexpr auto kMigrateWait = std::chrono::milliseconds(10000);

// ENet is initialised once per process, and torn down at exit only if that succeeded.
void StartEnet() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (enet_initialize() == 0) atexit(enet_deinitialize);
    });
}

struct Writer {
    std::vector<uint8_t> bytes;
    void U8(uint8_t v) { bytes.push_back(v); }
    void U16(uint16_t v) {
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) U8(uint8_t(v >> (8 * i)));
    }
    void Raw(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    // Names longer than kMaxName are cut, so a reader can refuse any larger length outright.
    void Name(std::string_view s) {
        const size_t n = std::min(s.size(), kMaxName);
        U16(uint16_t(n));
        Raw(s.data(), n);
    }
};

// Reads what a peer sent; any read past the end leaves `ok` false.
struct Reader {
    const uint8_t* p;
    size_t left;
    bool ok = true;
    // A failed read stays failed: every later read returns zero or empty, so a caller checks ok
    // once after all its reads.
    bool Take(size_t n) {
        if (!ok || left < n) return ok = false;
        return true;
    }
    uint8_t U8() {
        if (!Take(1)) return 0;
        --left;
        return *p++;
    }
    uint16_t U16() {
        // Read into a separate variable first because the order of two U8 calls within one
        // expression is unspecified.
        const uint16_t lo = U8();
        return uint16_t(lo | U8() << 8);
    }
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(U8()) << (8 * i);
        return v;
    }
    void Raw(void* out, size_t n) {
        if (!Take(n)) return;
        std::memcpy(out, p, n);
        p += n;
        left -= n;
    }
    std::string Name() {
        const size_t n = U16();
        // Refuses a length above kMaxName as well as one that runs past the end.
        if (n > kMaxName || !Take(n)) return ok = false, std::string();
        std::string s(reinterpret_cast<const char*>(p), n);
        p += n;
        left -= n;
        return s;
    }
};

struct Member {
    uint32_t id = 0;
    std::string name;
    uint32_t address = 0;      // IPv4 as the host saw it (0: the host itself)
    ENetPeer* peer = nullptr;  // host side: the member's connection (null: not back yet)
};

}  // namespace

struct NetTransport::Impl {
    Guid game{};
    ENetAddress target{};  // where queries go
    bool broadcast = false;

    mutable std::mutex mu;  // everything below, and every call into `host`
    ENetHost* host = nullptr;
    ENetPeer* server = nullptr;  // a joined player's connection to the host
    bool hosting = false;
    bool host_lost = false;
    Guid instance{};
    std::string session_name;
    int max_players = 0;
    uint32_t own_id = 0;
    std::vector<Member> members;  // the other players
    std::deque<NetPayload> inbox;
    int welcome = 0;  // a joining player's answer: 1 welcomed, -1 refused
    // Host migration: whether the session moves to another player when its host leaves, where
    // it lives, and until when the players have to meet again at the new host.
    bool migrate = false;
    uint32_t host_id = 0;
    uint32_t session_address = 0;
    uint16_t session_port = 0;
    bool rejoining = false;
    std::chrono::steady_clock::time_point migrate_until{};

    std::thread service;
    std::atomic<bool> stop{false};
    std::mt19937 ids{std::random_device{}()};

    // Ids are 31-bit and never 0, since 0 addresses every player in a data packet. They are also
    // unique among the local player and the listed members.
    uint32_t NewId() {
        for (;;) {
            const uint32_t id = ids() & 0x7fffffff;
            if (id == 0 || id == own_id) continue;
            if (std::none_of(members.begin(), members.end(),
                             [&](const Member& m) { return m.id == id; }))
                return id;
        }
    }
    Member* FindMember(uint32_t id) {
        for (Member& m : members)
            if (m.id == id) return &m;
        return nullptr;
    }
    Member* FindPeer(ENetPeer* peer) {
        for (Member& m : members)
            if (m.peer == peer) return &m;
        return nullptr;
    }
    void Deliver(uint32_t from, const uint8_t* data, size_t n) {
        // When the inbox already holds kInboxLimit payloads, the newest is dropped.
        if (inbox.size() >= kInboxLimit) return;
        inbox.push_back(NetPayload{from, std::vector<uint8_t>(data, data + n)});
    }
    static void SendTo(ENetPeer* peer, const std::vector<uint8_t>& bytes, bool reliable) {
        ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(),
                                                reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
        // ENet takes ownership of the packet only when the send succeeds, so a refused packet is
        // freed here.
        if (packet && enet_peer_send(peer, 0, packet) != 0) enet_packet_destroy(packet);
    }
    void SendToMembers(const std::vector<uint8_t>& bytes, bool reliable, ENetPeer* except) {
        for (const Member& m : members)
            if (m.peer && m.peer != except) SendTo(m.peer, bytes, reliable);
    }
    static std::vector<uint8_t> DataPacket(uint32_t to, uint32_t from, const uint8_t* payload,
                                           size_t n) {
        Writer w;
        w.U8(kData);
        w.U32(to);
        w.U32(from);
        w.Raw(payload, n);
        return std::move(w.bytes);
    }

    // The list starts with the host itself, with address 0, and leaves out the recipient; count
    // covers the host entry too. The player takes that first entry as host_id.
    void SendWelcome(ENetPeer* peer, uint32_t id) {
        Writer w;
        w.U8(kWelcome);
        w.U32(id);
        w.U8(migrate ? 1 : 0);
        size_t count = 1;
        for (const Member& m : members) count += m.id != id;
        w.U16(uint16_t(count));
        w.U32(own_id);
        w.Name(player_name);
        w.U32(0);
        for (const Member& m : members) {
            if (m.id == id) continue;
            w.U32(m.id);
            w.Name(m.name);
            w.U32(m.address);
        }
        SendTo(peer, w.bytes, true);
    }
    // Tells the others of a new player and lists it.
    void Announce(Member m) {
        Writer added;
        added.U8(kAdded);
        added.U32(m.id);
        added.Name(m.name);
        added.U32(m.address);
        SendToMembers(added.bytes, true, nullptr);
        // The new member is listed after the broadcast, so it does not receive its own
        // announcement.
        members.push_back(std::move(m));
    }
    void RemoveMember(uint32_t id) {
        std::erase_if(members, [&](const Member& x) { return x.id == id; });
        Writer left;
        left.U8(kLeft);
        left.U32(id);
        SendToMembers(left.bytes, true, nullptr);
    }

    void HostReceive(ENetPeer* peer, const ENetPacket* packet) {
        Reader r{packet->data, packet->dataLength};
        const uint8_t type = r.U8();
        Member* member = FindPeer(peer);
        if (type == kJoin && !member) {
            Guid g, inst;
            r.Raw(g.data(), 16);
            r.Raw(inst.data(), 16);
            const std::string name = r.Name();
            // The host counts toward max_players: with a limit of 4 and 3 members listed, 3 + 1 >=
            // 4 refuses.
            const bool full = max_players > 0 && int(members.size()) + 1 >= max_players;
            if (!r.ok || g != game || inst != instance || full) {
                SendTo(peer, {kRefuse}, true);
                enet_peer_disconnect_later(peer, 0);
                return;
            }
            const uint32_t id = NewId();
            SendWelcome(peer, id);
            Announce(Member{id, name, peer->address.host, peer});
            return;
        }
        if (type == kRejoin && !member) {
            Guid g, inst;
            r.Raw(g.data(), 16);
            r.Raw(inst.data(), 16);
            const uint32_t id = r.U32();
            const std::string name = r.Name();
            Member* back = FindMember(id);
            const bool full = max_players > 0 && int(members.size()) + 1 >= max_players;
            // A rejoin is refused when its id is 0 or the host's, when that id already has a live
            // connection, or when the id is unknown and the session is full.
            if (!r.ok || g != game || inst != instance || id == 0 || id == own_id ||
                (back && back->peer) || (!back && full)) {
                SendTo(peer, {kRefuse}, true);
                enet_peer_disconnect_later(peer, 0);
                return;
            }
            SendWelcome(peer, id);
            // A player listed before the migration keeps its entry and only gets its new
            // connection; the others already know it, so nothing is announced.
            if (back) {
                back->peer = peer;
                back->address = peer->address.host;
            } else {
                Announce(Member{id, name, peer->address.host, peer});
            }
            return;
        }
        if (type != kData || !member) return;  // strangers and malformed packets are dropped
        const uint32_t to = r.U32();
        r.U32();  // the claimed sender: the connection says who it is
        if (!r.ok) return;
        const uint32_t from = member->id;
        // To 0 means everyone: the host takes its copy, then relays to all other connected
        // members. A message to one member is forwarded only to that member's connection, never
        // back to the sender.
        if (to == 0 || to == own_id) Deliver(from, r.p, r.left);
        const bool reliable = packet->flags & ENET_PACKET_FLAG_RELIABLE;
        if (to == 0) {
            SendToMembers(DataPacket(0, from, r.p, r.left), reliable, peer);
        } else if (Member* m = FindMember(to); m && m->peer && m->peer != peer) {
            SendTo(m->peer, DataPacket(to, from, r.p, r.left), reliable);
        }
    }

    void ClientReceive(const ENetPacket* packet) {
        Reader r{packet->data, packet->dataLength};
        switch (r.U8()) {
            case kWelcome: {
                const uint32_t id = r.U32();
                const bool moves = r.U8() != 0;
                const size_t count = r.U16();
                std::vector<Member> list;
                for (size_t i = 0; i < count && r.ok; ++i) {
                    Member m;
                    m.id = r.U32();
                    m.name = r.Name();
                    m.address = r.U32();
                    list.push_back(std::move(m));
                }
                // A second welcome is ignored unless it answers a rejoin; an empty list would
                // leave no host entry to read.
                if (!r.ok || list.empty() || (welcome != 0 && !rejoining)) return;
                own_id = id;
                migrate = moves;
                // The host put itself first in the list.
                host_id = list.front().id;
                members = std::move(list);
                welcome = 1;
                rejoining = false;
                return;
            }
            case kRefuse:
                // A refusal arriving after a welcome changes nothing.
                if (welcome == 0) welcome = -1;
                return;
            case kAdded: {
                Member m;
                m.id = r.U32();
                m.name = r.Name();
                m.address = r.U32();
                if (r.ok && !FindMember(m.id)) members.push_back(std::move(m));
                return;
            }
            case kLeft: {
                const uint32_t id = r.U32();
                std::erase_if(members, [&](const Member& m) { return m.id == id; });
                return;
            }
            case kData: {
                r.U32();
                const uint32_t from = r.U32();
                // Data counts only once welcomed; the sender id is the one the host wrote.
                if (r.ok && welcome == 1) Deliver(from, r.p, r.left);
                return;
            }
            default:
                return;
        }
    }

    void Handle(const ENetEvent& ev) {
        switch (ev.type) {
            case ENET_EVENT_TYPE_RECEIVE:
                if (hosting)
                    HostReceive(ev.peer, ev.packet);
                else if (ev.peer == server)
                    ClientReceive(ev.packet);
                // Every received packet is freed here, including those from peers that are not
                // handled.
                enet_packet_destroy(ev.packet);
                break;
            case ENET_EVENT_TYPE_DISCONNECT:
                if (hosting) {
                    if (Member* m = FindPeer(ev.peer)) RemoveMember(m->id);
                } else if (ev.peer == server) {
                    server = nullptr;
                    // A welcomed player in a session that moves starts a migration. A player
                    // already rejoining retries the connect while its window is open. Anything
                    // else ends the session for this player.
                    if (welcome == 1 && migrate && !rejoining) {
                        Migrate();
                    } else if (rejoining && std::chrono::steady_clock::now() < migrate_until) {
                        reconnect_at = std::chrono::steady_clock::now() + kRetry;
                    } else {
                        // Without the host nobody is reachable any more.
                        host_lost = true;
                        rejoining = false;
                        members.clear();
                        if (welcome == 0) welcome = -1;
                    }
                }
                break;
            case ENET_EVENT_TYPE_CONNECT:
                // On reaching the new host after a migration the player sends kRejoin with its old
                // id, so the host can match it to its listing.
                if (!hosting && ev.peer == server && rejoining) {
                    Writer w;
                    w.U8(kRejoin);
                    w.Raw(game.data(), 16);
                    w.Raw(instance.data(), 16);
                    w.U32(own_id);
                    w.Name(player_name);
                    SendTo(server, w.bytes, true);
                }
                break;
            default:
                break;
        }
    }

    void Pump() {
        ENetEvent ev;
        while (host && enet_host_service(host, &ev, 0) > 0) Handle(ev);
        const auto now = std::chrono::steady_clock::now();
        // A default time point means no migration window is open.
        if (hosting && migrate_until != decltype(migrate_until){} && now >= migrate_until) {
            // Players that did not come back to the new host have left.
            std::vector<uint32_t> gone;
            for (const Member& m : members)
                if (!m.peer) gone.push_back(m.id);
            for (uint32_t id : gone) RemoveMember(id);
            migrate_until = {};
        }
        // A connect to a new host that is not listening yet is tried again soon, not after
        // the transport's own long time-out.
        if (!hosting && rejoining && server && server->state != ENET_PEER_STATE_CONNECTED &&
            now >= reconnect_at + kRetry * 10) {
            // Reconnect sets reconnect_at to the attempt time plus kRetry, so a connect still
            // pending about 1.1 s after it was made is dropped. With reconnect_at now, the block
            // below retries it in this same Pump.
            enet_peer_reset(server);
            server = nullptr;
            reconnect_at = now;
        }
        if (becoming_host && now >= reconnect_at) TryHost();
        // Once the window has closed, the player gives up as if the host were lost.
        if (!hosting && rejoining && !server && now >= reconnect_at) {
            if (now < migrate_until) {
                Reconnect();
            } else {
                rejoining = false;
                host_lost = true;
                members.clear();
            }
        }
        if (host) enet_host_flush(host);
    }

    // The host left a session that moves: the remaining player with the lowest id opens it on
    // the same port and the others come back to it there.
    void Migrate() {
        // Example: host 5 leaves, this player is 9, another is 12; 9 is lowest, so this player
        // opens the session. Were it 12, it would connect to 9 instead.
        std::erase_if(members, [&](const Member& m) { return m.id == host_id; });
        uint32_t next = own_id;
        for (const Member& m : members) next = std::min(next, m.id);
        migrate_until = std::chrono::steady_clock::now() + kMigrateWait;
        if (next == own_id) {
            becoming_host = true;
            TryHost();
            return;
        }
        host_id = next;
        const Member* h = FindMember(next);
        // Uses the address the old host recorded for that player, falling back to the session's
        // own address when that is 0.
        next_host = h && h->address ? h->address : session_address;
        rejoining = true;
        reconnect_at = std::chrono::steady_clock::now() + kRetry;
    }
    // Opens the session on its port. The old host may hold the port for a moment after its
    // goodbye, so a taken port is tried again until the migration window closes.
    void TryHost() {
        const auto now = std::chrono::steady_clock::now();
        ENetAddress bind{ENET_HOST_ANY, session_port};
        // Binds the port the session already used, so players reconnecting to this player's
        // address at session_port find it.
        ENetHost* server_host = enet_host_create(&bind, 64, 1, 0, 0);
        if (!server_host) {
            if (now < migrate_until) {
                reconnect_at = now + kRetry;
                return;
            }
            becoming_host = false;
            host_lost = true;
            members.clear();
            migrate_until = {};
            return;
        }
        // The player's client host is replaced and its connections go with it. Every member is
        // marked not back until its kRejoin arrives, and Pump removes those still missing when
        // migrate_until passes.
        enet_host_destroy(host);
        host = server_host;
        host->maximumPacketSize = kMaxPacket;
        host->intercept = InterceptHook();
        becoming_host = false;
        hosting = true;
        host_id = own_id;
        for (Member& m : members) m.peer = nullptr;
    }
    void Reconnect() {
        ENetAddress address{next_host, session_port};
        server = enet_host_connect(host, &address, 1, 0);
        reconnect_at = std::chrono::steady_clock::now() + kRetry;
    }
    // Spacing of reconnect and rebind attempts.
    static constexpr auto kRetry = std::chrono::milliseconds(100);
    uint32_t next_host = 0;
    bool becoming_host = false;  // waiting for the session's port after a migration
    std::chrono::steady_clock::time_point reconnect_at{};
    static ENetInterceptCallback InterceptHook();

    void ServiceLoop();
    // Pump runs under the lock and the wait outside it, so Send and Receive on other threads are
    // held up only while events are handled. The wait ends after 5 ms or on incoming data.
    void ServiceLoopBody() {
        while (!stop.load()) {
            ENetSocket socket;
            {
                std::lock_guard lock(mu);
                Pump();
                // TryHost may replace host, so its socket is read under the lock on each round.
                socket = host->socket;
            }
            enet_uint32 wait = ENET_SOCKET_WAIT_RECEIVE;
            enet_socket_wait(socket, &wait, 5);
        }
    }
    void StartService() {
        stop = false;
        service = std::thread([this] { ServiceLoop(); });
    }

    std::string player_name;  // the local player's, for the welcome lists
};

namespace {

// Set on the service thread for its session; the intercept callback has no other way to find the
// Impl.
thread_local NetTransport::Impl* intercepting = nullptr;

// Answers session queries on the host's socket; everything else goes on to ENet.
int ENET_CALLBACK InterceptQuery(ENetHost* host, ENetEvent*) {
    NetTransport::Impl* impl = intercepting;
    // Datagrams that are too short or lack the query prefix return 0 and go on to ENet; a query
    // for another game is swallowed with 1 and not answered.
    if (!impl || host->receivedDataLength < sizeof kQuery + 16 ||
        std::memcmp(host->receivedData, kQuery, sizeof kQuery) != 0)
        return 0;
    if (std::memcmp(host->receivedData + sizeof kQuery, impl->game.data(), 16) != 0) return 1;
    Writer w;
    w.Raw(kReply, sizeof kReply);
    w.Raw(impl->game.data(), 16);
    w.Raw(impl->instance.data(), 16);
    // The port the host is bound to, so a broadcast reply still names where to connect.
    w.U16(uint16_t(host->address.port));
    w.Name(impl->session_name);
    ENetBuffer buffer{w.bytes.data(), w.bytes.size()};
    enet_socket_send(host->socket, &host->receivedAddress, &buffer, 1);
    return 1;
}

// A host's answer to a query: false unless it is one, whole, for `game`.
bool ReadSessionReply(const uint8_t* data, size_t size, const Guid& game, NetSessionInfo& info) {
    Reader r{data, size};
    char magic[sizeof kReply];
    Guid of;
    r.Raw(magic, sizeof magic);
    r.Raw(of.data(), 16);
    r.Raw(info.instance.data(), 16);
    info.port = r.U16();
    info.name = r.Name();
    // Prefix and game are compared only after all reads, so a short reply fails through ok.
    return r.ok && std::memcmp(magic, kReply, sizeof kReply) == 0 && of == game;
}

}  // namespace

// Runs a byte stream through a host and a player built in memory, without sockets. Each record is
// a route byte and a 16-bit length. Bit 7 marks it reliable and bits 0-1 pick one of four peer
// records as sender. Bits 2-4 choose host receive, player receive, a disconnect, a session reply
// or, for any other value, draining and checking. Payloads that reach either inbox are returned.
std::vector<NetPayload> FeedTransportPackets(const Guid& game, const uint8_t* data, size_t size) {
    StartEnet();
    std::vector<NetPayload> delivered;
    // Real peer records of an unbound host, never connected: what is sent to them is dropped.
    static ENetHost* const peers = enet_host_create(nullptr, 4, 1, 0, 0);
    if (!peers) return delivered;
    auto drain = [&](std::deque<NetPayload>& inbox) {
        for (NetPayload& p : inbox) delivered.push_back(std::move(p));
        inbox.clear();
    };
    NetTransport::Impl host, player;
    host.game = player.game = game;
    host.instance = player.instance = Guid{1, 2, 3};
    host.hosting = true;
    host.max_players = 4;
    host.own_id = host.NewId();
    host.host_id = host.own_id;
    host.player_name = "host";
    player.server = &peers->peers[3];
    player.player_name = "player";
    Reader r{data, size};
    while (r.ok && r.left > 0) {
        const uint8_t route = r.U8();
        // A length past the end is cut to what is left.
        const size_t n = std::min<size_t>(r.U16(), r.left);
        if (!r.ok) break;
        ENetPacket packet{};
        packet.data = const_cast<uint8_t*>(r.p);
        packet.dataLength = n;
        packet.flags = route & 0x80 ? ENET_PACKET_FLAG_RELIABLE : 0;
        ENetPeer* from = &peers->peers[route & 3];
        switch (route >> 2 & 7) {
            case 0:
                host.HostReceive(from, &packet);
                break;
            case 1:
                player.ClientReceive(&packet);
                break;
            case 2: {  // a peer's connection ends
                if (Member* m = host.FindPeer(from)) host.RemoveMember(m->id);
                break;
            }
            case 3: {
                NetSessionInfo info;
                ReadSessionReply(r.p, n, game, info);
                break;
            }
            default: {
                // The games drain what arrived. The host's players keep distinct ids, none
                // its own.
                drain(host.inbox);
                drain(player.inbox);
                // Every member id must be nonzero, differ from the host's and be unique; otherwise
                // the process is stopped.
                for (size_t i = 0; i < host.members.size(); ++i) {
                    const uint32_t id = host.members[i].id;
                    if (id == host.own_id || id == 0) __builtin_trap();
                    for (size_t j = i + 1; j < host.members.size(); ++j)
                        if (host.members[j].id == id) __builtin_trap();
                }
                break;
            }
        }
        r.p += n;
        r.left -= n;
    }
    drain(host.inbox);
    drain(player.inbox);
    return delivered;
}

// The intercept callback finds the session through the service thread's pointer.
void NetTransport::Impl::ServiceLoop() {
    // Set on the service thread itself because the pointer is thread_local.
    intercepting = this;
    ServiceLoopBody();
}

ENetInterceptCallback NetTransport::Impl::InterceptHook() {
    return InterceptQuery;
}

NetTransport::NetTransport(const Guid& game) : impl_(std::make_unique<Impl>()) {
    StartEnet();
    impl_->game = game;
}

NetTransport::~NetTransport() {
    Close();
}

bool NetTransport::SetAddress(std::string_view address, uint16_t port) {
    ENetAddress a{};
    a.port = port;
    // An empty address means queries are broadcast to the port and Create listens on every
    // interface.
    if (address.empty()) {
        a.host = ENET_HOST_BROADCAST;
        impl_->broadcast = true;
    } else {
        if (enet_address_set_host(&a, std::string(address).c_str()) != 0) return false;
        impl_->broadcast = false;
    }
    impl_->target = a;
    return true;
}

std::vector<NetSessionInfo> NetTransport::FindSessions() {
    std::vector<NetSessionInfo> found;
    ENetSocket socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (socket == ENET_SOCKET_NULL) return found;
    if (impl_->broadcast) enet_socket_set_option(socket, ENET_SOCKOPT_BROADCAST, 1);
    Writer query;
    query.Raw(kQuery, sizeof kQuery);
    query.Raw(impl_->game.data(), 16);
    ENetBuffer out{query.bytes.data(), query.bytes.size()};
    using Clock = std::chrono::steady_clock;
    // The search lasts kFindWait, 400 ms; after a unicast reply it ends at most kFindWait / 8, 50
    // ms, later.
    auto deadline = Clock::now() + kFindWait;
    // If nothing has answered a third of the way in (about 133 ms), the query is sent once more;
    // resend then moves to the deadline so it does not repeat.
    auto resend = Clock::now() + kFindWait / 3;
    enet_socket_send(socket, &impl_->target, &out, 1);
    uint8_t data[1024];
    while (Clock::now() < deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        enet_uint32 wait = ENET_SOCKET_WAIT_RECEIVE;
        if (enet_socket_wait(socket, &wait, enet_uint32(std::max<int64_t>(1, left.count()))) != 0 ||
            !(wait & ENET_SOCKET_WAIT_RECEIVE)) {
            if (found.empty() && Clock::now() >= resend) {
                enet_socket_send(socket, &impl_->target, &out, 1);
                resend = deadline;
            }
            continue;
        }
        ENetAddress from{};
        ENetBuffer in{data, sizeof data};
        const int n = enet_socket_receive(socket, &from, &in, 1);
        if (n <= 0) continue;
        NetSessionInfo info;
        if (!ReadSessionReply(data, size_t(n), impl_->game, info)) continue;
        // The host's address is where the reply came from; the reply itself carries only the port.
        info.host = from.host;
        // Sessions are kept once per instance, so repeated answers to the resent query add
        // nothing.
        const bool seen = std::any_of(found.begin(), found.end(), [&](const NetSessionInfo& s) {
            return s.instance == info.instance;
        });
        if (!seen) found.push_back(std::move(info));
        // One host answers for one session; a broadcast waits for every host.
        if (!impl_->broadcast) deadline = std::min(deadline, Clock::now() + kFindWait / 8);
    }
    enet_socket_destroy(socket);
    return found;
}

bool NetTransport::Create(std::string_view name, int max_players, bool migrate_host,
                          std::string_view player, uint32_t& own_id) {
    Close();
    ENetAddress bind{};
    // With a specific address the host first tries to bind to it, so the session listens where
    // queries were aimed.
    bind.host = impl_->broadcast ? ENET_HOST_ANY : impl_->target.host;
    bind.port = impl_->target.port;
    ENetHost* host = enet_host_create(&bind, 64, 1, 0, 0);
    if (!host && !impl_->broadcast) {  // a remote address: listen on every interface instead
        bind.host = ENET_HOST_ANY;
        host = enet_host_create(&bind, 64, 1, 0, 0);
    }
    if (!host) return false;
    host->maximumPacketSize = kMaxPacket;
    host->intercept = Impl::InterceptHook();
    std::random_device rd;
    Impl& s = *impl_;
    // A fresh random instance guid tells this session from others of the same game; joins and
    // query replies must carry it.
    for (auto& b : s.instance) b = uint8_t(rd());
    s.host = host;
    s.hosting = true;
    s.host_lost = false;
    s.session_name = std::string(name);
    s.max_players = max_players;
    s.members.clear();
    // Cleared first so NewId does not skip an id left from an earlier session.
    s.own_id = 0;
    s.own_id = s.NewId();
    s.player_name = std::string(player.substr(0, kMaxName));
    s.migrate = migrate_host;
    s.host_id = s.own_id;
    s.session_port = bind.port;
    s.migrate_until = {};
    own_id = s.own_id;
    // The service thread starts only after all session state is set.
    s.StartService();
    return true;
}

bool NetTransport::Join(const NetSessionInfo& session, std::string_view player, uint32_t& own_id) {
    Close();
    Impl& s = *impl_;
    ENetHost* host = enet_host_create(nullptr, 1, 1, 0, 0);
    if (!host) return false;
    host->maximumPacketSize = kMaxPacket;
    ENetAddress address{session.host, session.port};
    ENetPeer* server = enet_host_connect(host, &address, 1, 0);
    if (!server) {
        enet_host_destroy(host);
        return false;
    }
    s.host = host;
    s.server = server;
    s.hosting = false;
    s.host_lost = false;
    s.welcome = 0;
    s.members.clear();
    s.player_name = std::string(player.substr(0, kMaxName));
    // Connect and wait for the host's answer on this thread; the service thread starts after.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + kJoinWait;
    bool asked = false;
    // Runs until a welcome or refusal arrives or kJoinWait (3 s) passes. The join is sent once, on
    // the connect event; every other event goes through Handle, which records the answer in
    // welcome.
    while (s.welcome == 0 && Clock::now() < deadline) {
        ENetEvent ev;
        if (enet_host_service(host, &ev, 10) <= 0) continue;
        if (ev.type == ENET_EVENT_TYPE_CONNECT && ev.peer == server && !asked) {
            Writer join;
            join.U8(kJoin);
            join.Raw(s.game.data(), 16);
            join.Raw(session.instance.data(), 16);
            join.Name(player);
            Impl::SendTo(server, join.bytes, true);
            enet_host_flush(host);
            asked = true;
        } else {
            s.Handle(ev);
        }
    }
    if (s.welcome != 1) {
        // A failed join resets the connection and drops the client host, leaving the transport
        // closed.
        if (s.server) enet_peer_reset(s.server);
        enet_host_destroy(host);
        s.host = nullptr;
        s.server = nullptr;
        s.members.clear();
        return false;
    }
    s.session_name = session.name;
    s.instance = session.instance;
    s.session_address = session.host;
    s.session_port = session.port;
    s.rejoining = false;
    s.migrate_until = {};
    own_id = s.own_id;
    s.StartService();
    return true;
}

void NetTransport::Close() {
    Impl& s = *impl_;
    // The service thread is stopped before any state is touched, since Close takes no lock.
    if (s.service.joinable()) {
        s.stop = true;
        s.service.join();
    }
    if (!s.host) return;
    // Say goodbye so the others learn at once, not after a time-out.
    if (s.hosting) {
        for (Member& m : s.members)
            if (m.peer) enet_peer_disconnect(m.peer, 0);
    } else if (s.server) {
        enet_peer_disconnect(s.server, 0);
    }
    // The flush sends the disconnects before the host is destroyed.
    enet_host_flush(s.host);
    enet_host_destroy(s.host);
    s.host = nullptr;
    s.server = nullptr;
    s.hosting = false;
    s.members.clear();
    s.inbox.clear();
    s.welcome = 0;
    s.rejoining = false;
    s.becoming_host = false;
    s.migrate_until = {};
}

bool NetTransport::InSession() const {
    std::lock_guard lock(impl_->mu);
    return impl_->host != nullptr;
}

std::vector<NetPlayer> NetTransport::RemotePlayers() const {
    std::lock_guard lock(impl_->mu);
    std::vector<NetPlayer> list;
    for (const Member& m : impl_->members) list.push_back(NetPlayer{m.id, m.name});
    return list;
}

bool NetTransport::Send(uint32_t to, const std::vector<uint8_t>& payload, bool guaranteed) {
    Impl& s = *impl_;
    std::lock_guard lock(s.mu);
    if (!s.host) return false;
    // A message to oneself goes straight to the inbox.
    if (to == s.own_id) {
        s.Deliver(s.own_id, payload.data(), payload.size());
        return true;
    }
    // An unknown recipient fails; 0 addresses everyone.
    if (to != 0 && !s.FindMember(to)) return false;
    const auto packet = Impl::DataPacket(to, s.own_id, payload.data(), payload.size());
    if (s.hosting) {
        if (to == 0) {
            s.SendToMembers(packet, guaranteed, nullptr);
        } else {
            ENetPeer* peer = s.FindMember(to)->peer;
            if (!peer) return false;  // not back after a migration yet
            Impl::SendTo(peer, packet, guaranteed);
        }
    } else {
        // While rejoining, data would reach the new host before the rejoin and be dropped.
        if (!s.server || s.rejoining) return false;
        Impl::SendTo(s.server, packet, guaranteed);
    }
    // Flushes now instead of waiting for the service thread's next Pump.
    enet_host_flush(s.host);
    return true;
}

bool NetTransport::Receive(NetPayload& out) {
    std::lock_guard lock(impl_->mu);
    if (impl_->inbox.empty()) return false;
    out = std::move(impl_->inbox.front());
    impl_->inbox.pop_front();
    return true;
}

// Gives the first IPv4 address the machine's own name resolves to, as dotted text, or empty when
// the name or the lookup fails.
std::string LocalIpAddress() {
    char name[256];
    if (gethostname(name, sizeof name) != 0) return "";
    // gethostname may leave a name that fills the buffer unterminated.
    name[sizeof name - 1] = 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* list = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &list) != 0 || !list) return "";
    const auto* in = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
    // sin_addr is in network order, so its bytes already come in written order.
    const auto* b = reinterpret_cast<const uint8_t*>(&in->sin_addr);
    std::string text = std::to_string(b[0]) + "." + std::to_string(b[1]) + "." +
                       std::to_string(b[2]) + "." + std::to_string(b[3]);
    freeaddrinfo(list);
    return text;
}

}  // namespace tb
