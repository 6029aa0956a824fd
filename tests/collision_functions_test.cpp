// The collision, place and position functions through scripts: which instance a search finds
// and in which order, obj arguments, prec and notme, the caller put back exactly, points that
// destroy and change, nearest and furthest, distances.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "collision_fixtures.h"
#include "resources/object.h"
#include "runner/compile_stages.h"
#include "script_harness.h"
#include "world/instance_ops.h"
#include "world/instance_sets.h"
#include "world/world.h"

namespace tb {
namespace {

// The fixture builds three objects and places the child first, then the two walls, so every search
// over the room meets c1 before w1 and w1 before w2. The search-order cases depend on that order.
struct CollisionFunctions : test::FunctionTest {
    World& world = w.runner.world;
    int block = -1, diagonal = -1;
    int wall = -1, child = -1, mover = -1;  // child's parent is wall; walls are solid
    CInstance* c1 = nullptr;                // child at (0, 0), diagonal sprite (precise)
    CInstance* w1 = nullptr;                // wall at (0, 0), 16 x 16 block
    CInstance* w2 = nullptr;                // wall at (32, 0)

    CollisionFunctions() {
        block = test::AddBlockSprite(w.game, 16, 16);
        // The four rows put opaque pixels only at (0, 0), (1, 1), (2, 2) and (3, 3). SpriteArt's
        // precise flag defaults to true, so precise checks see only these pixels while the box
        // still covers 0..3 on both axes.
        diagonal = test::AddArtSprite(w.game, {{test::Art({"#...", ".#..", "..#.", "...#"})}});
        // Only walls are solid. The child and the mover are not, which is why place_free ignores
        // them and position_change later yields a non-solid instance.
        wall = AddObject("wall", block, true);
        child = AddObject("child", diagonal, false, wall);
        mover = AddObject("mover", block, false);
        // Place hands back references into the room. The room holds its instances through
        // pointers, so c1, w1 and w2 stay valid when later tests place more instances.
        c1 = &Place(child, 0, 0);
        w1 = &Place(wall, 0, 0);
        w2 = &Place(wall, 32, 0);
    }

    // Each object gets the given sprite and a mask index of -1, and is optionally parented.
    // Parenting the child to wall is what lets searches for wall also find the child.
    int AddObject(const std::string& name, int sprite, bool solid, int parent = -1) {
        const int o = w.AddObject(name, parent);
        w.game.objects.Get(o)->SpriteIndex = sprite;
        w.game.objects.Get(o)->MaskIndex = -1;
        w.game.objects.Get(o)->Solid = solid;
        return o;
    }
    CInstance& Place(int object, double x, double y) {
        return CreateInstance(w.room, w.game, object, x, y);
    }
    // The code is attached to the object's event and compiled at once. If compiling fails, the
    // ASSERT ends the calling test.
    void On(int object, int kind, int number, const std::string& code) {
        CAction& a =
            w.game.objects.Get(object)->GetOrCreateEvent(kind, number)->AddCodeAction(code);
        ASSERT_TRUE(CompileAction(w.engine, a)) << code;
    }
    // The expression is wrapped in a return statement and run with self as the caller. Other is
    // the caller too unless one is given. A failed run is reported, but its real part is still
    // returned, so the check that follows fails as well.
    double EvalAs(CInstance& self, const std::string& expression, CInstance* other = nullptr) {
        test::RunResult r =
            test::RunCode(w.engine, "return " + expression + ";", &self, other ? other : &self);
        EXPECT_TRUE(r.ok) << expression << "\n" << r.message;
        return r.result.real;
    }
    // An expression evaluated by the caller, with its ids written as names.
    struct Case {
        std::string expression;
        double expected;
    };
    // Results are compared with exact equality, so expected distances must be computed the same
    // way the engine computes them.
    void Check(CInstance& self, const std::vector<Case>& cases, CInstance* other = nullptr) {
        for (const Case& c : cases)
            EXPECT_EQ(EvalAs(self, c.expression, other), c.expected) << c.expression;
    }
    // The id is turned into decimal text so it can be written into script source as an instance
    // argument.
    std::string Id(const CInstance* inst) const { return std::to_string(inst->id); }
};

TEST_F(CollisionFunctions, SearchesWalkTheNamedInstancesInOrder) {
    CInstance& me = Place(mover, 300, 300);
    const double C1 = c1->id, W1 = w1->id, W2 = w2->id;
    // Worked cases: w2 spans x 32..47, so (33, 3) names w2 but not w1. The circle at (24, 8) with
    // radius 8.1 reaches both walls and returns the earlier w1, while 7.9 falls short of w2's left
    // edge at 32. Swapping the rectangle's corners finds the same instance. The vertical line x 2
    // stops at y 1, so precisely it misses the child's pixel (2, 2) and finds w1, but its box is
    // still hit.
    Check(me, {
                  // The family of wall: the child comes first, as in the room.
                  {"collision_point(1, 0, wall, false, false)", C1},
                  {"collision_point(1, 0, wall, true, false)", W1},  // (1, 0) is off the mask
                  {"collision_point(1, 1, wall, true, false)", C1},
                  {"collision_point(1, 0, child, true, false)", kNoone},
                  {"collision_point(1, 0, all, false, false)", C1},
                  {"collision_point(33, 3, " + Id(w2) + ", false, false)", W2},
                  {"collision_point(33, 3, " + Id(w1) + ", false, false)", kNoone},
                  {"collision_point(1, 0, self, false, false)", kNoone},
                  {"collision_point(1, 0, other, false, false)", kNoone},
                  {"collision_point(1, 0, -7, false, false)", kNoone},
                  {"collision_point(1, 0, 99, false, false)", kNoone},
                  {"collision_rectangle(20, -5, 40, 2, all, false, false)", W2},
                  {"collision_rectangle(40, 2, 20, -5, all, false, false)", W2},
                  {"collision_circle(24, 8, 8.1, wall, false, false)", W1},
                  {"collision_circle(24, 8, 8.1, " + Id(w2) + ", false, false)", W2},
                  {"collision_circle(24, 8, 7.9, " + Id(w2) + ", false, false)", kNoone},
                  {"collision_ellipse(-2, -2, 4, 4, all, true, false)", C1},
                  {"collision_line(-10, 1, 100, 1, all, true, false)", C1},
                  {"collision_line(2, -5, 2, 1, all, true, false)", W1},
                  {"collision_line(2, -5, 2, 1, all, false, false)", C1},
                  {"collision_line(-10, 40, 100, 40, all, false, false)", kNoone},
              });
    // notme skips the caller; destroyed instances are never found.
    Check(*c1, {{"collision_point(1, 1, all, false, true)", W1},
                {"collision_point(1, 1, all, false, false)", C1}});
    // The flag is set directly, with no destroy event run, to show that searches skip destroyed
    // instances.
    c1->destroyed = true;
    Check(me, {{"collision_point(1, 1, all, false, false)", W1},
               {"collision_rectangle(0, 0, 3, 3, child, false, false)", kNoone}});
    // Errors collects every runtime error reported while the scripts ran.
    EXPECT_TRUE(errors.empty());
}

TEST_F(CollisionFunctions, PlacesTryTheCallerAndPutItBackExactly) {
    CInstance& me = Place(mover, 100, 100);
    // The loose mover's 16 x 16 box covers 200..215 on both axes. It overlaps a trial at 195 but
    // is not solid.
    CInstance& loose = Place(mover, 200, 200);  // not solid
    // A box that is not what the position gives (as a saved game may hold) survives the trial.
    me.bbox_left = 7;
    // This copy is compared field by field after all the trials, so it must be taken after the box
    // is altered.
    const CInstance before = me;
    // Worked: a trial at 14.5 rounds to 14, giving a box of 14..29 that overlaps w1's 0..15. A
    // trial at 16 starts right after w1 and the child. At (4, 0) the box 4..19 misses the child's
    // 0..3, and at (2, 2) it covers the child's pixels (2, 2) and (3, 3).
    Check(me, {
                  {"place_free(10, 0)", 0},  // the walls are solid
                  {"place_free(100, 100)", 1},
                  {"place_free(200, 200)", 1},  // only a loose mover there
                  {"place_empty(200, 200)", 0},
                  {"place_empty(100, 100)", 1},
                  {"place_empty(16, 16)", 1},   // diagonal corner: boxes 16.. and ..15
                  {"place_empty(15.5, 0)", 1},  // halves to even: x 16
                  {"place_empty(14.5, 0)", 0},
                  {"place_meeting(5, 5, wall)", 1},
                  {"place_meeting(2, 2, child)", 1},
                  {"place_meeting(4, 0, child)", 0},
                  {"place_meeting(x, y, self)", 0},
                  {"place_meeting(195, 195, " + Id(&loose) + ")", 1},
                  {"instance_place(2, 2, wall)", double(c1->id)},
                  {"instance_place(5, 5, wall)", double(w1->id)},
                  {"instance_place(5, 5, " + Id(w1) + ")", double(w1->id)},
                  {"instance_place(200, 200, all)", double(loose.id)},
                  {"instance_place(x, y, self)", kNoone},
                  {"instance_place(210, 200, other)", kNoone},  // other is not accepted
              });
    // Here other is the loose mover rather than the caller, so place_meeting with other finds it
    // at 195.
    Check(me, {{"place_meeting(195, 195, other)", 1}}, &loose);
    // Every trial position was undone, including the box that did not match the position.
    EXPECT_EQ(me, before);
    // The diagonal child seen precisely: only its pixels count.
    CInstance& dot = Place(mover, 0, 0);
    // The dot is a single opaque pixel and is precise by default. At (2, 2) it lands on the
    // child's pixel, but at (2, 1) it lands on a transparent one.
    SetSprite(dot, w.game, test::AddArtSprite(w.game, {{test::Art({"#"})}}));
    Check(dot, {{"place_meeting(2, 2, child)", 1}, {"place_meeting(2, 1, child)", 0}});
    EXPECT_TRUE(errors.empty());
}

TEST_F(CollisionFunctions, PositionsFindDestroyAndChange) {
    CInstance& me = Place(mover, 300, 300);
    // (1, 0) lies in the child's box but off its precise pixels, so instance_position skips the
    // child and returns w1. At (1, 1) the child is found first.
    Check(me, {
                  {"position_empty(1, 0)", 0},
                  {"position_empty(20, 0)", 1},
                  {"position_meeting(1, 0, child)", 0},  // precise
                  {"position_meeting(1, 1, child)", 1},
                  {"position_meeting(305, 305, self)", 1},
                  {"position_meeting(1, 1, self)", 0},
                  {"instance_position(1, 0, wall)", double(w1->id)},
                  {"instance_position(1, 1, wall)", double(c1->id)},
                  {"instance_position(305, 305, self)", kNoone},
              });
    // The child inherits this destroy event through its parent wall, so both c1 and w1 append
    // their ids.
    On(wall, ev_destroy, 0, "global.log += 'd' + string(id) + ' ';");
    w.Run("global.log = '';");
    // Destroy events run for every instance containing the point, the child's inherited one
    // first.
    EvalAs(me, "position_destroy(1, 1)");
    // (1, 1) lies on the child's pixel and inside w1, but not inside w2 at 32..47.
    EXPECT_TRUE(c1->destroyed && w1->destroyed);
    EXPECT_FALSE(w2->destroyed);
    // The log follows the room order, child first.
    EXPECT_EQ(std::string(w.Eval("global.log").result.text.view()),
              "d" + Id(c1) + " d" + Id(w1) + " ");

    // The id is saved because the change replaces w2 with a new instance that carries the same id.
    const int32_t id2 = w2->id;
    // 99 names no object, so an error is reported and w2 is left unchanged.
    EvalAs(me, "position_change(33, 3, 99, false)");
    EXPECT_EQ(errors, std::vector<std::string>{"Asking to change into non-existing object: 99"});
    EvalAs(me, "position_change(33, 3, mover, false)");
    EXPECT_TRUE(w2->destroyed);
    // The replacement is appended to the end of the room. Its solid flag comes from mover, not
    // from the wall it replaced.
    const CInstance& changed = *w.room.instances.back();
    EXPECT_EQ(changed.id, id2);
    EXPECT_EQ(changed.object_index, mover);
    EXPECT_FALSE(changed.solid);
}

TEST_F(CollisionFunctions, NearestAndFurthestOrigins) {
    CInstance& me = Place(mover, 0, 0);
    CInstance& a = Place(child, 10, 0);
    // a and b are both 10 from the origin. Ties keep the instance met first in the room.
    CInstance& b = Place(child, 0, -10);  // as near as a: the earlier one is kept
    CInstance& far = Place(child, 100000, 0);
    // c1 and w1 both have their origin at (0, 0), and c1 comes first in the room.
    Check(me, {
                  {"instance_nearest(0, 0, all)", double(c1->id)},  // at the point itself
                  {"instance_nearest(1, 1, child)", double(c1->id)},
                  {"instance_nearest(5, -5, " + Id(&a) + ")", kNoone},
                  {"instance_furthest(0, 0, child)", double(far.id)},
                  {"instance_furthest(0, 0, self)", kNoone},
              });
    c1->destroyed = true;
    // With c1 gone, the wall family's nearest is w1 at distance 0, ahead of the children at 10.
    Check(me, {{"instance_nearest(0, 0, child)", double(a.id)},
               {"instance_nearest(0, 0, wall)", double(w1->id)}});
    a.destroyed = true;
    Check(me, {{"instance_nearest(0, 0, child)", double(b.id)}});
    b.destroyed = true;
    // 100000 pixels away is beyond the starting distance.
    Check(me, {{"instance_nearest(0, 0, child)", kNoone},
               {"instance_furthest(0, 0, child)", double(far.id)}});
}

TEST_F(CollisionFunctions, DistancesFromTheCallersBox) {
    // Distances are measured from the caller's box, not its origin. A point inside the box gives
    // 0, and the box edge counts at 115, so (108, 115.5) is 0.5 away.
    CInstance& me = Place(mover, 100, 100);  // box 100..115
    // Worked: w2's box is 32..47 by 0..15, so the gaps from 100..115 are 100 - 47 = 53 and 100 -
    // 15 = 85. For the wall family, w2 is nearer than w1, whose gaps are 85 and 85. With no other
    // instance found, 1000000 is returned.
    Check(me, {
                  {"distance_to_point(90, 100)", 10},
                  {"distance_to_point(120, 130)", std::sqrt(5.0 * 5 + 15 * 15)},
                  {"distance_to_point(108, 115.5)", 0.5},
                  {"distance_to_point(108, 105)", 0},
                  {"distance_to_object(" + Id(w2) + ")", std::sqrt(53.0 * 53 + 85 * 85)},
                  {"distance_to_object(wall)", std::sqrt(53.0 * 53 + 85 * 85)},
                  {"distance_to_object(self)", 1000000},
                  {"distance_to_object(mover)", 1000000},  // only the caller itself
                  {"distance_to_object(other)", 1000000},  // other is the caller here
              });
    // With w1 passed as other, other resolves to w1 and gives gaps of 85 on both axes.
    Check(me, {{"distance_to_object(other)", std::sqrt(85.0 * 85 + 85 * 85)}}, w1);
    CInstance& touching = Place(mover, 116, 90);  // box 116..131 x 90..105: one pixel apart
    // The box 116..131 starts one past the caller's right edge at 115, and the y ranges overlap,
    // so the distance is the single horizontal gap.
    Check(me, {{"distance_to_object(" + Id(&touching) + ")", 1}});
    touching.destroyed = true;
    // The destroyed neighbour is skipped, and the caller never counts itself.
    Check(me, {{"distance_to_object(mover)", 1000000}});
}

TEST_F(CollisionFunctions, SnappedPositions) {
    CInstance& me = Place(mover, 32, 48.0005);
    // The y offset of 0.0005 still counts as on a multiple of 16. A snap of zero or below skips
    // that axis, so (0, 16) and (-5, 0) pass. 32 is no multiple of 10 or 48 of 32, so those cases
    // fail.
    Check(me, {{"place_snapped(16, 16)", 1},
               {"place_snapped(16, 32)", 0},
               {"place_snapped(0, 16)", 1},
               {"place_snapped(-5, 0)", 1},
               {"place_snapped(10, 0)", 0}});
    SetPosition(me, w.game, 32, 48.002);
    // An offset of 0.002 is too far from 48 for a 16 snap. A vertical snap of 0 ignores y.
    Check(me, {{"place_snapped(16, 16)", 0}, {"place_snapped(16, 0)", 1}});
}

}  // namespace
}  // namespace tb
