/*
 * Exercises CSprite from several sides: reading a sprite record (a header of version 542 followed
 * by one record per frame) and writing the same bytes back, the three bounding box modes,
 * per-frame collision masks, frame-number wrapping and per-frame bounds, copying and merging
 * sprites, and the bitmap helpers used to make frames. The last tests save a sprite as a JSON file
 * plus one PNG per existing frame and load it back, where malformed input must raise
 * pack::ProjectError. Frame, WriteHeader and HandBuiltRecord build the inputs, and several tests
 * share the hand-built record so that one layout is checked by reading, writing and
 * round-tripping.
 */
#include "resources/sprite.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "gamefile/stream.h"
#include "harness.h"
#include "image/bitmap32.h"
#include "pack/project_error.h"
#include "pack/project_images.h"

namespace tb {
namespace {

// Full alpha in the top byte; Frame sets this value on the listed pixels, and the tests compare
// frames against it.
constexpr uint32_t kOpaque = 0xFF102030;

// A w x h frame, transparent except for the listed pixels.
CBitmap32 Frame(int32_t w, int32_t h, std::initializer_list<std::pair<int, int>> opaque = {}) {
    // Alpha 0 makes every other pixel transparent; the Assign test checks for exactly this value
    // after a deep copy.
    CBitmap32 b(w, h, 0x00FFFFFF);
    for (auto [x, y] : opaque) b.At(x, y) = kOpaque;
    return b;
}

// Sprite header fields in record order; the box as (left, right, bottom, top).
struct Header {
    // The fields are declared in the same order WriteHeader emits them, so a braced initialiser
    // reads as the record itself.
    int32_t width, height, left, right, bottom, top;
    bool transparent, smooth, preload;
    int32_t mode;
    bool precise;
    int32_t xorig, yorig;
};

void WriteHeader(CStream& s, const Header& h, int32_t frame_count) {
    // The only version LoadFromStream accepts; 541, 543, 0 and -542 are rejected in
    // WrongVersionFailsAndLeavesDefaults.
    WriteInteger(s, 542);
    WriteInteger(s, h.width);
    WriteInteger(s, h.height);
    WriteInteger(s, h.left);
    WriteInteger(s, h.right);
    WriteInteger(s, h.bottom);
    WriteInteger(s, h.top);
    WriteBoolean(s, h.transparent);
    WriteBoolean(s, h.smooth);
    WriteBoolean(s, h.preload);
    WriteInteger(s, h.mode);
    WriteBoolean(s, h.precise);
    WriteInteger(s, h.xorig);
    WriteInteger(s, h.yorig);
    WriteInteger(s, frame_count);
}

// Two 4 x 3 frames (the first opaque at (1, 2) only) and a missing one, box 1, 2, 3, 0 as
// (left, right, bottom, top), so each field of the box has its own value.
CStream HandBuiltRecord() {
    CStream s;
    // Width 4, height 3, box 1, 2, 3, 0, transparent, not smoothed, preloaded, mode 2 (manual),
    // precise, origin (5, 6), three frames.
    WriteHeader(s, {4, 3, 1, 2, 3, 0, true, false, true, 2, true, 5, 6}, 3);
    CBitmap32 f0 = Frame(4, 3, {{1, 2}});
    WriteBitmap32(s, f0);
    WriteInteger(s, 540);  // a frame record that says "no image"
    WriteBoolean(s, false);
    WriteBitmap32(s, Frame(4, 3, {{0, 0}, {3, 2}}));
    // Rewinds so the reader starts at the version integer; writing left the position at the end.
    s.pos = 0;
    return s;
}

TEST(Sprite, ReadsHandBuiltRecordInFieldOrder) {
    CStream s = HandBuiltRecord();
    // Appends a marker after the record; reading 777 afterwards proves LoadFromStream consumes
    // exactly the record and no more.
    s.pos = s.Size();
    WriteInteger(s, 777);  // whatever follows the record
    s.pos = 0;
    CSprite sp;
    ASSERT_TRUE(sp.LoadFromStream(s));
    EXPECT_EQ(ReadInteger(s), 777);
    EXPECT_EQ(sp.Width, 4);
    EXPECT_EQ(sp.Height, 3);
    EXPECT_EQ(sp.BBoxLeft, 1);
    EXPECT_EQ(sp.BBoxRight, 2);
    EXPECT_EQ(sp.BBoxBottom, 3);
    EXPECT_EQ(sp.BBoxTop, 0);
    EXPECT_TRUE(sp.Transparent);
    EXPECT_FALSE(sp.SmoothEdges);
    EXPECT_TRUE(sp.Preload);
    EXPECT_EQ(sp.BBoxMode, 2);
    EXPECT_TRUE(sp.Precise);
    EXPECT_EQ(sp.XOrigin, 5);
    EXPECT_EQ(sp.YOrigin, 6);
    ASSERT_EQ(sp.FrameCount(), 3);
    EXPECT_EQ(sp.frames[0], Frame(4, 3, {{1, 2}}));
    EXPECT_FALSE(sp.frames[1].exists);
    // Loading gives every frame, including the missing one, the texture -1.
    EXPECT_EQ(sp.textures, (std::vector<int32_t>{-1, -1, -1}));
    // Masks come from the stored pixels.
    ASSERT_TRUE(sp.masks_built);
    // Solid(frame, x, y): frame 0 is opaque only at (1, 2), frame 2 at (0, 0) and (3, 2), and the
    // missing frame 1 is never solid.
    EXPECT_TRUE(sp.Solid(0, 1, 2));
    EXPECT_FALSE(sp.Solid(0, 2, 2));
    EXPECT_FALSE(sp.Solid(1, 0, 0));
    EXPECT_TRUE(sp.Solid(2, 3, 2));
}

TEST(Sprite, WriterProducesTheHandBuiltBytes) {
    CSprite sp;
    CStream in = HandBuiltRecord();
    ASSERT_TRUE(sp.LoadFromStream(in));
    CStream out;
    sp.WriteToStream(out);
    // Byte equality shows the writer uses the reader's field order and writes a missing frame as
    // 540 followed by false.
    EXPECT_EQ(out.data, HandBuiltRecord().data);
    out.pos = 0;
    CSprite back;
    ASSERT_TRUE(back.LoadFromStream(out));
    EXPECT_EQ(back, sp);
    // Masks are compared on their own as well, so a rebuilt mask must match the one built on the
    // first load.
    EXPECT_EQ(back.masks, sp.masks);
}

// Mode 0 is automatic, yet loading keeps the stored box 0..3; only ComputeBoundingBox shrinks it
// to the single opaque pixel (2, 2).
TEST(Sprite, LoadKeepsTheStoredBoxEvenInAutomaticMode) {
    CStream s;
    WriteHeader(s, {4, 4, 0, 3, 3, 0, true, false, true, 0, true, 0, 0}, 1);
    WriteBitmap32(s, Frame(4, 4, {{2, 2}}));
    s.pos = 0;
    CSprite sp;
    ASSERT_TRUE(sp.LoadFromStream(s));
    EXPECT_EQ(sp.BBoxLeft, 0);
    EXPECT_EQ(sp.BBoxRight, 3);
    sp.ComputeBoundingBox();
    EXPECT_EQ(sp.BBoxLeft, 2);
    EXPECT_EQ(sp.BBoxRight, 2);
}

TEST(Sprite, FrameOfAnotherVersionIsMissingWithoutFailingTheSprite) {
    CStream s;
    WriteHeader(s, {2, 2, 0, 1, 1, 0, true, false, true, 0, true, 0, 0}, 2);
    // A frame record with this version leaves that frame missing; the next frame is still read,
    // and Remaining() of 0 shows nothing was skipped or left over.
    WriteInteger(s, 541);  // reads nothing more
    WriteBitmap32(s, Frame(2, 2, {{1, 1}}));
    s.pos = 0;
    CSprite sp;
    ASSERT_TRUE(sp.LoadFromStream(s));
    ASSERT_EQ(sp.FrameCount(), 2);
    EXPECT_FALSE(sp.frames[0].exists);
    EXPECT_TRUE(sp.frames[1].exists);
    EXPECT_EQ(s.Remaining(), 0u);
    EXPECT_FALSE(sp.Solid(0, 1, 1));
    EXPECT_TRUE(sp.Solid(1, 1, 1));
}

TEST(Sprite, FramesOfAnotherVersionMayEndTheStream) {
    CStream s;
    WriteHeader(s, {2, 2, 0, 1, 1, 0, true, false, true, 0, true, 0, 0}, 2);
    // Two frame records of other versions and then the end of the stream: loading succeeds, both
    // frames are missing, and masks are built yet solid nowhere.
    WriteInteger(s, 0);
    WriteInteger(s, 541);
    s.pos = 0;
    CSprite sp;
    ASSERT_TRUE(sp.LoadFromStream(s));
    ASSERT_EQ(sp.FrameCount(), 2);
    EXPECT_FALSE(sp.frames[0].exists || sp.frames[1].exists);
    EXPECT_TRUE(sp.masks_built);
    EXPECT_FALSE(sp.Solid(1, 0, 0));
}

TEST(Sprite, WrongVersionFailsAndLeavesDefaults) {
    CSprite sp;
    CStream good = HandBuiltRecord();
    ASSERT_TRUE(sp.LoadFromStream(good));
    // Each bad version must fail and reset the sprite to defaults, even right after a good load
    // filled it.
    for (int32_t version : {541, 543, 0, -542}) {
        CStream s;
        WriteInteger(s, version);
        s.pos = 0;
        EXPECT_FALSE(sp.LoadFromStream(s)) << version;
        EXPECT_EQ(sp, CSprite()) << version;
    }
    // The defaults that MakeSprite relies on: 1 x 1, transparent, preloaded, precise, not
    // smoothed, mode 0, no frames, no masks.
    EXPECT_EQ(sp.Width, 1);
    EXPECT_EQ(sp.Height, 1);
    EXPECT_TRUE(sp.Transparent);
    EXPECT_FALSE(sp.SmoothEdges);
    EXPECT_TRUE(sp.Preload);
    EXPECT_TRUE(sp.Precise);
    EXPECT_EQ(sp.BBoxMode, 0);
    EXPECT_EQ(sp.FrameCount(), 0);
    EXPECT_FALSE(sp.masks_built);
}

TEST(Sprite, EveryTruncationThrows) {
    const std::vector<uint8_t> full = HandBuiltRecord().data;
    // Every prefix shorter than the whole record, the empty one included, must throw StreamError
    // rather than return false or read past the end.
    for (size_t n = 0; n < full.size(); ++n) {
        CStream s(std::vector<uint8_t>(full.begin(), full.begin() + long(n)));
        CSprite sp;
        EXPECT_THROW(sp.LoadFromStream(s), StreamError) << n;
    }
}

TEST(Sprite, HugeCountsAndSizesDoNotAllocate) {
    {
        CStream s;
        // A count of 0x7FFFFFFF with no frame data behind it must end in StreamError at the end of
        // the stream.
        WriteHeader(s, {2, 2, 0, 0, 0, 0, true, false, true, 0, true, 0, 0}, 0x7FFFFFFF);
        s.pos = 0;
        CSprite sp;
        EXPECT_THROW(sp.LoadFromStream(s), StreamError);
    }
    // A sprite size far beyond its frame: masks cover only the frame's own pixels.
    CStream s;
    // The header claims 2^30 x 2^30, but the single frame is 1 x 1; the mask must be sized by the
    // frame, giving one entry.
    WriteHeader(s, {1 << 30, 1 << 30, 0, 0, 0, 0, true, false, true, 0, true, 0, 0}, 1);
    WriteBitmap32(s, Frame(1, 1, {{0, 0}}));
    s.pos = 0;
    CSprite sp;
    ASSERT_TRUE(sp.LoadFromStream(s));
    ASSERT_TRUE(sp.masks_built);
    EXPECT_EQ(sp.masks[0].bits.size(), 1u);
    EXPECT_TRUE(sp.Solid(0, 0, 0));
    // (5, 5) lies inside the claimed sprite size but outside the frame, so it is not solid.
    EXPECT_FALSE(sp.Solid(0, 5, 5));
    sp.ComputeBoundingBox();
    EXPECT_EQ(sp.BBoxLeft, 0);
    EXPECT_EQ(sp.BBoxBottom, 0);
}

// Builds a sprite by hand, with one texture of -1 per frame as loading gives; all other fields
// keep their defaults.
CSprite MakeSprite(int32_t w, int32_t h, std::vector<CBitmap32> frames) {
    CSprite sp;
    sp.Width = w;
    sp.Height = h;
    sp.frames = std::move(frames);
    sp.textures.assign(sp.frames.size(), -1);
    return sp;
}

TEST(Sprite, BoundingBoxRules) {
    struct Case {
        const char* name;
        int32_t mode;
        bool transparent;
        std::vector<CBitmap32> frames;
        // BitmapRect is ordered left, top, right, bottom, unlike the header's left, right, bottom,
        // top.
        BitmapRect want;  // left, top, right, bottom
    };
    // Automatic mode takes the union of opaque pixels: (3, 4) and (10, 1) give left 3, top 1,
    // right 10, bottom 4. With nothing opaque the box is inverted, (width - 1, height - 1, 0, 0) =
    // (11, 5, 0, 0); with no frames it is all zeros.
    const Case cases[] = {
        {"automatic over two frames",
         0,
         true,
         {Frame(12, 6, {{3, 4}}), Frame(12, 6, {{10, 1}})},
         {3, 1, 10, 4}},
        {"all frames transparent keeps left > right",
         0,
         true,
         {Frame(12, 6), Frame(12, 6)},
         {11, 5, 0, 0}},
        {"transparent frame widens nothing",
         0,
         true,
         {Frame(12, 6), Frame(12, 6, {{5, 2}})},
         {5, 2, 5, 2}},
        {"missing frame widens nothing",
         0,
         true,
         {CBitmap32(), Frame(12, 6, {{5, 2}})},
         {5, 2, 5, 2}},
        {"no frames", 0, true, {}, {0, 0, 0, 0}},
        {"not transparent gives the full image", 0, false, {Frame(12, 6, {{3, 4}})}, {0, 0, 11, 5}},
        {"full image mode", 1, true, {Frame(12, 6, {{3, 4}})}, {0, 0, 11, 5}},
        {"manual mode keeps the box", 2, true, {Frame(12, 6, {{3, 4}})}, {7, 8, 9, 10}},
    };
    for (const Case& c : cases) {
        CSprite sp = MakeSprite(12, 6, c.frames);
        sp.BBoxMode = c.mode;
        sp.Transparent = c.transparent;
        // A known box is preset so that manual mode visibly keeps it and the other modes visibly
        // replace it.
        sp.BBoxLeft = 7, sp.BBoxTop = 8, sp.BBoxRight = 9, sp.BBoxBottom = 10;
        sp.ComputeBoundingBox();
        EXPECT_EQ((BitmapRect{sp.BBoxLeft, sp.BBoxTop, sp.BBoxRight, sp.BBoxBottom}), c.want)
            << c.name;
    }
}

TEST(Sprite, SetBBoxModeAndSetBBox) {
    CSprite sp = MakeSprite(8, 8, {Frame(8, 8, {{2, 3}})});
    sp.BBoxLeft = sp.BBoxTop = sp.BBoxRight = sp.BBoxBottom = 4;
    sp.SetBBoxMode(0);  // same mode: nothing recomputed
    EXPECT_EQ(sp.BBoxLeft, 4);
    sp.SetBBox(1, 1, 6, 6);  // ignored outside manual mode
    EXPECT_EQ(sp.BBoxLeft, 4);
    // Modes outside 0..2 are ignored and the mode stays 0.
    for (int32_t bad : {-1, 3, 100}) {
        sp.SetBBoxMode(bad);
        EXPECT_EQ(sp.BBoxMode, 0) << bad;
    }
    // Switching to mode 1 recomputes at once, to the full 8 x 8 image.
    sp.SetBBoxMode(1);
    EXPECT_EQ((BitmapRect{sp.BBoxLeft, sp.BBoxTop, sp.BBoxRight, sp.BBoxBottom}),
              (BitmapRect{0, 0, 7, 7}));
    sp.SetBBoxMode(2);
    EXPECT_EQ(sp.BBoxRight, 7);  // manual keeps what was there
    sp.SetBBox(1, 2, 5, 6);
    EXPECT_EQ((BitmapRect{sp.BBoxLeft, sp.BBoxTop, sp.BBoxRight, sp.BBoxBottom}),
              (BitmapRect{1, 2, 5, 6}));
    // Returning to automatic recomputes from the single opaque pixel (2, 3), giving the box 2, 3,
    // 2, 3.
    sp.SetBBoxMode(0);
    EXPECT_EQ((BitmapRect{sp.BBoxLeft, sp.BBoxTop, sp.BBoxRight, sp.BBoxBottom}),
              (BitmapRect{2, 3, 2, 3}));
}

TEST(Sprite, MasksNeedPreciseAndTransparent) {
    struct Case {
        bool precise, transparent;
        bool built;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    // Only Precise together with Transparent builds masks; in either other case Solid falls back
    // to the frame rectangle.
    for (auto c : cases) {
        CSprite sp = MakeSprite(3, 2, {Frame(3, 2, {{1, 0}})});
        sp.Precise = c.precise;
        sp.Transparent = c.transparent;
        sp.BuildMasks();
        EXPECT_EQ(sp.masks_built, c.built) << c.precise << c.transparent;
        EXPECT_TRUE(sp.Solid(0, 1, 0));
        // Without masks every pixel of the frame rectangle is solid, and nothing outside it.
        EXPECT_EQ(sp.Solid(0, 0, 0), !c.built);
        EXPECT_EQ(sp.Solid(0, 2, 1), !c.built);
        // Points just outside the 3 x 2 frame on each side are never solid, with or without masks.
        for (auto [u, v] : {std::pair{-1, 0}, {3, 0}, {0, -1}, {0, 2}})
            EXPECT_FALSE(sp.Solid(0, u, v)) << u << "," << v;
    }
    CSprite none = MakeSprite(3, 2, {});
    none.BuildMasks();
    EXPECT_FALSE(none.masks_built);
    EXPECT_FALSE(none.Solid(0, 0, 0));  // a sprite without frames never collides
}

TEST(Sprite, SetPreciseRebuildsOnlyOnChange) {
    CSprite sp = MakeSprite(2, 2, {Frame(2, 2, {{0, 0}})});
    sp.BuildMasks();
    ASSERT_TRUE(sp.masks_built);
    // Turning precision off drops the masks, so the transparent (1, 1) now counts as solid.
    sp.SetPrecise(false);
    EXPECT_FALSE(sp.masks_built);
    EXPECT_TRUE(sp.Solid(0, 1, 1));
    // The frame is changed while no masks exist; repeating SetPrecise(false) must not build any.
    sp.frames[0] = Frame(2, 2, {{1, 1}});
    sp.SetPrecise(false);  // unchanged: still no masks
    EXPECT_FALSE(sp.masks_built);
    // Turning precision back on rebuilds from the current frame: (1, 1) is solid and (0, 0) no
    // longer is.
    sp.SetPrecise(true);
    EXPECT_TRUE(sp.Solid(0, 1, 1));
    EXPECT_FALSE(sp.Solid(0, 0, 0));
    sp.FreeMasks();
    EXPECT_FALSE(sp.masks_built);
    EXPECT_TRUE(sp.masks.empty());
}

TEST(Sprite, FrameNumbersWrap) {
    CSprite sp = MakeSprite(1, 1, {Frame(1, 1, {{0, 0}}), Frame(1, 1), Frame(1, 1)});
    sp.textures = {10, 11, 12};
    struct Case {
        int64_t frame;
        int32_t want;
    } cases[] = {{0, 0}, {2, 2}, {3, 0}, {7, 1}, {-1, 2}, {-3, 0}, {-4, 2}, {INT32_MIN, 1}};
    for (auto c : cases) {
        EXPECT_EQ(sp.WrapFrame(c.frame), c.want) << c.frame;
        EXPECT_EQ(sp.GetTexture(c.frame), 10 + c.want) << c.frame;
    }
    sp.BuildMasks();
    // Solid wraps its frame number too: -3 reaches the opaque frame 0, -1 the transparent frame 2.
    EXPECT_TRUE(sp.Solid(-3, 0, 0));
    EXPECT_FALSE(sp.Solid(-1, 0, 0));
    CSprite empty;
    // With no frames there is nothing to wrap to, so both calls return -1.
    EXPECT_EQ(empty.WrapFrame(5), -1);
    EXPECT_EQ(empty.GetTexture(0), -1);
}

TEST(Sprite, FrameBounds) {
    CSprite sp = MakeSprite(5, 4, {Frame(5, 4, {{1, 2}, {3, 1}}), Frame(5, 4), CBitmap32()});
    // Opaque pixels (1, 2) and (3, 1) give left 1, top 1, right 3, bottom 2.
    EXPECT_EQ(sp.GetFrameBounds(0), (BitmapRect{1, 1, 3, 2}));
    // A transparent frame gives the inverted box (width - 1, height - 1, 0, 0); a missing frame
    // and indices out of range give an empty BitmapRect.
    EXPECT_EQ(sp.GetFrameBounds(1), (BitmapRect{4, 3, 0, 0}));
    EXPECT_EQ(sp.GetFrameBounds(2), (BitmapRect{}));
    EXPECT_EQ(sp.GetFrameBounds(3), (BitmapRect{}));
    EXPECT_EQ(sp.GetFrameBounds(-1), (BitmapRect{}));
}

TEST(Sprite, AssignCopiesDeeplyAndRebuildsMasks) {
    CSprite src = MakeSprite(2, 2, {Frame(2, 2, {{0, 1}})});
    src.XOrigin = 1;
    src.BBoxMode = 2;
    src.SmoothEdges = true;
    src.textures = {42};
    CSprite dst = MakeSprite(9, 9, {Frame(9, 9), Frame(9, 9)});
    // Assign replaces both 9 x 9 frames with the source's single frame and resets the texture to
    // -1 instead of copying 42; masks are rebuilt because Precise and Transparent default to true.
    dst.Assign(src);
    EXPECT_EQ(dst, src);
    EXPECT_EQ(dst.textures, std::vector<int32_t>{-1});
    ASSERT_TRUE(dst.masks_built);
    EXPECT_TRUE(dst.Solid(0, 0, 1));
    // Changing the source afterwards leaves the destination's pixels and masks alone, so the copy
    // shares no pixel storage.
    src.frames[0].At(0, 0) = kOpaque;
    EXPECT_FALSE(dst.Solid(0, 0, 0));
    EXPECT_EQ(dst.frames[0].At(0, 0), 0x00FFFFFFu);
}

TEST(Sprite, AddFramesFromResizesAndRecomputes) {
    CSprite other = MakeSprite(2, 2, {Frame(2, 2, {{1, 1}})});
    CSprite sp;
    // A sprite with no frames takes the other's size, so its frame is copied unscaled.
    sp.AddFramesFrom(other);  // an empty sprite takes the other's size
    EXPECT_EQ(sp.Width, 2);
    ASSERT_EQ(sp.FrameCount(), 1);
    EXPECT_EQ(sp.frames[0], other.frames[0]);
    CSprite big = MakeSprite(4, 4, {Frame(4, 4)});
    // The 2 x 2 frame opaque at (1, 1) is scaled to 4 x 4 by nearest neighbour, each pixel
    // becoming a 2 x 2 block; the box is recomputed and the masks rebuilt.
    big.AddFramesFrom(other);
    ASSERT_EQ(big.FrameCount(), 2);
    EXPECT_EQ(big.frames[1], Frame(4, 4, {{2, 2}, {3, 2}, {2, 3}, {3, 3}}));
    EXPECT_EQ(big.textures.size(), 2u);
    EXPECT_EQ((BitmapRect{big.BBoxLeft, big.BBoxTop, big.BBoxRight, big.BBoxBottom}),
              (BitmapRect{2, 2, 3, 3}));
    EXPECT_TRUE(big.Solid(1, 3, 3));
    // Adding from itself must copy the frames as they were before adding, so two frames become
    // four.
    big.AddFramesFrom(big);  // from itself: doubles
    EXPECT_EQ(big.FrameCount(), 4);
}

TEST(Sprite, SetAlphaFromCyclesTheOthersFrames) {
    CSprite sp = MakeSprite(
        1, 1,
        {CBitmap32(1, 1, 0xFF000000), CBitmap32(1, 1, 0xC8000000), CBitmap32(1, 1, 0xFF000000)});
    CSprite mask = MakeSprite(1, 1, {CBitmap32(1, 1, 0xFF0A141E), CBitmap32(1, 1, 0xFFFFFFFF)});
    // Each frame i takes its alpha from the mask's frame i mod 2, using that frame's grey value
    // while the colour bytes stay.
    sp.SetAlphaFrom(mask);
    EXPECT_EQ(sp.frames[0].At(0, 0), 0x14000000u);  // (10 + 20 + 30) / 3
    EXPECT_EQ(sp.frames[1].At(0, 0), 0xC8000000u);  // grey 255 is above the current alpha
    EXPECT_EQ(sp.frames[2].At(0, 0), 0x14000000u);  // frame 2 takes the other's frame 0
}

// Bitmap operations used to make frames.
TEST(SpriteBitmap, OpaqueBounds) {
    // A missing or zero-width bitmap gives an empty rect; a transparent one gives the inverted (5,
    // 2, 0, 0).
    EXPECT_EQ(OpaqueBounds(CBitmap32()), (BitmapRect{}));
    EXPECT_EQ(OpaqueBounds(CBitmap32(0, 5)), (BitmapRect{}));
    EXPECT_EQ(OpaqueBounds(Frame(6, 3)), (BitmapRect{5, 2, 0, 0}));
    EXPECT_EQ(OpaqueBounds(Frame(6, 3, {{4, 0}, {1, 2}})), (BitmapRect{1, 0, 4, 2}));
    CBitmap32 faint(2, 2, 0);
    faint.At(1, 1) = 0x01000000;  // any non-zero alpha is visible
    EXPECT_EQ(OpaqueBounds(faint), (BitmapRect{1, 1, 1, 1}));
}

TEST(SpriteBitmap, MakeTransparentUsesBottomLeftAndBleeds) {
    // Key colour 0x0000FF (blue) at the bottom-left; alpha is ignored in the comparison.
    const uint32_t K = 0xFF0000FF, A = 0xFFAA0000, B = 0xFF00BB00, C = 0xFF0000CC;
    CBitmap32 b(4, 3);
    // Every pixel whose colour bytes match the bottom-left key turns transparent and borrows the
    // colour of an opaque non-key neighbour if it has one; other pixels are unchanged.
    b.pixels = {K, A, K, K,  //
                B, K, C, K,  //
                K, K, K, 0x770000FF};
    MakeTransparent(b);
    const std::vector<uint32_t> want = {
        0x00AA0000, A,
        0x00AA0000, 0x000000FF,  // right of A; last one has no opaque neighbour
        B,          0x0000BB00,
        C,          0x000000CC,  // left first, then right
        0x0000BB00, 0x000000FF,
        0x000000CC, 0x000000FF,  // above; no neighbours: key kept
    };
    EXPECT_EQ(b.pixels, want);
    CBitmap32 missing;
    MakeTransparent(missing);  // no crash, nothing to do
    CBitmap32 empty(0, 0);
    MakeTransparent(empty);
}

TEST(SpriteBitmap, SmoothEdgesTakes32PerTransparentNeighbour) {
    // The results agree with counting all eight neighbours of alpha 0: (1, 1) loses 64 for the
    // diagonal pixels (0, 0) and (2, 0), while the 0x10 pixel below it costs nothing.
    CBitmap32 b(3, 3, 0xFFFFFFFF);
    b.At(0, 0) = 0x00FFFFFF;
    b.At(2, 0) = 0x00FFFFFF;
    b.At(1, 2) = 0x10FFFFFF;  // below 32: never touched
    SmoothEdges(b);
    EXPECT_EQ(PixelAlpha(b.At(1, 0)), 255 - 64);
    EXPECT_EQ(PixelAlpha(b.At(1, 1)), 255 - 64);
    EXPECT_EQ(PixelAlpha(b.At(0, 1)), 255 - 32);
    EXPECT_EQ(PixelAlpha(b.At(2, 1)), 255 - 32);
    EXPECT_EQ(PixelAlpha(b.At(0, 2)), 255);
    EXPECT_EQ(PixelAlpha(b.At(1, 2)), 0x10);
    EXPECT_EQ(b.At(1, 0) & 0xFFFFFFu, 0xFFFFFFu);  // colour untouched
    // Alpha never goes below 0.
    CBitmap32 c(3, 1);
    // The middle alpha 0x40 = 64 loses 32 for each of its two transparent neighbours, ending at
    // exactly 0.
    c.pixels = {0, 0x40000000, 0};
    SmoothEdges(c);
    EXPECT_EQ(c.pixels[1], 0u);
}

TEST(SpriteBitmap, ResizeIsNearestNeighbour) {
    CBitmap32 b(3, 1);
    b.pixels = {1, 2, 3};
    // Widening 3 to 6 doubles each pixel; at 2 x 2 each row samples source columns 0 and 1, and
    // the single source row repeats.
    EXPECT_EQ(ResizeBitmap(b, 6, 1).pixels, (std::vector<uint32_t>{1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(ResizeBitmap(b, 2, 2).pixels, (std::vector<uint32_t>{1, 2, 1, 2}));
    EXPECT_FALSE(ResizeBitmap(CBitmap32(), 2, 2).exists);
    // A negative width yields no pixels, and a zero-size source yields a zero-filled bitmap of the
    // requested size.
    EXPECT_EQ(ResizeBitmap(b, -3, 2).pixels.size(), 0u);
    EXPECT_EQ(ResizeBitmap(CBitmap32(0, 0), 2, 2).pixels, (std::vector<uint32_t>(4, 0)));
}

TEST(SpriteBitmap, SolidColourSwapsRedAndBlue) {
    // An invalid size becomes 1 x 1; the colour's red and blue bytes trade places and alpha is set
    // to 0xFF.
    CBitmap32 b = SolidBitmap(0, -4, 0x00332211);
    EXPECT_EQ(b.width, 1);
    EXPECT_EQ(b.height, 1);
    EXPECT_EQ(b.pixels, std::vector<uint32_t>{0xFF112233});
}

TEST(SpriteBitmap, SetAlphaFromOverCommonArea) {
    CBitmap32 b(2, 1, 0xFF123456);
    CBitmap32 other(1, 3, 0xFF030303);
    // Only the 1 x 1 area both bitmaps cover changes: pixel (0, 0) takes the grey 3 as its alpha,
    // and pixel (1, 0) keeps 0xFF.
    SetAlphaFrom(b, other);
    EXPECT_EQ(b.pixels, (std::vector<uint32_t>{0x03123456, 0xFF123456}));
}

TEST(ProjectImagesSprite, RoundTripWithMissingFrame) {
    test::ScratchDir dir;
    CStream s = HandBuiltRecord();
    CSprite sp;
    ASSERT_TRUE(sp.LoadFromStream(s));
    // Fields changed after loading, a smoothing flag and a negative box edge, must survive the
    // JSON round trip.
    sp.SmoothEdges = true;
    sp.BBoxLeft = -7;
    pack::SaveSprite(sp, dir.path / "spr_hero");
    // One PNG per existing frame, named after the base and the frame index; the missing frame 1
    // gets no file, and the gap must load back as a missing frame.
    EXPECT_TRUE(std::filesystem::exists(dir.path / "spr_hero_0.png"));
    EXPECT_FALSE(std::filesystem::exists(dir.path / "spr_hero_1.png"));
    EXPECT_TRUE(std::filesystem::exists(dir.path / "spr_hero_2.png"));
    CSprite back;
    pack::LoadSprite(dir.path / "spr_hero", back);
    EXPECT_EQ(back, sp);
    EXPECT_EQ(back.masks, sp.masks);
    EXPECT_EQ(back.textures, sp.textures);
}

TEST(ProjectImagesSprite, MalformedFilesThrowProjectError) {
    test::ScratchDir dir;
    CSprite sp = MakeSprite(1, 1, {Frame(1, 1)});
    pack::SaveSprite(sp, dir.path / "s");
    std::string good;
    {
        std::ifstream in(dir.path / "s.json");
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Edits one substring of the valid JSON; the check fails the test if the pattern is absent,
    // since that case would otherwise load the unchanged file.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return t.replace(at, from.size(), to);
    };
    const std::pair<const char*, std::string> cases[] = {
        {"bad JSON", "{ \"Width\": "},
        {"not an object", "[1, 2]"},
        {"missing key", replaced("\"Width\": 1,", "")},
        {"wrong type", replaced("\"Width\": 1", "\"Width\": \"1\"")},
        {"out of int32 range", replaced("\"Width\": 1", "\"Width\": 4294967296")},
        {"bad mode", replaced("\"BBoxMode\": 0", "\"BBoxMode\": 3")},
        {"boolean as number", replaced("\"Precise\": true", "\"Precise\": 1")},
        {"missing frame file", replaced("s_0.png", "nothere.png")},
        {"frame entry of wrong type", replaced("\"s_0.png\"", "5")},
    };
    for (const auto& [name, text] : cases) {
        test::WriteText(dir.path / "s.json", text);
        CSprite out;
        EXPECT_THROW(pack::LoadSprite(dir.path / "s", out), pack::ProjectError) << name;
    }
    CSprite out;
    // No JSON file at all also raises ProjectError.
    EXPECT_THROW(pack::LoadSprite(dir.path / "absent", out), pack::ProjectError);
    test::WriteText(dir.path / "s.json", good);
    // The JSON is valid again, but its frame file cannot be decoded as a picture.
    test::WriteText(dir.path / "s_0.png", "not a picture");
    EXPECT_THROW(pack::LoadSprite(dir.path / "s", out), pack::ProjectError);
}

}  // namespace
}  // namespace tb
