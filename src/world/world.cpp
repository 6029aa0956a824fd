/*
 * Builds the World over references to subsystems made elsewhere and looks up the current room copy
 * by index. It also implements the loop clock. Real time is read from the steady clock relative to
 * Start. A virtual time moves only when Wait is called. Wait numbers each wait for the input
 * recording, then either sleeps and polls until the deadline or simply advances the virtual time.
 */
#include "world/world.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "resources/game.h"
#include "resources/room.h"
#include "script/engine.h"
#include "world/broad_phase.h"
#include "world/input_system.h"
#include "world/instance.h"

namespace tb {

namespace {

int64_t SteadyMicroseconds() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

World::World(Game& g, ScriptEngine& e, Graphics& gr, ParticleState& p, Extensions& x,
             std::unique_ptr<SoundSystem>& s)
    : game(g), engine(e), graphics(gr), particles(p), extensions(x), sound(s) {}

World::~World() {
    // The rooms are freed along with the world, so an engine pointer into one of them is cleared
    // first.
    for (const auto& r : rooms)
        if (r && engine.room == r.get()) engine.room = nullptr;
}

CRoom* World::Room() const {
    // Null for -1, for an index past the end, or for an empty slot.
    if (room < 0 || size_t(room) >= rooms.size()) return nullptr;
    return rooms[size_t(room)].get();
}

void LoopClock::Start() {
    // The virtual clock keeps its value across starts.
    if (!virtual_time) origin = SteadyMicroseconds();
}

int64_t LoopClock::Now() const {
    return virtual_time ? virtual_now : SteadyMicroseconds() - origin;
}

void LoopClock::Wait(int64_t microseconds, const std::function<void()>& process_messages,
                     const std::function<bool()>& stop) {
    // On every return this puts wait_serial back to the enclosing wait's number. A wait nested
    // inside process_messages then has its own number only while it runs.
    struct Serial {
        int64_t& now;
        int64_t outer;
        ~Serial() { now = outer; }
    } serial{wait_serial, wait_serial};
    wait_serial = ++waits;
    if (microseconds <= 0) {
        if (poll_empty_waits && process_messages) process_messages();
        return;
    }
    if (virtual_time) {
        // Nothing runs in between, so the messages are processed once.
        if (process_messages) process_messages();
        virtual_now += microseconds;
        return;
    }
    int64_t start = Now();
    auto stopped = [&stop] { return stop && stop(); };
    // Sleep up to about 1 ms before the deadline, in slices short enough that a stop request
    // is seen at once, then poll.
    constexpr int64_t kSlice = 20000;
    // Example: 16667 us sleeps until start + 15667 in slices of at most 20 ms, then polls the last
    // millisecond. Waits under 2 ms only poll.
    if (microseconds >= 2000) {
        const int64_t until = start + microseconds - 1000;
        // The loop also leaves if a reading ever falls below the start.
        for (int64_t now = start; now < until && now >= start; now = Now()) {
            if (stopped()) return;
            std::this_thread::sleep_for(std::chrono::microseconds(std::min(until - now, kSlice)));
        }
    }
    for (;;) {
        if (stopped()) return;
        if (process_messages) process_messages();
        int64_t now = Now();
        // A reading below the start also ends the wait rather than spinning.
        if (now - start >= microseconds || now < start) break;
        std::this_thread::yield();
    }
}

}  // namespace tb
