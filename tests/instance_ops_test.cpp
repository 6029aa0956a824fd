// The coupled fields of an instance: motion derivations, the collision box, sprite changes,
// alarms, path positions, copying state and the instance record.
#include "world/instance_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>

#include "resources/game.h"
#include "world/instance.h"

namespace tb {
namespace {

// Quiet NaN, used to show that a position or path position with no numeric value still leaves
// defined fields.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Filled positionally in the tests, so the field order matters. The box edges are inclusive pixel
// coordinates inside the sprite, measured from its top-left corner.
struct SpriteSpec {
    int32_t width, height, xorig, yorig;
    int32_t left, top, right, bottom;
    int frames = 1;
    bool precise = false;
};

// Each frame is given the sprite's own size. The returned index is what g.sprites.Add hands out,
// and the tests use it as sprite_index or mask_index.
int AddSprite(Game& g, const SpriteSpec& s) {
    auto sp = std::make_unique<CSprite>();
    sp->Width = s.width;
    sp->Height = s.height;
    sp->XOrigin = s.xorig;
    sp->YOrigin = s.yorig;
    sp->BBoxLeft = s.left;
    sp->BBoxTop = s.top;
    sp->BBoxRight = s.right;
    sp->BBoxBottom = s.bottom;
    sp->Precise = s.precise;
    for (int i = 0; i < s.frames; ++i) sp->frames.emplace_back(s.width, s.height);
    return g.sprites.Add(std::move(sp), "spr");
}

// A defaulted operator== lets EXPECT_EQ compare whole boxes at once.
struct Box {
    int32_t left, top, right, bottom;
    bool operator==(const Box&) const = default;
};
Box BoxOf(const CInstance& i) {
    return {i.bbox_left, i.bbox_top, i.bbox_right, i.bbox_bottom};
}
// Prints the horizontal range first and then the vertical one. This differs from the field order,
// so read failure messages with care.
std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << b.left << ".." << b.right << " x " << b.top << ".." << b.bottom;
}

// --- motion

struct Motion {
    // The four motion fields expected after a case. The setters keep them in step with each other.
    double hspeed, vspeed, direction, speed;
};

// Each case starts from a fresh instance at rest. y grows downward, so direction 90 means vspeed
// is negative. Direction is the angle of (hspeed, -vspeed) in degrees, wrapped into 0 .. 360. For
// example, hspeed 3 and vspeed 4 give 360 - 53.13 = 306.87 and speed 5.
TEST(InstanceMotion, DerivationsFollowTheLastSetter) {
    struct Case {
        const char* what;
        void (*apply)(CInstance&);
        Motion expected;
    } cases[] = {
        {"vspeed 3", [](CInstance& i) { SetVspeed(i, 3); }, {0, 3, 270, 3}},
        {"vspeed -3", [](CInstance& i) { SetVspeed(i, -3); }, {0, -3, 90, 3}},
        {"both back to 0",
         [](CInstance& i) {
             // Returning vspeed to 0 leaves both components at 0. The direction then comes out as
             // 0 from a zero vector.
             SetVspeed(i, 3);
             SetVspeed(i, 0);
         },
         {0, 0, 0, 0}},
        {"3, 4",
         [](CInstance& i) {
             SetHspeed(i, 3);
             SetVspeed(i, 4);
         },
         {3, 4, 360 - std::atan2(4.0, 3.0) * 180 / std::numbers::pi, 5}},
        {"direction 90 speed 5",
         [](CInstance& i) {
             // Setting the direction of an instance at rest keeps speed 0. The speed setter then
             // derives the components: cos 90 times 5 snaps to 0, and -sin 90 times 5 gives -5.
             SetDirection(i, 90);
             SetSpeed(i, 5);
         },
         {0, -5, 90, 5}},
        {"direction 180 speed 2",
         [](CInstance& i) {
             // -sin(180) times 2 is a tiny non-zero number. It snaps to 0, which is why vspeed is
             // expected as exactly 0.
             SetDirection(i, 180);
             SetSpeed(i, 2);
         },
         {-2, 0, 180, 2}},
        {"negative speed stays negative", [](CInstance& i) { SetSpeed(i, -2); }, {-2, 0, 0, -2}},
        {"equal hspeed changes nothing",
         [](CInstance& i) {
             // Setting hspeed to the value it already has is a no-op. So speed is not re-derived
             // as the magnitude 2, and direction does not turn to 180.
             SetSpeed(i, -2);
             SetHspeed(i, -2);
         },
         {-2, 0, 0, -2}},
        {"vspeed re-derives a positive speed",
         [](CInstance& i) {
             // A changed vspeed re-derives speed and direction from both components. Here that is
             // sqrt(4 + 1) = sqrt 5, and 360 - 153.43 = 206.57 degrees.
             SetSpeed(i, -2);
             SetVspeed(i, 1);
         },
         {-2, 1, 360 - std::atan2(1.0, -2.0) * 180 / std::numbers::pi, std::sqrt(5.0)}},
        {"near-integer speed snaps",
         [](CInstance& i) {
             // The speed sqrt(3.00001^2 + 1e-12) snaps to 3, while hspeed itself keeps the value
             // it was set to. The direction lands a hair below 360, and snapping and wrapping make
             // it exactly 0.
             SetHspeed(i, 3.00001);
             SetVspeed(i, 0.000001);
         },
         {3.00001, 0.000001, 0, 3}},
        {"add motion up from rest", [](CInstance& i) { AddMotion(i, 2, 90); }, {0, -2, 90, 2}},
        {"add motion against the motion",
         [](CInstance& i) {
             // Adding 3 at 180 to an hspeed of 1 sums the vectors to (-2, 0). That gives speed 2
             // and direction 180.
             SetHspeed(i, 1);
             AddMotion(i, 3, 180);
         },
         {-2, 0, 180, 2}},
    };
    // Components are compared within 1e-12, while direction and speed use DOUBLE_EQ. So the
    // derived values must be almost exact, not merely close.
    for (const Case& c : cases) {
        CInstance i;
        c.apply(i);
        EXPECT_NEAR(i.hspeed, c.expected.hspeed, 1e-12) << c.what;
        EXPECT_NEAR(i.vspeed, c.expected.vspeed, 1e-12) << c.what;
        EXPECT_DOUBLE_EQ(i.direction, c.expected.direction) << c.what;
        EXPECT_DOUBLE_EQ(i.speed, c.expected.speed) << c.what;
    }
}

// Snapping must yield exact values and positive zeros. A leftover -0 or 4.9999999 would fail
// EXPECT_EQ or signbit.
TEST(InstanceMotion, SnappedComponentsAreExact) {
    CInstance i;
    SetHspeed(i, 3);
    SetVspeed(i, 4);
    EXPECT_EQ(i.speed, 5.0);  // exact, not merely near
    SetDirection(i, 90);      // speed 5 kept
    EXPECT_EQ(i.hspeed, 0.0);
    // cos 90 times 5 is a tiny positive number before snapping. It has to end as +0, not -0.
    EXPECT_FALSE(std::signbit(i.hspeed));
    EXPECT_EQ(i.vspeed, -5.0);
    SetDirection(i, 0);  // -sin(0) * 5 is -0 before snapping
    EXPECT_EQ(i.vspeed, 0.0);
    EXPECT_FALSE(std::signbit(i.vspeed));
}

// Any value is stored in the range 0 up to but not including 360. Adding 360 to -1e-20 rounds to
// exactly 360 in double precision, so that value must still end as 0.
TEST(InstanceMotion, DirectionWrapsIntoOneTurn) {
    struct Case {
        double set, stored;
    } cases[] = {{-90, 270}, {720, 0}, {370, 10}, {-720, 0}, {359.5, 359.5}, {-1e-20, 0}};
    for (const Case& c : cases) {
        CInstance i;
        i.direction = 45;  // so that every case differs from the stored value
        SetDirection(i, c.set);
        EXPECT_EQ(i.direction, c.stored) << c.set;
        EXPECT_GE(i.direction, 0);
        EXPECT_LT(i.direction, 360);
    }
}

// Setting a value a setter already holds must skip the re-derivation. Any real change must
// re-derive it.
TEST(InstanceMotion, EqualValuesRecomputeNothing) {
    CInstance i;
    SetHspeed(i, 3);
    SetVspeed(i, 4);
    // Stale components reveal whether a setter re-derived them.
    i.hspeed = 100;
    // The direction set to its own value leaves the stale hspeed of 100 in place. So does a speed
    // of 5 on the next line.
    SetDirection(i, i.direction);
    SetSpeed(i, 5);
    EXPECT_EQ(i.hspeed, 100);
    // A speed of 6 at direction 306.87 gives hspeed cos(306.87) times 6 = 0.6 times 6 = 3.6.
    SetSpeed(i, 6);
    EXPECT_NEAR(i.hspeed, 3.6, 1e-12);
}

// --- the collision box

TEST(InstanceBox, BoxCases) {
    // The 32 x 32 square has its origin in the middle and a box over the whole sprite. At x = 100
    // that gives 100 - 16 = 84 up to 100 - 16 + 31 = 115.
    const SpriteSpec square{32, 32, 16, 16, 0, 0, 31, 31};
    const SpriteSpec wide{40, 20, 0, 0, 0, 0, 39, 19};
    // The expected edges fit x + (BBoxLeft - xorig) * scale for one edge and x + (BBoxRight + 1 -
    // xorig) * scale - 1 for the other, swapped when the scale is negative. Doubled gives 68 and
    // 131. Mirrored gives 116 and 83, swapped to 83..116. At x = 100.5 the edges 84.5 and 115.5
    // round half to even, to 84 and 116.
    struct Case {
        const char* what;
        SpriteSpec sprite;
        double x, y, xscale, yscale, angle;
        Box expected;
    } cases[] = {
        {"plain", square, 100, 100, 1, 1, 0, {84, 84, 115, 115}},
        {"mirrored swaps the edges", square, 100, 100, -1, 1, 0, {83, 84, 116, 115}},
        {"flipped swaps the edges", square, 100, 100, 1, -1, 0, {84, 83, 115, 116}},
        {"doubled", square, 100, 100, 2, 2, 0, {68, 68, 131, 131}},
        {"halves round to even", square, 100.5, 99.5, 1, 1, 0, {84, 84, 116, 114}},
        {"square turned a quarter", square, 100, 100, 1, 1, 90, {84, 85, 115, 116}},
        {"wide turned a quarter points up", wide, 100, 100, 1, 1, 90, {100, 61, 119, 100}},
        {"wide turned half", wide, 100, 100, 1, 1, 180, {61, 81, 100, 100}},
    };
    for (const Case& c : cases) {
        Game g;
        AddSprite(g, c.sprite);
        CInstance i;
        // A mask of -1 takes the box from the drawn sprite. sprite_index is never set here, so
        // each case relies on the default sprite_index naming the one sprite just added.
        i.mask_index = -1;
        i.x = c.x;
        i.y = c.y;
        i.image_xscale = c.xscale;
        i.image_yscale = c.yscale;
        i.image_angle = c.angle;
        // The fields above are written directly, bypassing the setters. This call is the only
        // point where the box is computed.
        ComputeBoundingBox(i, g);
        EXPECT_EQ(BoxOf(i), c.expected) << c.what;
    }
}

TEST(InstanceBox, MaskSpriteChoosesTheBoxAndPrecision) {
    Game g;
    // The drawn sprite is not precise and the mask sprite is. This shows that precision follows
    // the sprite that gives the box.
    const int drawn = AddSprite(g, {32, 32, 16, 16, 0, 0, 31, 31, 1, false});
    const int mask = AddSprite(g, {8, 8, 0, 0, 0, 0, 7, 7, 1, true});
    CInstance i;
    i.x = i.y = 100;
    i.sprite_index = drawn;
    i.mask_index = -1;
    ComputeBoundingBox(i, g);
    EXPECT_EQ(BoxOf(i), (Box{84, 84, 115, 115}));
    EXPECT_FALSE(i.precise);
    // The 8 x 8 mask has its origin at its corner, so its box runs from 100 to 107 on both axes.
    // The instance takes the mask's precise flag.
    SetMask(i, g, mask);
    EXPECT_EQ(BoxOf(i), (Box{100, 100, 107, 107}));
    EXPECT_TRUE(i.precise);
    // A mask that names no sprite gives the no-sprite box even with a sprite to draw.
    SetMask(i, g, 7);
    EXPECT_EQ(BoxOf(i), (Box{kNoBox, kNoBox, kNoBox, kNoBox}));
    EXPECT_FALSE(i.precise);
    // With neither a mask nor a sprite, every edge holds kNoBox.
    SetMask(i, g, -1);
    SetSprite(i, g, -1);
    EXPECT_EQ(BoxOf(i), (Box{kNoBox, kNoBox, kNoBox, kNoBox}));
}

TEST(InstanceBox, SettersRecomputeOnlyOnChange) {
    Game g;
    AddSprite(g, {32, 32, 16, 16, 0, 0, 31, 31});
    CInstance i;
    i.mask_index = -1;
    SetPosition(i, g, 100, 100);
    ASSERT_EQ(BoxOf(i), (Box{84, 84, 115, 115}));
    // A stale box shows which calls recomputed it.
    const Box stale{1, 2, 3, 4};
    auto make_stale = [&] {
        i.bbox_left = stale.left, i.bbox_top = stale.top;
        i.bbox_right = stale.right, i.bbox_bottom = stale.bottom;
    };
    make_stale();
    // Each of these four calls passes the value already held. None recomputes the box, so the
    // stale one stays.
    SetPosition(i, g, 100, 100);
    SetXScale(i, g, 1);
    SetYScale(i, g, 1);
    SetAngle(i, g, 0);
    EXPECT_EQ(BoxOf(i), stale);
    SetPosition(i, g, 100, 110);
    EXPECT_EQ(BoxOf(i), (Box{84, 94, 115, 125}));
    make_stale();
    // With y already at 110, doubling xscale widens only the horizontal range, to 68..131.
    SetXScale(i, g, 2);
    EXPECT_EQ(BoxOf(i), (Box{68, 94, 131, 125}));
    make_stale();
    // A real angle change recomputes the box. Only the change is checked here, not the exact box.
    SetAngle(i, g, 90);
    EXPECT_NE(BoxOf(i), stale);
}

TEST(InstanceBox, PositionsWithoutAnIntegerBoxStayDefined) {
    Game g;
    AddSprite(g, {32, 32, 16, 16, 0, 0, 31, 31});
    CInstance i;
    i.mask_index = -1;
    // Edges beyond the int32 range clamp to INT32_MAX or INT32_MIN instead of overflowing.
    SetPosition(i, g, 1e300, -1e300);
    EXPECT_EQ(BoxOf(i), (Box{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN}));
    // A NaN x gives kNoBox on the horizontal axis only. The vertical axis is still computed, as 0
    // - 16 = -16.
    SetPosition(i, g, kNaN, 0);
    EXPECT_EQ(i.bbox_left, kNoBox);
    EXPECT_EQ(i.bbox_right, kNoBox);
    EXPECT_EQ(i.bbox_top, -16);
}

// --- sprite, object, creation

TEST(InstanceSprite, ChangingTheSpriteResetsAnImageOutOfRange) {
    Game g;
    // The two sprites differ only in frame count, four against two.
    const int four = AddSprite(g, {8, 8, 0, 0, 0, 0, 7, 7, 4});
    const int two = AddSprite(g, {8, 8, 0, 0, 0, 0, 7, 7, 2});
    struct Case {
        double image_index;
        int sprite;
        // An image_index at or above the new sprite's frame count resets to 0, so 2.0 resets and
        // 1.9 stays. A missing sprite (-1 or 9) counts as zero frames and also resets to 0. A
        // negative index of -1 is kept.
        double after;
    } cases[] = {
        {3.7, two, 0}, {1.9, two, 1.9}, {2.0, two, 0}, {3.7, four, 3.7},
        {0.5, -1, 0},  {-1, two, -1},   {0.5, 9, 0},
    };
    for (const Case& c : cases) {
        CInstance i;
        i.sprite_index = four;
        i.image_index = c.image_index;
        SetSprite(i, g, c.sprite);
        EXPECT_EQ(i.image_index, c.after) << c.image_index << " -> sprite " << c.sprite;
        EXPECT_EQ(i.sprite_index, c.sprite);
    }
    CInstance i;
    i.sprite_index = four;
    EXPECT_EQ(ImageNumber(i, g), 4);
    // Sprite 5 does not exist, so ImageNumber reports 0 frames.
    i.sprite_index = 5;
    EXPECT_EQ(ImageNumber(i, g), 0);
}

struct InstanceWorld : ::testing::Test {
    Game g;
    CRoom room;
    int sprite = 0;
    int object = 0;

    void SetUp() override {
        // Ids are handed out by incrementing this counter, so the first created instance gets
        // 100001.
        g.last_instance_id = 100000;
        AddSprite(g, {1, 1, 0, 0, 0, 0, 0, 0, 1});  // sprite 0: what an object-less instance gets
        // Sprite 1 is precise and has three frames, which the object below draws with.
        sprite = AddSprite(g, {32, 32, 16, 16, 0, 0, 31, 31, 3, true});
        auto o = std::make_unique<CObject>();
        // Each object field differs from an instance's default, so the test can see every one
        // being copied.
        o->SpriteIndex = sprite;
        o->MaskIndex = -1;
        o->Depth = -7;
        o->Solid = true;
        o->Visible = false;
        o->Persistent = true;
        object = g.objects.Add(std::move(o), "obj");
    }
};

TEST_F(InstanceWorld, CreatedInstanceTakesTheObjectsFields) {
    // The id is the incremented game counter. The sprite, mask, depth and flags come from the
    // object, and precise from its sprite. With MaskIndex -1 the box comes from the sprite:
    // 84..115 at (100, 100).
    CInstance& a = CreateInstance(room, g, object, 100, 100);
    EXPECT_EQ(a.id, 100001);
    EXPECT_EQ(g.last_instance_id, 100001);
    EXPECT_EQ(a.object, g.objects.Get(object));
    EXPECT_EQ(a.sprite_index, sprite);
    EXPECT_EQ(a.mask_index, -1);
    EXPECT_EQ(a.depth, -7);
    EXPECT_TRUE(a.solid);
    EXPECT_FALSE(a.visible);
    EXPECT_TRUE(a.persistent);
    EXPECT_TRUE(a.precise);
    EXPECT_EQ(BoxOf(a), (Box{84, 84, 115, 115}));
    // The creation point also becomes the start and previous position.
    for (double v : {a.x, a.y, a.xstart, a.ystart, a.xprevious, a.yprevious}) EXPECT_EQ(v, 100);
    CInstance& b = CreateInstance(room, g, object, 0, 0);
    EXPECT_EQ(b.id, 100002);
    // The room lists instances per object in the order they were created.
    ASSERT_EQ(room.InstancesOfObject(object).size(), 2u);
    EXPECT_EQ(room.InstancesOfObject(object)[1], &b);
    EXPECT_EQ(room.InstanceCount(), 2);
}

TEST_F(InstanceWorld, InitWithoutAnObjectLeavesObjectFieldsAtZero) {
    CInstance i;
    // Leftover state from before the call: InitInstance must empty the variables and reset the
    // alarms to -1.
    i.variables.Set(100000, 0, RValue::Real(1));
    i.alarm[3] = 9;
    // Object 42 does not exist, so the index is stored but the pointer is null. The fields an
    // object would supply stay at zero.
    InitInstance(i, g, 100500, 42, 10, 20);
    EXPECT_EQ(i.id, 100500);
    EXPECT_EQ(i.object_index, 42);
    EXPECT_EQ(i.object, nullptr);
    EXPECT_EQ(i.sprite_index, 0);
    EXPECT_EQ(i.mask_index, 0);
    EXPECT_EQ(i.depth, 0);
    EXPECT_FALSE(i.solid || i.visible || i.persistent);
    EXPECT_EQ(i.variables.Count(), 0);
    EXPECT_EQ(i.alarm[3], -1);
    // Mask 0 names sprite 0, a single pixel at its origin.
    EXPECT_EQ(BoxOf(i), (Box{10, 20, 10, 20}));
    // The same instance can be initialised again. With a real object it gets sprite 1, and the box
    // is centred on (50, 60): 34..65 by 44..75.
    InitInstance(i, g, 100501, object, 50, 60);
    EXPECT_EQ(i.sprite_index, sprite);
    EXPECT_EQ(BoxOf(i), (Box{34, 44, 65, 75}));
}

TEST_F(InstanceWorld, SetObjectReplacesSpriteMaskDepthAndFlags) {
    CInstance i;
    // Object 99 does not exist. SetObject below is what gives the instance its object.
    InitInstance(i, g, 100001, 99, 100, 100);
    i.image_index = 2.5;
    i.hspeed = 4;
    SetObject(i, g, object);
    EXPECT_EQ(i.object_index, object);
    EXPECT_EQ(i.sprite_index, sprite);
    EXPECT_EQ(i.image_index, 2.5);  // the sprite has three images
    EXPECT_EQ(i.depth, -7);
    EXPECT_EQ(BoxOf(i), (Box{84, 84, 115, 115}));
    // SetObject leaves motion alone.
    EXPECT_EQ(i.hspeed, 4);
}

// --- alarms and path positions

TEST(InstanceFields, AlarmsOutsideTheRange) {
    CInstance i;
    // Alarms 0 to 11 exist and are set to 0, 10, ..., 110.
    for (int a = 0; a < 12; ++a) SetAlarm(i, a, a * 10);
    EXPECT_EQ(GetAlarm(i, 11), 110);
    // An index outside 0 .. 11 reads as -1, and a write to it is ignored. The loop below shows
    // that no valid alarm was touched.
    for (int bad : {12, -1, 1000, INT32_MIN}) {
        EXPECT_EQ(GetAlarm(i, bad), -1) << bad;
        SetAlarm(i, bad, 7);
    }
    for (int a = 0; a < 12; ++a) EXPECT_EQ(i.alarm[size_t(a)], a * 10);
}

TEST(InstanceFields, PathPositionsAreClamped) {
    struct Case {
        double set, stored;
    } cases[] = {{0.25, 0.25}, {1.5, 1}, {-0.2, 0}, {kNaN, 0}, {1, 1}, {-INFINITY, 0}};
    for (const Case& c : cases) {
        CInstance i;
        SetPathPosition(i, c.set);
        SetPathPositionPrevious(i, c.set);
        EXPECT_EQ(i.path_position, c.stored) << c.set;
        EXPECT_EQ(i.path_positionprevious, c.stored) << c.set;
    }
}

// --- copying and the record

// Every field distinct from its default.
CInstance Sample(const Game& g, int object) {
    CInstance i;
    // Object index and start position come from InitInstance. Every field set below differs from
    // what InitInstance leaves.
    InitInstance(i, g, 100123, object, 12.5, -3.25);
    i.image_index = 1.5;
    i.image_speed = 0.25;
    i.image_xscale = 2;
    i.image_yscale = -1;
    i.image_angle = 33;
    i.image_alpha = 0.5;
    i.image_blend = 0x123456;
    i.xstart = 4;
    i.ystart = 5;
    i.xprevious = 6;
    i.yprevious = 7;
    i.direction = 45;
    i.speed = 3;
    i.friction = 0.1;
    i.gravity_direction = 180;
    i.gravity = 0.2;
    i.hspeed = 2;
    i.vspeed = -2;
    i.bbox_left = 1;  // a stored box that matches no computation
    i.bbox_right = 2;
    i.bbox_top = 3;
    i.bbox_bottom = 4;
    // Twelve alarms, one per slot.
    i.alarm = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    i.destroyed = true;
    i.deactivated = true;
    i.path_index = 3;
    i.path_position = 0.75;
    i.path_positionprevious = 0.5;
    i.path_speed = -4;
    i.path_scale = 2;
    i.path_orientation = 90;
    i.path_endaction = 2;
    i.path_xorigin = 300;
    i.path_yorigin = 400;
    i.timeline_index = 1;
    i.timeline_position = 17;
    i.timeline_speed = 0.5;
    i.creation_code = "speed = 2";
    // Two variables, one holding a real and one a string at index 3, so the copy and the record
    // carry both kinds.
    i.variables.Set(100000, 0, RValue::Real(5));
    i.variables.Set(100001, 3, RValue::String(RString("text")));
    return i;
}

TEST_F(InstanceWorld, CopyStateKeepsOnlyThePathOrigin) {
    const CInstance from = Sample(g, object);
    CInstance to;
    to.path_xorigin = -1;
    to.path_yorigin = -2;
    // CopyState leaves the receiver's path origin in place. Once that origin is matched by hand,
    // the instances compare equal.
    CopyState(to, from);
    EXPECT_EQ(to.path_xorigin, -1);
    EXPECT_EQ(to.path_yorigin, -2);
    to.path_xorigin = from.path_xorigin;
    to.path_yorigin = from.path_yorigin;
    EXPECT_EQ(to, from);
    // The variables are the receiver's own.
    CInstance source = from;
    CopyState(to, source);
    // The source is changed after the copy, yet the receiver still reads 5.
    source.variables.Set(100000, 0, RValue::Real(9));
    RValue v;
    ASSERT_TRUE(to.variables.Get(100000, 0, v, false));
    EXPECT_EQ(v.real, 5);
}

TEST_F(InstanceWorld, RecordRoundTripsByteForByte) {
    const CInstance original = Sample(g, object);
    CStream first;
    WriteInstanceRecord(first, original);

    // Reads from a fresh stream over the written bytes.
    CStream in(first.data);
    CInstance read;
    ReadInstanceRecord(in, g.objects, read);
    // The read consumes exactly the bytes the write produced.
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_EQ(read, original);  // the object looked up, the stored box kept
    EXPECT_EQ(read.object, g.objects.Get(object));

    CStream second;
    WriteInstanceRecord(second, read);
    // Writing the read-back instance again yields the same bytes, so nothing is lost or reordered
    // in a round trip.
    EXPECT_EQ(second.data, first.data);
}

TEST_F(InstanceWorld, RecordLaysTheBoxOutLeftRightTopBottom) {
    CStream s;
    WriteInstanceRecord(s, Sample(g, object));
    // id, sprite; 6 reals; blend, mask; depth; precise; 13 reals.
    const size_t at = 2 * 4 + 6 * 8 + 2 * 4 + 8 + 4 + 13 * 8;
    int32_t box[4];
    ASSERT_GE(s.data.size(), at + sizeof box);
    // Read in host byte order. Sample stores left 1, right 2, top 3, bottom 4, so the stream order
    // shows up as 1, 2, 3, 4.
    std::memcpy(box, s.data.data() + at, sizeof box);
    EXPECT_EQ(box[0], 1);  // left
    EXPECT_EQ(box[1], 2);  // right
    EXPECT_EQ(box[2], 3);  // top
    EXPECT_EQ(box[3], 4);  // bottom
}

TEST_F(InstanceWorld, RecordOfAMissingObjectAndATruncatedRecord) {
    // Object 77 is not in the game.
    CInstance orphan = Sample(g, 77);
    CStream s;
    WriteInstanceRecord(s, orphan);
    CStream in(s.data);
    CInstance read;
    // A record naming a missing object keeps its index and leaves the pointer null.
    ReadInstanceRecord(in, g.objects, read);
    EXPECT_EQ(read.object_index, 77);
    EXPECT_EQ(read.object, nullptr);

    // Cuts at 0 bytes, 7 bytes, half the record and one byte short each make the read throw
    // StreamError.
    for (size_t cut : {size_t(0), size_t(7), s.data.size() / 2, s.data.size() - 1}) {
        CStream part(std::vector<uint8_t>(s.data.begin(), s.data.begin() + long(cut)));
        CInstance r;
        EXPECT_THROW(ReadInstanceRecord(part, g.objects, r), StreamError) << cut;
    }
}

TEST_F(InstanceWorld, RoomStateCarriesActiveAndInactiveInstances) {
    CreateInstance(room, g, object, 10, 10);
    CInstance& b = CreateInstance(room, g, object, 20, 20);
    b.variables.Set(100002, 0, RValue::Real(3));
    // The third instance is marked for deactivation. ApplyActivation then moves it into
    // inactive_instances.
    CreateInstance(room, g, object, 30, 30).deactivated = true;
    room.ApplyActivation(g.objects);
    ASSERT_EQ(room.inactive_instances.size(), 1u);

    CStream s;
    room.WriteState(s, StandardInstanceWriter());
    CStream in(s.data);
    CRoom loaded;
    // The standard reader looks objects up in g.objects, so the loaded instances get their object
    // pointers back.
    ASSERT_TRUE(loaded.ReadState(in, g.objects, StandardInstanceReader(g.objects)));
    EXPECT_TRUE(loaded == room);
    // Three instances were made, but only the two active ones are listed per object.
    EXPECT_EQ(loaded.InstancesOfObject(object).size(), 2u);
    EXPECT_EQ(loaded.instances[1]->object, g.objects.Get(object));

    CStream again;
    loaded.WriteState(again, StandardInstanceWriter());
    // Writing the loaded room again reproduces the saved bytes exactly.
    EXPECT_EQ(again.data, s.data);
}

}  // namespace
}  // namespace tb
