// Instance storage: instances live in the pool's chunks, and a pointer to one stays valid for
// as long as the instance exists, however many are made, destroyed, (de)activated or carried
// between rooms meanwhile.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "harness.h"
#include "headless_trace.h"
#include "resources/game.h"
#include "resources/object.h"
#include "resources/room.h"
#include "runner/runner.h"
#include "world/instance.h"
#include "world/instance_pool.h"
#include "world/world.h"

namespace tb {
namespace {

// Adds a fresh object and returns the last one in the list, which is the one just added. Its index
// is therefore the number of objects added before it.
CObject& AddObject(Game& g, const std::string& name) {
    g.objects.Add(std::make_unique<CObject>(), name);
    return *g.objects.Get(g.objects.Count() - 1);
}

// Attaches one code action to the object's event of that kind and number, creating the event if
// needed.
void On(CObject& obj, int kind, int number, const std::string& code) {
    obj.GetOrCreateEvent(kind, number)->AddCodeAction(code);
}

// Builds an instance by hand, setting only id, object and position, and appends it to
// room.instances directly. The id counter is incremented first, so ids follow the game's last id.
void Place(Game& g, CRoom& room, int object, double x, double y) {
    auto inst = std::make_unique<CInstance>();
    inst->id = ++g.last_instance_id;
    inst->object_index = object;
    inst->x = inst->xstart = inst->xprevious = x;
    inst->y = inst->ystart = inst->yprevious = y;
    room.instances.push_back(std::move(inst));
}

using Trace = std::vector<std::string>;

TEST(InstanceStorage, PointersStayValidWhileManyAreMadeMovedAndFreed) {
    Game g = test::MinimalGame();
    AddObject(g, "A");
    g.last_instance_id = 100000;
    // Pool statistics are global, so counts are checked against this snapshot rather than against
    // zero.
    const instance_pool::Stats before = instance_pool::GetStats();
    CRoom room;
    std::vector<CInstance*> made;
    constexpr int kCount = 5000;  // several chunks
    for (int i = 0; i < kCount; ++i) {
        // AddInstance advances the id counter, which is why instance i is expected to carry id
        // 100001 + i.
        CInstance& inst = room.AddInstance(g.objects, g.last_instance_id, 0, i, -i);
        inst.variables.Set(100000, 0, RValue::Real(i));
        made.push_back(&inst);
    }
    EXPECT_EQ(instance_pool::GetStats().live, before.live + kCount);
    auto intact = [&](int i) {
        const CInstance* inst = made[size_t(i)];
        RValue v;
        return inst->id == 100001 + i && inst->x == i && inst->y == -i &&
               inst->variables.Get(100000, 0, v, false) && v.real == i;
    };
    for (int i = 0; i < kCount; ++i) {
        ASSERT_TRUE(intact(i)) << i;
        // Every instance is expected to sit at a 64-byte-aligned address.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(made[size_t(i)]) % 64, 0u);
    }

    // Every third destroyed, every other deactivated: the survivors keep their addresses in
    // both lists, and freed slots are taken again by new instances.
    for (int i = 0; i < kCount; ++i) {
        // Multiples of 6 are both destroyed and deactivated. Removal runs first, so none of them
        // reaches the inactive list.
        if (i % 3 == 0) made[size_t(i)]->destroyed = true;
        if (i % 2 == 0) made[size_t(i)]->deactivated = true;
    }
    room.RemoveDeletedInstances(g.objects);
    room.ApplyActivation(g.objects);
    // There are 1667 multiples of 3 in 0 .. 4999, which (5000 + 2) / 3 computes.
    EXPECT_EQ(instance_pool::GetStats().live, before.live + kCount - (kCount + 2) / 3);
    size_t active = 0, inactive = 0;
    for (int i = 0; i < kCount; ++i) {
        if (i % 3 == 0) continue;
        ASSERT_TRUE(intact(i)) << i;
        // Survivors keep their relative order within each list. k counts the instances already
        // seen in that list.
        const auto& list = i % 2 == 0 ? room.inactive_instances : room.instances;
        const size_t k = i % 2 == 0 ? inactive++ : active++;
        ASSERT_EQ(list[k].get(), made[size_t(i)]) << i;
    }
    // Another 5000 instances reuse the freed slots. The check below shows that no survivor was
    // overwritten.
    for (int i = 0; i < kCount; ++i) room.AddInstance(g.objects, g.last_instance_id, 0, 0, 0);
    for (int i = 0; i < kCount; ++i) {
        if (i % 3 == 0) continue;
        ASSERT_TRUE(intact(i)) << i;
    }

    room.ClearInstances();
    const instance_pool::Stats after = instance_pool::GetStats();
    EXPECT_EQ(after.live, before.live);
    EXPECT_LE(after.chunks, before.chunks + 1);  // at most one empty chunk is kept
}

TEST(InstanceStorage, InstancesDestroyAndReplaceThemselvesDuringTheWalk) {
    Game g = test::MinimalGame();
    g.last_instance_id = 100000;
    CObject& a = AddObject(g, "A");
    // Destroyed instances stay readable until the end of the step; the new one is appended
    // and not visited by the walk that made it.
    On(a, ev_step, ev_step_normal, "instance_destroy(); instance_create(x + 1, y, A);");
    CObject& c = AddObject(g, "C");
    On(c, ev_step, ev_step_end,
       "global.s = 0; with (A) global.s += x; "
       "show_debug_message(string(instance_number(A)) + ' ' + string(global.s));");
    CRoom& room = *g.rooms.Get(0);
    // 700 instances of A at x = 0 .. 699, plus one instance of C (object 1).
    for (int i = 0; i < 700; ++i) Place(g, room, 0, i, 0);
    Place(g, room, 1, 0, 0);
    // Sum of 0 .. 699 is 244650; every step moves each of the 700 by one.
    EXPECT_EQ(test::HeadlessTrace(g, 3), (Trace{"700 245350", "700 246050", "700 246750"}));
}

TEST(InstanceStorage, DeactivatedAndCarriedInstancesKeepTheirStateAcrossRooms) {
    Game g = test::MinimalGame();
    g.last_instance_id = 100000;
    CObject& a = AddObject(g, "A");  // 0
    // The expected 9900 is twice 4950, so every placed A ran this create event.
    On(a, ev_create, 0, "w = x * 2;");
    CObject& k = AddObject(g, "K");  // 1
    // In phase 0 this remembers the first A and deactivates the A instances with x 0 .. 49 that
    // lie inside the region, then leaves for room1. On return it reactivates them and prints the
    // totals.
    On(k, ev_step, ev_step_normal,
       "if (global.phase == 0) {"
       "  global.first = instance_find(A, 0);"
       "  instance_deactivate_region(0, 0, 49.5, 10, true, true);"
       "  global.phase = 1; room_goto(room1);"
       "} else if (global.phase == 2) {"
       "  instance_activate_all(); global.s = 0; global.w = 0;"
       "  with (A) { global.s += x; global.w += w; }"
       "  show_debug_message(string(instance_number(A)) + ' ' + string(global.s) + ' '"
       "    + string(global.w) + ' ' + string(global.first.x) + ' ' + string(P.v) + ' '"
       "    + string(P.x) + ' ' + string(instance_number(P)));"
       "  global.phase = 3;"
       "}");
    CObject& p = AddObject(g, "P");  // 2
    p.Persistent = true;
    // P is persistent, so it travels to room1. There it makes 3000 B instances and destroys those
    // with even ids, and it records what remains in v. Consecutive ids leave 1500.
    On(p, ev_step, ev_step_normal,
       "if (room == room1 && global.phase == 1) {"
       "  repeat (3000) instance_create(x, y, B);"
       "  with (B) if (id mod 2 == 0) instance_destroy();"
       "  v = instance_number(B); x = 42; global.phase = 2; room_goto(room0);"
       "}");
    AddObject(g, "B");  // 3
    CRoom& first = *g.rooms.Get(0);
    // The first room is persistent, so its A and K instances, active or not, are still there on
    // return.
    first.Persistent = true;
    first.CreationCode = "global.phase = 0;";
    for (int i = 0; i < 100; ++i) Place(g, first, 0, i, 0);
    Place(g, first, 1, 500, 500);
    Place(g, first, 2, 600, 600);
    g.rooms.Add(std::make_unique<CRoom>(), "room1");
    g.room_order.push_back(1);
    // After four steps there is exactly one line. All 100 A instances are back, and only one P
    // exists, carrying the v and x it set in room1.
    EXPECT_EQ(test::HeadlessTrace(g, 4), (Trace{"100 4950 9900 0 1500 42 1"}));
}

}  // namespace
}  // namespace tb
