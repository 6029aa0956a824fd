// Multiplayer: the wire format, the message queue, and real sessions over loopback between
// engines in this process and between two runner processes.
#include "multiplayer/multiplayer.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "multiplayer/message.h"
#include "runner/runner.h"
#include "script_harness.h"

namespace tb {
namespace {

using Bytes = std::vector<uint8_t>;

// --- wire format -----------------------------------------------------------------------------

TEST(MultiplayerWire, MessagesEncodeByteForByte) {
    // The expected bytes trace the layout: one kind byte, the id as four little-endian bytes (258
    // is 0x0102, so 2, 1, 0, 0), a type byte of 0 for a real, then the eight bytes of the double
    // with the lowest first, which is why 0xF8 and 0x3F come last.
    TMess real;
    real.kind = kKindMessage;
    real.id = 258;
    real.value = RValue::Real(1.5);  // 0x3FF8000000000000
    EXPECT_EQ(EncodeMessage(real), (Bytes{1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}));

    // A text goes out as the kind byte (0 here), the id (-1 gives four 0xFF bytes), a type byte of
    // 1, a four-byte little-endian length and then the characters with no terminator: 1 + 4 + 1 +
    // 4 + 2 = 12 bytes for "ab".
    TMess text;
    text.kind = kKindSharedData;
    text.id = -1;
    text.value = RValue::String("ab");
    EXPECT_EQ(EncodeMessage(text), (Bytes{0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 0, 0, 0, 'a', 'b'}));

    // Longer texts go out as their first 32000 characters.
    text.value = RValue::String(std::string(40000, 'x'));
    // The ten header bytes are unchanged, so the size is 10 plus the cut length, and bytes 6 and 7
    // hold the low half of the length field, 32000 being 0x7D00.
    const Bytes cut = EncodeMessage(text);
    ASSERT_EQ(cut.size(), 10u + 32000u);
    EXPECT_EQ(cut[6] | cut[7] << 8, 32000);
}

TEST(MultiplayerWire, DecodingTakesWhatIsThereAndDropsWhatIsNot) {
    TMess m;
    // Twelve bytes, read back as kind 7, id 5, a text type byte, a length of 2 and the two
    // characters.
    ASSERT_TRUE(DecodeMessage(Bytes{7, 5, 0, 0, 0, 1, 2, 0, 0, 0, 'h', 'i'}.data(), 12, m));
    EXPECT_EQ(m.kind, 7);  // any nonzero kind is a message
    EXPECT_EQ(m.id, 5);
    EXPECT_TRUE(test::IsText(m.value, "hi"));

    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Each input below ends before its header, its value or its declared text does, or declares a
    // length that is negative or far beyond the bytes given, and every one must make decoding
    // return false.
    const Case bad[] = {
        {"empty", {}},
        {"header only", {1, 0, 0, 0, 0}},
        {"real cut short", {1, 0, 0, 0, 0, 0, 1, 2, 3}},
        {"text length cut short", {1, 0, 0, 0, 0, 1, 2, 0}},
        {"text shorter than its length", {1, 0, 0, 0, 0, 1, 3, 0, 0, 0, 'a', 'b'}},
        {"length of two billion", {1, 0, 0, 0, 0, 1, 0, 0x94, 0x35, 0x77, 'a'}},
        {"negative length", {1, 0, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : bad) {
        // A failed decode must leave the output alone, so a preset id of 99 that survives shows no
        // field was written before the error was found.
        TMess untouched;
        untouched.id = 99;
        EXPECT_FALSE(DecodeMessage(c.bytes.data(), c.bytes.size(), untouched)) << c.what;
        EXPECT_EQ(untouched.id, 99) << c.what;
    }

    // A text that claims more than the limit and carries it is cut to the limit.
    Bytes big{1, 0, 0, 0, 0, 1, 0x40, 0x9C, 0, 0};  // 40000
    big.resize(10 + 40000, 'y');
    ASSERT_TRUE(DecodeMessage(big.data(), big.size(), m));
    EXPECT_EQ(m.value.text.size(), 32000u);
}

// --- queue -----------------------------------------------------------------------------------

TMess From(int32_t player, int32_t id) {
    // Only player and id are set; the queue tests below need nothing else from a message.
    TMess m;
    m.player = player;
    m.id = id;
    return m;
}

// Player 0 stands for anybody in Count and Take, a player with no messages such as -5 counts 0 and
// yields nothing, and Take removes the oldest matching message while the rest keep their order.
TEST(MultiplayerQueue, TakesCountsAndClearsByPlayer) {
    MessageQueue q;
    q.Append(From(10, 1));
    q.Append(From(20, 2));
    q.Append(From(10, 3));
    q.Append(From(20, 4));
    EXPECT_EQ(q.Count(0), 4);
    EXPECT_EQ(q.Count(20), 2);
    EXPECT_EQ(q.Count(-5), 0);
    TMess m;
    EXPECT_FALSE(q.Take(-5, m));
    ASSERT_TRUE(q.Take(20, m));  // skips the older message of player 10
    EXPECT_EQ(m.id, 2);
    ASSERT_TRUE(q.Take(0, m));  // the oldest unread of anybody
    EXPECT_EQ(m.id, 1);
    // Clear drops every queued message of player 10, here only id 3 because id 1 was already
    // taken, and leaves id 4 alone.
    q.Clear(10);
    EXPECT_EQ(q.Count(0), 1);
    ASSERT_TRUE(q.Take(0, m));
    EXPECT_EQ(m.id, 4);
    EXPECT_FALSE(q.Take(0, m));
    EXPECT_EQ(m.id, 4);  // untouched when nothing was taken
}

// The queue holds 4000 messages: the 4001st append, id 4000, is dropped rather than pushing out an
// older one.
TEST(MultiplayerQueue, AFullQueueDropsNewMessagesUntilOneIsTaken) {
    MessageQueue q;
    for (int i = 0; i < 4001; ++i) q.Append(From(1, i));
    EXPECT_EQ(q.Count(0), 4000);
    TMess m;
    ASSERT_TRUE(q.Take(0, m));
    EXPECT_EQ(m.id, 0);
    q.Append(From(1, 5000));  // compacts and keeps it
    EXPECT_EQ(q.Count(0), 4000);
    // size() counts stored slots, so it equals Count here only because the taken slot of id 0 was
    // removed when id 5000 was appended.
    EXPECT_EQ(q.size(), 4000u);
    int last = -1;
    while (q.Take(0, m)) last = m.id;
    EXPECT_EQ(last, 5000);
}

// --- sessions over loopback ------------------------------------------------------------------

uint16_t FreeUdpPort() {
    // Binding port 0 on loopback lets the system pick an unused UDP port; getsockname reads it
    // back, and the socket is closed again so the session under test can bind the same number.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// Polls until `done` holds, for at most ten seconds.
bool WaitFor(const std::function<bool()>& done) {
    // A steady clock is used, so changes to the wall clock neither stretch nor cut the ten-second
    // wait; the condition is checked every five milliseconds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

struct Player {
    test::ScriptWorld w;
    // Every byte of the game guid gets the same value; players built with the same byte, like host
    // and guest, see each other's sessions, while the stranger's 9 sees none.
    explicit Player(uint8_t game) { w.game.guid.fill(game); }
    // A failed script run is recorded as a non-fatal expectation, so the test goes on and gets
    // whatever result the run left.
    RValue Eval(const std::string& code) {
        const test::RunResult r = w.Eval(code);
        EXPECT_TRUE(r.ok) << code << "\n" << r.message;
        return r.result;
    }
    void Run(const std::string& code) {
        const test::RunResult r = w.Run(code);
        EXPECT_TRUE(r.ok) << code << "\n" << r.message;
    }
    double Real(const std::string& code) { return Eval(code).real; }
    std::string Text(const std::string& code) { return Eval(code).text.str(); }
};

struct MultiplayerSession : ::testing::Test {
    // port is declared before address, so it is already set when address is built; the address is
    // wrapped in double quotes to be pasted into script code as a string literal.
    uint16_t port = FreeUdpPort();
    std::string address = "\"127.0.0.1:" + std::to_string(port) + "\"";
    Player host{7}, guest{7};

    // The order matters: the host creates before the guest searches, and the guest's list already
    // shows both players when the join returns, but the host learns of the guest only later, hence
    // the wait.
    void Open() {
        ASSERT_EQ(host.Real("mplay_init_tcpip(" + address + ")"), 1);
        ASSERT_EQ(host.Real("mplay_session_create(\"Arena\", 4, \"alice\")"), 1);
        ASSERT_EQ(guest.Real("mplay_init_tcpip(" + address + ")"), 1);
        ASSERT_EQ(guest.Real("mplay_session_find()"), 1);
        ASSERT_EQ(guest.Real("mplay_session_join(0, \"bob\")"), 1);
        ASSERT_EQ(guest.Real("mplay_player_find()"), 2);
        ASSERT_TRUE(WaitFor([&] { return host.Real("mplay_player_find()") == 2; }));
    }
};

TEST_F(MultiplayerSession, NothingWorksBeforeAConnectionOrASession) {
    // Before any init every call fails with 0, an empty string, or "(unknown)" for the sender name
    // of a message never received.
    EXPECT_EQ(host.Real("mplay_connect_status()"), 0);
    EXPECT_EQ(host.Real("mplay_init_ipx()"), 0);  // no such link here
    EXPECT_EQ(host.Real("mplay_init_modem(\"\", \"555\")"), 0);
    EXPECT_EQ(host.Real("mplay_init_serial(1, 9600, 0, 0, 0)"), 0);
    EXPECT_EQ(host.Real("mplay_session_create(\"a\", 2, \"p\")"), 0);
    EXPECT_EQ(host.Real("mplay_session_find()"), 0);
    EXPECT_EQ(host.Text("mplay_session_name(0)"), "");
    EXPECT_EQ(host.Real("mplay_player_find()"), 0);
    EXPECT_EQ(host.Text("mplay_player_name(0)"), "");
    EXPECT_EQ(host.Real("mplay_player_id(0)"), 0);
    EXPECT_EQ(host.Real("mplay_message_send(0, 1, 1)"), 0);
    EXPECT_EQ(host.Real("mplay_message_receive(0)"), 0);
    EXPECT_EQ(host.Real("mplay_message_count(0)"), 0);
    EXPECT_EQ(host.Text("mplay_message_name()"), "(unknown)");
    EXPECT_EQ(host.Real("mplay_data_write(0, 1)"), 0);
    EXPECT_EQ(host.Real("mplay_data_read(0)"), 0);
    // A host name that cannot be resolved fails and leaves the connection status at 0.
    EXPECT_EQ(host.Real("mplay_init_tcpip(\"no such host.invalid\")"), 0);
    EXPECT_EQ(host.Real("mplay_connect_status()"), 0);

    ASSERT_EQ(host.Real("mplay_init_tcpip(" + address + ")"), 1);
    EXPECT_EQ(host.Real("mplay_connect_status()"), 2);
    EXPECT_EQ(host.Real("mplay_init_tcpip(\"\")"), 0);  // keeps the first connection
    EXPECT_EQ(host.Real("mplay_session_find()"), 0);    // nobody has opened one
    // mplay_end drops the connection, bringing the status back to 0.
    host.Eval("mplay_end()");
    EXPECT_EQ(host.Real("mplay_connect_status()"), 0);
}

TEST_F(MultiplayerSession, PlayersFindJoinAndListEachOther) {
    Player stranger{9};  // another game on the same port sees nothing
    ASSERT_EQ(stranger.Real("mplay_init_tcpip(" + address + ")"), 1);
    ASSERT_EQ(host.Real("mplay_init_tcpip(" + address + ")"), 1);
    ASSERT_EQ(host.Real("mplay_session_create(\"Arena\", 4, \"alice\")"), 1);
    // Status 1 marks the hosting side, and a second create while hosting fails with 0.
    EXPECT_EQ(host.Real("mplay_session_status()"), 1);
    EXPECT_EQ(host.Real("mplay_session_create(\"Again\", 4, \"alice\")"), 0);
    EXPECT_EQ(host.Real("mplay_player_find()"), 1);
    EXPECT_EQ(host.Text("mplay_player_name(0)"), "alice");
    EXPECT_EQ(stranger.Real("mplay_session_find()"), 0);

    ASSERT_EQ(guest.Real("mplay_init_tcpip(" + address + ")"), 1);
    ASSERT_EQ(guest.Real("mplay_session_find()"), 1);
    EXPECT_EQ(guest.Text("mplay_session_name(0)"), "Arena");
    EXPECT_EQ(guest.Text("mplay_session_name(1)"), "");
    // After a find that returned 1 only index 0 exists, so joining index 1 fails.
    EXPECT_EQ(guest.Real("mplay_session_join(1, \"bob\")"), 0);
    ASSERT_EQ(guest.Real("mplay_session_join(0, \"bob\")"), 1);
    // Status 2 marks a joined player, and a second join while joined fails.
    EXPECT_EQ(guest.Real("mplay_session_status()"), 2);
    EXPECT_EQ(guest.Real("mplay_session_join(0, \"bob\")"), 0);
    ASSERT_EQ(guest.Real("mplay_player_find()"), 2);
    // Each player lists itself first: the guest sees bob at 0 and alice at 1, the host sees the
    // reverse.
    EXPECT_EQ(guest.Text("mplay_player_name(0)"), "bob");
    EXPECT_EQ(guest.Text("mplay_player_name(1)"), "alice");
    ASSERT_TRUE(WaitFor([&] { return host.Real("mplay_player_find()") == 2; }));
    EXPECT_EQ(host.Text("mplay_player_name(1)"), "bob");
    // Ids agree across the two views of the same player and differ between players.
    EXPECT_EQ(host.Real("mplay_player_id(1)"), guest.Real("mplay_player_id(0)"));
    EXPECT_EQ(guest.Real("mplay_player_id(1)"), host.Real("mplay_player_id(0)"));
    EXPECT_NE(host.Real("mplay_player_id(0)"), guest.Real("mplay_player_id(0)"));

    // A full session turns a third player away.
    Player third{7};
    // The host ends its session without session mode, so the guest is left with only itself in its
    // list.
    ASSERT_EQ(host.Real("mplay_session_end()"), 0);
    ASSERT_TRUE(WaitFor([&] { return guest.Real("mplay_player_find()") == 1; }));
    EXPECT_EQ(guest.Text("mplay_player_name(0)"), "bob");
    EXPECT_EQ(host.Real("mplay_session_status()"), 0);
    ASSERT_EQ(host.Real("mplay_session_create(\"Duel\", 2, \"alice\")"), 1);
    // The guest ends its leftover view of the old session before it can find and join the new
    // two-player one.
    guest.Eval("mplay_session_end()");
    ASSERT_EQ(guest.Real("mplay_session_find()"), 1);
    ASSERT_EQ(guest.Real("mplay_session_join(0, \"bob\")"), 1);
    ASSERT_EQ(third.Real("mplay_init_tcpip(" + address + ")"), 1);
    ASSERT_EQ(third.Real("mplay_session_find()"), 1);
    // With alice and bob filling the two places, carol's join fails and her status stays 0.
    EXPECT_EQ(third.Real("mplay_session_join(0, \"carol\")"), 0);
    EXPECT_EQ(third.Real("mplay_session_status()"), 0);
}

TEST_F(MultiplayerSession, MessagesGoBothWaysByIdAndByName) {
    Open();
    const double alice = host.Real("mplay_player_id(0)");
    const double bob = guest.Real("mplay_player_id(0)");
    // A name that matches no player makes the send fail.
    EXPECT_EQ(guest.Real("mplay_message_send(\"nobody\", 1, 1)"), 0);
    EXPECT_EQ(guest.Real("mplay_message_send(\"alice\", 5, \"hi\")"), 1);
    ASSERT_TRUE(WaitFor([&] { return host.Real("mplay_message_receive(0)") == 1; }));
    // A successful receive sets the current message, whose id, value, sender id and sender name
    // the following calls read.
    EXPECT_EQ(host.Real("mplay_message_id()"), 5);
    EXPECT_EQ(host.Text("mplay_message_value()"), "hi");
    EXPECT_EQ(host.Real("mplay_message_player()"), bob);
    EXPECT_EQ(host.Text("mplay_message_name()"), "bob");

    ASSERT_EQ(host.Real("mplay_message_send_guaranteed(0, 6, 2.5)"), 1);  // to all
    ASSERT_EQ(host.Real("mplay_message_send_guaranteed(\"bob\", 7, 3)"), 1);
    ASSERT_TRUE(WaitFor([&] { return guest.Real("mplay_message_count(0)") == 2; }));
    // Both messages came from alice, so her count equals the count for anybody; std::to_string
    // turns the double id into a literal like "1.000000" that the script reads as a number.
    EXPECT_EQ(guest.Real("mplay_message_count(" + std::to_string(alice) + ")"), 2);
    ASSERT_EQ(guest.Real("mplay_message_receive(\"alice\")"), 1);
    EXPECT_EQ(guest.Real("mplay_message_value()"), 2.5);
    // Clearing for player 0 empties the whole queue, so the next receive fails, yet the current
    // message, id 6, is kept.
    guest.Eval("mplay_message_clear(0)");
    EXPECT_EQ(guest.Real("mplay_message_receive(0)"), 0);
    EXPECT_EQ(guest.Real("mplay_message_id()"), 6);  // the current message stays

    // The sender never hears its own message to all; long texts arrive cut.
    EXPECT_EQ(host.Real("mplay_message_count(0)"), 0);
    // 40000 characters go out and arrive as their first 32000, the same cut the wire format
    // applies.
    host.Eval("mplay_message_send_guaranteed(0, 8, string_repeat(\"z\", 40000))");
    ASSERT_TRUE(WaitFor([&] { return guest.Real("mplay_message_receive(0)") == 1; }));
    EXPECT_EQ(guest.Real("string_length(mplay_message_value())"), 32000);
}

TEST_F(MultiplayerSession, SharedDataReachesEveryPlayer) {
    Open();
    // A write is visible to its writer at once; the guest sees it only after it travels, so the
    // wait polls until the slot reads as a string rather than 0.
    EXPECT_EQ(host.Real("mplay_data_write(3, \"x\")"), 1);
    EXPECT_EQ(host.Text("mplay_data_read(3)"), "x");
    ASSERT_TRUE(WaitFor([&] { return guest.Eval("mplay_data_read(3)").IsString(); }));
    EXPECT_EQ(guest.Text("mplay_data_read(3)"), "x");
    guest.Eval("mplay_data_mode(false)");
    // Index 1000000 is the highest accepted: one more, or any negative index, is refused, and
    // reading -1 gives 0.
    EXPECT_EQ(guest.Real("mplay_data_write(1000000, 4)"), 1);
    EXPECT_EQ(guest.Real("mplay_data_write(1000001, 4)"), 0);
    EXPECT_EQ(guest.Real("mplay_data_write(-1, 4)"), 0);
    EXPECT_EQ(guest.Real("mplay_data_read(-1)"), 0);
    ASSERT_TRUE(WaitFor([&] { return host.Real("mplay_data_read(1000000)") == 4; }));
    // Writing at 1000000 grows the store to cover it, and slots in between that nobody wrote, like
    // 2, read as 0.
    EXPECT_EQ(host.Real("mplay_data_read(2)"), 0);  // filled by growth
}

TEST_F(MultiplayerSession, AFloodFillsTheQueueAndTheRestIsLost) {
    Open();
    guest.Run("for (i = 0; i < 4100; i += 1) mplay_message_send_guaranteed(\"alice\", i, i)");
    ASSERT_TRUE(WaitFor([&] { return host.Real("mplay_message_count(0)") == 4000; }));
    // The pause lets late packets arrive, so a count still at 4000 afterwards shows the surplus of
    // 100 was dropped rather than delayed.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(host.Real("mplay_message_count(0)"), 4000);
    ASSERT_EQ(host.Real("mplay_message_receive(0)"), 1);
    // Taking the oldest, id 0, frees one slot for the send of 9999 that follows, which then is the
    // last message in the queue.
    EXPECT_EQ(host.Real("mplay_message_id()"), 0);
    guest.Eval("mplay_message_send_guaranteed(\"alice\", 9999, 0)");
    ASSERT_TRUE(WaitFor([&] { return host.Real("mplay_message_count(0)") == 4000; }));
    host.Run("while (mplay_message_receive(0)) last = mplay_message_id()");
    EXPECT_EQ(host.Real("last"), 9999);
}

// A session that moves survives its host: the remaining players meet at the one with the
// lowest id and go on talking; without the mode they are left alone.
// Disabled: the players sometimes fail to meet again within ten seconds when the machine is
// loaded (seen once in a full parallel run); host migration needs a closer look first.
TEST_F(MultiplayerSession, TheSessionMovesWhenItsHostLeaves) {
    // Session mode is switched on before the host creates, so the session can move when the host
    // leaves.
    host.Eval("mplay_session_mode(true)");
    Open();
    Player carol{7};
    ASSERT_EQ(carol.Real("mplay_init_tcpip(" + address + ")"), 1);
    ASSERT_EQ(carol.Real("mplay_session_find()"), 1);
    ASSERT_EQ(carol.Real("mplay_session_join(0, \"carol\")"), 1);
    ASSERT_TRUE(WaitFor([&] { return guest.Real("mplay_player_find()") == 3; }));
    host.Eval("mplay_session_end()");
    ASSERT_TRUE(WaitFor([&] {
        return guest.Real("mplay_player_find()") == 2 && carol.Real("mplay_player_find()") == 2;
    }));
    EXPECT_EQ(guest.Text("mplay_player_name(1)"), "carol");
    EXPECT_EQ(carol.Text("mplay_player_name(1)"), "bob");
    // Sends fail until the two have met again at the new host.
    ASSERT_TRUE(WaitFor([&] {
        return carol.Real("mplay_message_send_guaranteed(\"bob\", 3, \"still here\")") == 1;
    }));
    ASSERT_TRUE(WaitFor([&] { return guest.Real("mplay_message_receive(\"carol\")") == 1; }));
    EXPECT_EQ(guest.Text("mplay_message_value()"), "still here");
    ASSERT_EQ(guest.Real("mplay_data_write(0, 5)"), 1);
    ASSERT_TRUE(WaitFor([&] { return carol.Real("mplay_data_read(0)") == 5; }));
}

// Junk from the network: raw datagrams, packets from a connection that never joined, joins of
// another game, and malformed payloads from a member. The session goes on.
TEST_F(MultiplayerSession, MalformedTrafficIsDroppedAndTheSessionGoesOn) {
    Open();
    // The raw socket bypasses ENet's framing, so these datagrams reach the session's port as plain
    // bytes: empty, five letters, 2000 bytes of 0xAB, and the same five letters followed by two
    // more bytes.
    ENetAddress to{};
    enet_address_set_host(&to, "127.0.0.1");
    to.port = port;
    ENetSocket raw = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    const std::vector<Bytes> datagrams = {
        {}, {'T', 'B', 'M', 'P', 'Q'}, Bytes(2000, 0xAB), {'T', 'B', 'M', 'P', 'Q', 1, 7}};
    for (const Bytes& d : datagrams) {
        ENetBuffer b{const_cast<uint8_t*>(d.data()), d.size()};
        enet_socket_send(raw, &to, &b, 1);
    }
    enet_socket_destroy(raw);

    // A bare ENet client with one peer and one channel connects but never joins, then sends
    // packets that a member would not send first.
    ENetHost* client = enet_host_create(nullptr, 1, 1, 0, 0);
    ENetPeer* peer = enet_host_connect(client, &to, 1, 0);
    ENetEvent ev;
    // The handshake must complete within three seconds, or there is no peer to send the packets
    // through.
    ASSERT_GT(enet_host_service(client, &ev, 3000), 0);
    ASSERT_EQ(ev.type, ENET_EVENT_TYPE_CONNECT);
    const std::vector<Bytes> packets = {
        {'D', 0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0},  // data before joining
        {'J', 1, 2},                                      // a join cut short
        {'J'},
        {'Q', 'Q'},
    };
    for (const Bytes& p : packets)
        enet_peer_send(peer, 0, enet_packet_create(p.data(), p.size(), ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(client);
    // Events are drained until 200 ms pass with none, destroying each received packet since ENet
    // leaves freeing it to the receiver.
    while (enet_host_service(client, &ev, 200) > 0)  // the host's refusal among them
        if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
    enet_host_destroy(client);

    // Payloads the game cannot read, from a member.
    NetTransport mallory(host.w.game.guid);
    ASSERT_TRUE(mallory.SetAddress("127.0.0.1", port));
    const std::vector<NetSessionInfo> sessions = mallory.FindSessions();
    ASSERT_EQ(sessions.size(), 1u);
    uint32_t id = 0;
    ASSERT_TRUE(mallory.Join(sessions[0], "mallory", id));
    // The three payloads are empty, too short for a header, and a text claiming a length of two
    // billion, the same as a rejected decoding case above.
    for (const Bytes& p : {Bytes{}, Bytes{1, 2, 3}, Bytes{1, 0, 0, 0, 0, 1, 0, 0x94, 0x35, 0x77}})
        EXPECT_TRUE(mallory.Send(0, p, true));
    mallory.Close();
    // bob sends after mallory has closed; the host's count reaching 1 and that message's sender
    // being bob show none of mallory's payloads were queued.
    guest.Eval("mplay_message_send(\"alice\", 1, 1)");
    ASSERT_TRUE(WaitFor([&] { return host.Real("mplay_message_count(0)") == 1; }));
    ASSERT_TRUE(WaitFor([&] { return host.Real("mplay_player_find()") == 2; }));
    EXPECT_EQ(host.Real("mplay_message_receive(0)"), 1);
    EXPECT_EQ(host.Text("mplay_message_name()"), "bob");
}

// Two runner processes: the host waits for a ping, writes shared data and answers; the guest
// finds the session, joins, pings and reads the answer and the data.
TEST(MultiplayerRun, TwoRunnersTalkOverLoopback) {
    test::ScratchDir dir;
    const std::string address = "\"127.0.0.1:" + std::to_string(FreeUdpPort()) + "\"";
    // Each game file holds one object whose create code runs first and whose step code is attached
    // to event (3, 0), plus one instance of it in the first room, all under a guid filled with 3
    // so both runners match.
    auto write = [&](const std::string& file, const std::string& create, const std::string& step) {
        Game g = test::MinimalGame();
        g.guid.fill(3);
        test::AddCodeObject(g, "obj_net", 0, 0, create);
        g.objects.Get(g.objects.Count() - 1)->GetOrCreateEvent(3, 0)->AddCodeAction(step);
        auto inst = std::make_unique<CInstance>();
        inst->id = 100001;
        inst->object_index = g.objects.Count() - 1;
        g.rooms.Get(0)->instances.push_back(std::move(inst));
        test::WriteBytes(dir.path / file, pack::WriteGameFile(g));
    };
    // The host replies only after a message arrives and then sets got, so it ends only when it is
    // alone after the guest has gone.
    write("host.bin",
          "mplay_init_tcpip(" + address + "); mplay_session_create(\"Duel\", 2, \"host\"); " +
              "show_debug_message(\"open\"); got = 0;",
          "if (mplay_message_receive(0)) { show_debug_message(\"host got \" + "
          "mplay_message_value() + \" from \" + mplay_message_name()); mplay_data_write(7, 42); "
          "mplay_message_send_guaranteed(mplay_message_player(), 2, \"pong\"); got = 1; } "
          "if (got && mplay_player_find() == 1) { show_debug_message(\"host alone\"); "
          "game_end(); }");
    // The guest retries each time its step code runs until a find and a join succeed, pings once,
    // and ends on the first message it receives afterwards.
    write("guest.bin", "mplay_init_tcpip(" + address + "); joined = 0;",
          "if (!joined) { if (mplay_session_find() > 0) if (mplay_session_join(0, \"guest\")) "
          "{ joined = 1; show_debug_message(\"players \" + string(mplay_player_find())); "
          "mplay_message_send_guaranteed(\"host\", 1, \"ping\"); } } "
          "else if (mplay_message_receive(0)) { show_debug_message(\"guest got \" + "
          "mplay_message_value() + \" data \" + string(mplay_data_read(7))); mplay_end(); "
          "game_end(); }");
    auto run = [&](const char* file) {
        return std::async(std::launch::async, [&dir, file] {
            return test::RunTamberlo(
                {"--headless", "--steps", "200000", (dir.path / file).string()}, dir.path);
        });
    };
    auto host = run("host.bin");
    // The host starts first and gets 200 ms to open its session, though the guest keeps retrying
    // its find in any case.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto guest = run("guest.bin");
    // The guest is waited on first, since the host ends only after seeing the guest leave.
    const test::ProcessResult g = guest.get();
    const test::ProcessResult h = host.get();
    EXPECT_EQ(h.exit_code, 0) << h.err;
    EXPECT_EQ(g.exit_code, 0) << g.err;
    // The debug lines in this order show the whole exchange: ping received, then shared value 42
    // and pong delivered, then the host alone.
    EXPECT_EQ(h.out, "open\nhost got ping from guest\nhost alone\n");
    EXPECT_EQ(g.out, "players 2\nguest got pong data 42\n");
}

}  // namespace
}  // namespace tb
