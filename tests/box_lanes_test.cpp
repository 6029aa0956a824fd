// The rooms' compact box arrays: every instance in an object's table has an entry equal to its
// box and destroyed flag whatever changed them, inactive instances have none, and a lane lists
// the entries that changed (or owns up to having lost count).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "collision_fixtures.h"
#include "resources/object.h"
#include "resources/room.h"
#include "runner/compile_stages.h"
#include "runner/runner.h"
#include "script_harness.h"
#include "world/box_lane.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/world.h"

namespace tb {
namespace {

std::vector<uint32_t> Taken(BoxLane& lane, bool& complete) {
    std::vector<uint32_t> slots;
    complete = lane.TakeChanges([&](uint32_t slot) { slots.push_back(slot); });
    return slots;
}

TEST(BoxLanes, ListEachChangedEntryOnceAndOwnUpToLosingCount) {
    BoxLane lane;
    for (int i = 0; i < 100; ++i) lane.Append({i, 0, i + 7, 7, 1, 0});
    bool complete = false;
    EXPECT_TRUE(Taken(lane, complete).empty());
    EXPECT_TRUE(complete);

    lane.Write(3, {3, 0, 10, 7, 1, 0});  // the same box: no change
    lane.Write(5, {6, 0, 13, 7, 1, 0});
    lane.Write(5, {7, 0, 14, 7, 1, 0});  // again: listed once
    lane.Write(9, {9, 0, 16, 7, 0, 0});  // destroyed
    EXPECT_FALSE(lane.Unchanged());
    EXPECT_EQ(Taken(lane, complete), (std::vector<uint32_t>{5, 9}));
    EXPECT_TRUE(complete);
    EXPECT_EQ(lane.Entries()[5].left, 7);
    EXPECT_EQ(lane.Entries()[9].live, 0);
    EXPECT_TRUE(lane.Unchanged());
    // Counted afresh: a slot taken before is listed again when it changes again.
    lane.Write(5, {8, 0, 15, 7, 1, 0});
    EXPECT_EQ(Taken(lane, complete), (std::vector<uint32_t>{5}));

    // Every entry changed: more than the lane lists.
    for (uint32_t k = 0; k < 100; ++k) lane.Write(k, {-1, -1, int32_t(k), 0, 1, 0});
    EXPECT_FALSE(lane.Unchanged());
    Taken(lane, complete);
    EXPECT_FALSE(complete);
    for (const BoxEntry& e : lane.Entries()) EXPECT_EQ(e.left, -1);
    // And afresh after that too.
    lane.Write(1, {0, 0, 0, 0, 1, 0});
    EXPECT_EQ(Taken(lane, complete), (std::vector<uint32_t>{1}));
    EXPECT_TRUE(complete);

    // Filled again: a new serial, nothing listed.
    const uint64_t serial = lane.Serial();
    lane.Write(2, {5, 5, 5, 5, 1, 0});
    lane.Clear();
    EXPECT_NE(lane.Serial(), serial);
    EXPECT_EQ(lane.Size(), 0u);
    EXPECT_TRUE(lane.Unchanged());
}

// "" when every table's lane mirrors the table entry by entry and only the instances in the
// tables are linked; otherwise the first difference.
std::string Mismatch(const CRoom& room) {
    for (size_t o = 0; o < room.object_instances.size(); ++o) {
        const std::span<CInstance* const> table = room.InstancesOfObject(int32_t(o));
        const BoxLane* lane = room.BoxesOfObject(int32_t(o));
        const std::string where = "object " + std::to_string(o);
        if ((lane ? lane->Size() : 0) != table.size()) return where + ": sizes differ";
        for (size_t k = 0; k < table.size(); ++k) {
            const CInstance& inst = *table[k];
            const BoxEntry& e = lane->Entries()[k];
            const std::string at = where + " entry " + std::to_string(k);
            if (inst.box_link.lane != lane || inst.box_link.slot != k) return at + ": not linked";
            if (e.left != inst.bbox_left || e.top != inst.bbox_top || e.right != inst.bbox_right ||
                e.bottom != inst.bbox_bottom)
                return at + ": box differs";
            if (e.live != !inst.destroyed) return at + ": destroyed differs";
        }
    }
    for (const auto& inst : room.instances)
        if (inst->object_index < 0 && inst->box_link.lane) return "a tableless instance is linked";
    for (const auto& inst : room.inactive_instances)
        if (inst->box_link.lane) return "an inactive instance is linked";
    return "";
}

struct LaneWorld {
    Runner runner;
    Game& game = runner.game;
    ScriptEngine& engine = runner.engine;
    World& world = runner.world;

    LaneWorld() {
        game.last_instance_id = 100000;
        test::AddBlockSprite(game, 8, 8);                                               // spr0
        test::AddArtSprite(game, {{test::Art({"..##..", ".####.", "######"})}, 3, 1});  // spr1
        test::AddBlockSprite(game, 20, 4);                                              // spr2
        for (int o = 0; o < 3; ++o) {
            auto obj = std::make_unique<CObject>();
            obj->SpriteIndex = o == 2 ? 1 : 0;
            obj->MaskIndex = -1;
            obj->Solid = o == 1;
            game.objects.Add(std::move(obj), "o" + std::to_string(o));
        }
        // Something to collide, so that the steps run the pass.
        game.objects.Get(0)->GetOrCreateEvent(ev_collision, 1)->AddCodeAction("image_alpha = 1;");
        auto room = std::make_unique<CRoom>();
        room->Width = 200;
        room->Height = 150;
        for (int i = 0; i < 12; ++i) {
            auto inst = std::make_unique<CInstance>();
            inst->id = ++game.last_instance_id;
            inst->object_index = i % 3;
            inst->x = inst->xstart = 15 * i;
            inst->y = inst->ystart = 10 * (i % 4);
            room->instances.push_back(std::move(inst));
        }
        game.rooms.Add(std::move(room), "room0");
        game.room_order = {0};
        world.clock.virtual_time = true;
    }
};

TEST(BoxLanes, MirrorTheBoxesThroughEveryChange) {
    LaneWorld w;
    ASSERT_TRUE(CompileAllObjects(w.engine, w.game));
    ASSERT_TRUE(StartGame(w.world));
    CRoom& room = *w.world.Room();
    EXPECT_EQ(Mismatch(room), "");
    // Each runs for the first instance of o0 (then of o2 where o0 has none left); the tables
    // are not rebuilt in between, so an entry left behind shows.
    const char* changes[] = {
        "x += 5; y -= 3;",
        "sprite_index = spr2;",
        "mask_index = spr1;",
        "mask_index = -1; image_xscale = 3;",
        "image_yscale = -2;",
        "image_angle = 45;",
        "image_index = 1; image_angle = 0; image_xscale = 1; image_yscale = 1;",
        "sprite_index = -1;",
        "sprite_index = spr0;",
        "place_free(x + 60, y + 7);",
        "place_meeting(x - 9, y, all);",
        "move_contact_solid(0, 30);",
        "image_xscale = 2; instance_copy(false);",
        "instance_create(x + 3, y + 3, o1);",
        "image_yscale = 3; instance_change(o2, false);",
        "instance_deactivate_object(o1);",
        "instance_activate_all();",
        "instance_destroy();",
        "with (o1) x += 1;",
        "position_destroy(x, y);",
    };
    for (const char* code : changes) {
        CInstance* self = nullptr;
        for (int o : {0, 2})
            for (CInstance* inst : room.InstancesOfObject(o))
                if (!self && !inst->destroyed) self = inst;
        ASSERT_NE(self, nullptr);
        ASSERT_TRUE(test::RunCode(w.engine, code, self).ok) << code;
        EXPECT_EQ(Mismatch(room), "") << code;
    }
    // Steps: motion, the pass, removal of the destroyed and the rebuilt tables.
    ASSERT_TRUE(test::RunCode(w.engine, "with (all) { hspeed = 2; vspeed = -1; }").ok);
    for (int s = 0; s < 3; ++s) {
        Step(w.world);
        EXPECT_EQ(Mismatch(*w.world.Room()), "") << "step " << s;
    }
    EndGame(w.world);
}

// A copy of a room (entering it, a saved game) links the copy's instances to the copy's
// lanes; the instances of the room copied from stay with theirs.
TEST(BoxLanes, CopiedRoomsHaveLanesOfTheirOwn) {
    LaneWorld w;
    const CRoom& resource = *w.game.rooms.Get(0);
    CRoom a;
    a.Assign(resource, w.game.objects);
    for (const auto& inst : a.instances) ComputeBoundingBox(*inst, w.game);
    EXPECT_EQ(Mismatch(a), "");
    CRoom b;
    b.Assign(a, w.game.objects);
    EXPECT_EQ(Mismatch(b), "");
    SetPosition(*b.instances[0], w.game, 77, 77);
    EXPECT_EQ(Mismatch(a), "");
    EXPECT_EQ(Mismatch(b), "");
    EXPECT_NE(a.BoxesOfObject(0)->Entries()[0].left, b.BoxesOfObject(0)->Entries()[0].left);
    // An instance copied out of a room is in no table.
    CInstance loose = *b.instances[0];
    EXPECT_EQ(loose.box_link.lane, nullptr);
    SetPosition(loose, w.game, 5, 5);
    EXPECT_EQ(Mismatch(b), "");
    const BoxLane* lane = b.BoxesOfObject(0);
    b.ClearInstances();
    EXPECT_EQ(lane->Size(), 0u);
}

}  // namespace
}  // namespace tb
