// The drawing device on the offscreen driver: clears, batched primitives, blend factors,
// texture blending, viewports, the 2D projection, render-target row order, capture clipping.
#include <cstdlib>
#include <vector>

#include "gfx_harness.h"
#include "graphics/matrix.h"

namespace tb {
namespace {

using test::GraphicsTest;

// Colours in the BGR order that Pixel returns, with red in the low byte. For example, the ARGB red
// 0xFFFF0000 reads back as kRed.
constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;

// A filled axis-aligned rectangle covering pixels [x0, x1) x [y0, y1).
void FillRect(GraphicsDevice& d, int x0, int y0, int x1, int y1, uint32_t argb) {
    // Pixel centres sit on whole coordinates, so the edges are moved back half a pixel. With x0 =
    // 10 and x1 = 20, the edges are l = 9.5 and r = 19.5, which covers the centres 10 to 19 and
    // leaves 20 out.
    const float l = float(x0) - 0.5f, t = float(y0) - 0.5f, r = float(x1) - 0.5f,
                b = float(y1) - 0.5f;
    // Corners go top-left, top-right, bottom-right, bottom-left. That order is clockwise on the
    // screen, so the quad survives culling, and the fan splits it into (v0, v1, v2) and (v0, v2,
    // v3).
    const PlainVertex v[4] = {{l, t, 0, argb}, {r, t, 0, argb}, {r, b, 0, argb}, {l, b, 0, argb}};
    d.Draw(Primitive::TriangleFan, std::span<const PlainVertex>(v, 4));
}

// A single point vertex. The tests show that whole coordinates (x, y) light exactly pixel (x, y).
void Point(GraphicsDevice& d, float x, float y, uint32_t argb) {
    const PlainVertex v[1] = {{x, y, 0, argb}};
    d.Draw(Primitive::PointList, std::span<const PlainVertex>(v, 1));
}

// Compares only the three colour bytes (bits 0 to 23), each within `tolerance`, so alpha never
// counts. The default of 1 absorbs rounding in blend maths, such as a factor of 128/255.
bool Near(uint32_t a, uint32_t b, int tolerance = 1) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > tolerance) return false;
    return true;
}

// The capture reports alpha 0xFF even though the clear used alpha 0. Pixel swaps the channel
// order: ARGB 0x336699 (R 0x33, G 0x66, B 0x99) becomes BGR 0x996633.
TEST_F(GraphicsTest, ClearFillsTheRegionAndCapturesAreOpaque) {
    g.device.Clear(0x00336699);  // alpha 0: the back buffer has no alpha to keep
    EXPECT_EQ(Argb(0, 0), 0xFF336699u);
    EXPECT_EQ(Argb(63, 47), 0xFF336699u);
    EXPECT_EQ(Pixel(10, 10), 0x996633u);
}

// The rectangle covers x 10 to 19 and y 12 to 14. The cases check two inside corners and one pixel
// just outside the left, right, top and bottom edges.
TEST_F(GraphicsTest, RectangleEdgesLandOnExactPixels) {
    g.device.Clear(0xFF000000);
    FillRect(g.device, 10, 12, 20, 15, 0xFFFFFFFF);
    struct Case {
        int x, y;
        bool lit;
    } const cases[] = {{10, 12, true},  {19, 14, true},  {9, 12, false},
                       {20, 12, false}, {10, 11, false}, {10, 15, false}};
    for (const Case& c : cases)
        EXPECT_EQ(Pixel(c.x, c.y), c.lit ? 0xFFFFFFu : 0u) << c.x << "," << c.y;
}

// Only the pixel at (5, 7) lights up; its left and upper neighbours stay black.
TEST_F(GraphicsTest, PointsLightThePixelAtTheirCoordinates) {
    g.device.Clear(0xFF000000);
    Point(g.device, 5, 7, 0xFFFF0000);
    EXPECT_EQ(Pixel(5, 7), kRed);
    EXPECT_EQ(Pixel(4, 7), 0u);
    EXPECT_EQ(Pixel(5, 6), 0u);
}

// The first Flush sends any pending work, including what texture creation queued, before the
// baseline is taken. That way only the draws below are counted.
TEST_F(GraphicsTest, QuadsOfOneTextureMergeIntoOneDriverCall) {
    const int32_t a = SolidTexture(2, 2, 0xFFFFFFFF), b = SolidTexture(2, 2, 0xFF00FF00);
    g.device.Flush();
    const uint64_t before = g.device.DriverDrawCalls();
    // Each of the 100 quads uses texture a, so each joins the same run, and the whole loop costs
    // one driver call wherever the quads land.
    for (int i = 0; i < 100; ++i) g.textures.DrawSimple(a, i % 60, i % 40);
    g.device.Flush();
    EXPECT_EQ(g.device.DriverDrawCalls() - before, 1u);
    // a, b, a: three runs; a state change also ends a run.
    g.textures.DrawSimple(a, 0, 0);
    g.textures.DrawSimple(b, 0, 0);
    g.textures.DrawSimple(a, 0, 0);
    // The blend change falls between two draws of a. The fourth quad therefore starts a new run,
    // so the total is 1 + 4 = 5 calls.
    g.device.SetBlendMode(1);
    g.textures.DrawSimple(a, 0, 0);
    g.device.Flush();
    EXPECT_EQ(g.device.DriverDrawCalls() - before, 5u);
}

// The strip fills pixels 0 to 9 on both axes. The fan's first vertex is its centre, and its four
// corners fill x 20 to 29, so x 10 to 19 is a gap. Pixel (15, 5) lies in that gap and must stay
// black: no triangle may join the vertices of the two draws.
TEST_F(GraphicsTest, StripsAndFansAreSplitIntoWholeTriangles) {
    g.device.Clear(0xFF000000);
    // A strip of four corners (a quad) and a fan of five (two quads side by side).
    const uint32_t w = 0xFFFFFFFF;
    const PlainVertex strip[4] = {
        {-0.5f, -0.5f, 0, w}, {9.5f, -0.5f, 0, w}, {-0.5f, 9.5f, 0, w}, {9.5f, 9.5f, 0, w}};
    g.device.Draw(Primitive::TriangleStrip, std::span<const PlainVertex>(strip, 4));
    const PlainVertex fan[5] = {{19.5f, 4.5f, 0, w},
                                {19.5f, -0.5f, 0, w},
                                {29.5f, -0.5f, 0, w},
                                {29.5f, 9.5f, 0, w},
                                {9.5f + 10, 9.5f, 0, w}};
    g.device.Draw(Primitive::TriangleFan, std::span<const PlainVertex>(fan, 5));
    for (int x : {0, 9, 20, 29})
        for (int y : {0, 9}) EXPECT_EQ(Pixel(x, y), 0xFFFFFFu) << x << "," << y;
    EXPECT_EQ(Pixel(15, 5), 0u);
}

// With flat shading each triangle takes its first vertex's colour. The shared diagonal is x + y =
// 15. (6, 6) gives 12, so it lies in triangle 0 and is red from v0. (9, 9) gives 18, so it lies in
// triangle 1 and is green from v1.
TEST_F(GraphicsTest, FlatShadingColoursEachTriangleByItsFirstVertex) {
    g.device.Clear(0xFF000000);
    g.device.SetShading(false);
    // A strip quad: triangle 0 is (v0, v1, v2), triangle 1 is (v1, v2, v3).
    const PlainVertex strip[4] = {{-0.5f, -0.5f, 0, 0xFFFF0000},
                                  {15.5f, -0.5f, 0, 0xFF00FF00},
                                  {-0.5f, 15.5f, 0, 0xFF0000FF},
                                  {15.5f, 15.5f, 0, 0xFFFFFFFF}};
    g.device.Draw(Primitive::TriangleStrip, std::span<const PlainVertex>(strip, 4));
    EXPECT_EQ(Pixel(1, 1), kRed);
    EXPECT_EQ(Pixel(6, 6), kRed);
    EXPECT_EQ(Pixel(14, 14), kGreen);
    EXPECT_EQ(Pixel(9, 9), kGreen);
    // Back to smooth shading: the same strip redrawn now mixes the corner colours at (6, 6).
    g.device.SetShading(true);
    g.device.Draw(Primitive::TriangleStrip, std::span<const PlainVertex>(strip, 4));
    EXPECT_NE(Pixel(6, 6), kRed);  // interpolated
}

// The pixels checked in the kept quad have mirror images in the culled one: (1, 8) and (8, 1)
// against (21, 8) and (28, 1). The culled pixels stay black until culling is turned off and the
// quad is drawn again.
TEST_F(GraphicsTest, CullingRemovesCounterClockwiseTrianglesAndKeepsStripWinding) {
    g.device.Clear(0xFF000000);
    g.device.SetCulling(true);
    const uint32_t w = 0xFFFFFFFF;
    // Clockwise on the screen (y grows downward): kept, both strip triangles.
    const PlainVertex kept[4] = {
        {-0.5f, -0.5f, 0, w}, {9.5f, -0.5f, 0, w}, {-0.5f, 9.5f, 0, w}, {9.5f, 9.5f, 0, w}};
    g.device.Draw(Primitive::TriangleStrip, std::span<const PlainVertex>(kept, 4));
    // The same quad mirrored: counter-clockwise, culled.
    const PlainVertex culled[4] = {
        {29.5f, -0.5f, 0, w}, {19.5f, -0.5f, 0, w}, {29.5f, 9.5f, 0, w}, {19.5f, 9.5f, 0, w}};
    g.device.Draw(Primitive::TriangleStrip, std::span<const PlainVertex>(culled, 4));
    EXPECT_EQ(Pixel(1, 8), 0xFFFFFFu);
    EXPECT_EQ(Pixel(8, 1), 0xFFFFFFu);
    EXPECT_EQ(Pixel(21, 8), 0u);
    EXPECT_EQ(Pixel(28, 1), 0u);
    g.device.SetCulling(false);
    g.device.Draw(Primitive::TriangleStrip, std::span<const PlainVertex>(culled, 4));
    EXPECT_EQ(Pixel(21, 8), 0xFFFFFFu);
}

// A worked case for mode 0: the source alpha is 0x80 ≈ 0.502. Red is 255·0.502 + 64·0.498 ≈ 0xA0,
// green is 128·0.498 ≈ 0x40, and blue is 192·0.498 ≈ 0x60, giving BGR 0x6040A0.
TEST_F(GraphicsTest, BlendModesCombineSourceAndDestination) {
    // Destination blue-ish grey, source red at alpha 128.
    const uint32_t dest = 0xFF4080C0, src = 0x80FF0000;
    struct Case {
        int mode;
        uint32_t expected;  // BGR
    } const cases[] = {
        // normal: src * a + dest * (1 - a)
        {0, 0x6040A0},
        // add: src * a + dest
        {1, 0xC080C0},
        // max: src * a + dest * (1 - src)
        {2, 0xC08080},
        // subtract: dest * (1 - src)
        {3, 0xC08000},
    };
    for (const Case& c : cases) {
        // Each case starts from mode 0 and a freshly cleared destination, so the previous case's
        // blend cannot leak into this one.
        g.device.SetBlendMode(0);
        g.device.Clear(dest);
        g.device.SetBlendMode(c.mode);
        FillRect(g.device, 0, 0, 4, 4, src);
        // The tolerance of 1 absorbs the rounding of the 0.502 factor. On failure, the pixel is
        // printed in hex.
        EXPECT_TRUE(Near(Pixel(1, 1), c.expected)) << c.mode << ": " << std::hex << Pixel(1, 1);
    }
}

// With One, One the source alpha of 0 plays no part. The channels add: R 0x10 + 0x20 = 0x30, G
// 0x40, B 0x30 + 0x20 = 0x50, which is BGR 0x504030.
TEST_F(GraphicsTest, ExtendedBlendFactorsFollowTheirNumbers) {
    g.device.Clear(0xFF202020);
    g.device.SetBlend(BlendFactor::One, BlendFactor::One);
    FillRect(g.device, 0, 0, 4, 4, 0x00102030);
    EXPECT_EQ(Pixel(1, 1), 0x504030u);
    // Zero, SrcColor scales the destination by the source colour 0x80/255. From 0x30, 0x40 and
    // 0x50 this gives 0x18, 0x20 and 0x28, which is BGR 0x282018.
    g.device.SetBlend(BlendFactor::Zero, BlendFactor::SrcColor);
    FillRect(g.device, 0, 0, 4, 4, 0xFF808080);
    EXPECT_TRUE(Near(Pixel(1, 1), 0x282018)) << std::hex << Pixel(1, 1);
    // The back buffer has no alpha: destination alpha reads as one.
    g.device.SetBlend(BlendFactor::DestAlpha, BlendFactor::Zero);
    FillRect(g.device, 0, 0, 4, 4, 0x00FF0000);
    EXPECT_EQ(Pixel(1, 1), kRed);
}

// The first draw multiplies the green texture by the red draw colour, giving black. With texture
// blending off, the second draw shows plain green even at alpha 0.25 over black, so its colour and
// alpha are both ignored.
TEST_F(GraphicsTest, TextureBlendingOffTakesTheTextureAlone) {
    const int32_t t = SolidTexture(4, 4, 0xFF00FF00);
    g.device.Clear(0xFF000000);
    g.textures.DrawExt(t, 0, 0, 0, 0, 1, 1, 0, kRed, 1);  // modulated: green * red = black
    EXPECT_EQ(Pixel(1, 1), 0u);
    g.device.SetTextureBlending(false);
    g.textures.DrawExt(t, 0, 0, 0, 0, 1, 1, 0, kRed, 0.25);
    EXPECT_EQ(Pixel(1, 1), kGreen);
}

// The port covers pixels 32 to 47 by 8 to 23, and the view shows room area 100 to 116. The first
// two checks sit just outside the port, the middle two just inside. Room point (5, 5) lies outside
// the view, and screen pixel (5, 5) lies outside the port, so it stays black.
TEST_F(GraphicsTest, ClearAndDrawingStayInsideTheViewport) {
    g.device.Clear(0xFF000000);
    g.device.SetViewport(32, 8, 16, 16);
    g.device.SetProjection(100, 100, 16, 16, 0);
    g.device.Clear(0xFF0000FF);
    EXPECT_EQ(Pixel(31, 10), 0u);
    EXPECT_EQ(Pixel(32, 8), kBlue);
    EXPECT_EQ(Pixel(47, 23), kBlue);
    EXPECT_EQ(Pixel(48, 23), 0u);
    // Room point (100, 100) is the port's top-left pixel; (-5, -5) lies outside the port.
    Point(g.device, 100, 100, 0xFFFF0000);
    Point(g.device, 5, 5, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(32, 8), kRed);
    EXPECT_EQ(Pixel(5, 5), 0u);
}

// A viewport at (-4, -4) of size 8 is cut to pixels 0 to 3. On the 8 x 4 target, the port at (6,
// 2) is cut to x 6 to 7 and y 2 to 3. The expected zero pixels show that a fresh target starts all
// zero, alpha included.
TEST_F(GraphicsTest, ClearOfAViewportPastTheTargetFillsOnlyWhatLiesInside) {
    g.device.Clear(0xFF000000);
    g.device.SetViewport(-4, -4, 8, 8);
    g.device.Clear(0xFF0000FF);
    EXPECT_EQ(Pixel(0, 0), kBlue);
    EXPECT_EQ(Pixel(3, 3), kBlue);
    EXPECT_EQ(Pixel(4, 0), 0u);
    EXPECT_EQ(Pixel(0, 4), 0u);
    // A surface, with the viewport past its right and bottom edges.
    int32_t tw = 0, th = 0;
    const DeviceTexture t = g.device.CreateTexture(8, 4, true, tw, th);
    ASSERT_NE(t, 0u);
    ASSERT_TRUE(g.device.SetRenderTarget(t));
    g.device.SetViewport(6, 2, 100, 100);
    g.device.Clear(0xFF00FF00);
    const CBitmap32 b = g.device.CaptureTexture(t, 0, 0, 8, 4);
    ASSERT_TRUE(b.exists);
    EXPECT_EQ(b.At(6, 2), 0xFF00FF00u);
    EXPECT_EQ(b.At(7, 3), 0xFF00FF00u);
    EXPECT_EQ(b.At(5, 2), 0u);
    EXPECT_EQ(b.At(6, 1), 0u);
    // Wholly outside: nothing changes.
    g.device.SetViewport(8, 0, 4, 4);
    g.device.Clear(0xFFFFFFFF);
    EXPECT_EQ(g.device.CaptureTexture(t, 7, 0, 1, 1).At(0, 0), 0u);
}

// For each angle, the device projection and a WindowState view slot get the same rectangle and
// port. Each point drawn must then be found within one pixel of where RoomToView puts it.
TEST_F(GraphicsTest, ProjectionAngleTurnsTheViewLikeTheMouseMapping) {
    // The room drawn through a turned view must land where the view mapping says it does.
    for (double angle : {90.0, 180.0, 30.0}) {
        g.device.Clear(0xFF000000);
        g.device.SetViewport(0, 0, 48, 48);
        g.device.SetProjection(0, 0, 48, 48, angle);
        WindowState ws;
        ws.SetViewSlot(0, angle, 0, 0, 48, 48, 0, 0, 48, 48);
        struct Mark {
            double x, y;
        } const marks[] = {{34, 24}, {24, 36}, {10, 14}};
        for (const Mark& m : marks) Point(g.device, float(m.x), float(m.y), 0xFFFFFFFF);
        for (const Mark& m : marks) {
            double rx = 0, ry = 0;
            ws.RoomToView(0, m.x, m.y, rx, ry);
            // Rounding of a turned point can move it by one pixel either way.
            bool found = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    found |= Pixel(int(rx) + dx, int(ry) + dy) == 0xFFFFFFu;
            EXPECT_TRUE(found) << angle << ": " << m.x << "," << m.y << " -> " << rx << "," << ry;
        }
    }
    // Exact at 180 degrees: turned about the centre (24, 24), a pixel boundary.
    g.device.Clear(0xFF000000);
    g.device.SetProjection(0, 0, 48, 48, 180);
    Point(g.device, 3, 5, 0xFFFFFFFF);
    // A half turn about (24, 24) sends x to 48 − x and y to 48 − y. (3, 5) therefore lands on (45,
    // 43).
    EXPECT_EQ(Pixel(48 - 3, 48 - 5), 0xFFFFFFu);
}

// The point at (1, 0) is drawn into row 0 of the target. It is read back first directly, then by
// drawing the texture onto the screen. If rows were stored bottom first, the red would show at row
// 3 instead.
TEST_F(GraphicsTest, RenderTargetsStoreTheTopRowFirst) {
    int32_t tw = 0, th = 0;
    const DeviceTexture t = g.device.CreateTexture(8, 4, true, tw, th);
    ASSERT_NE(t, 0u);
    ASSERT_TRUE(g.device.SetRenderTarget(t));
    g.device.SetViewport(0, 0, 8, 4);
    g.device.SetProjection(0, 0, 8, 4, 0);
    g.device.Clear(0x00000000);
    Point(g.device, 1, 0, 0xFFFF0000);
    CBitmap32 row = g.device.CaptureTexture(t, 0, 0, 8, 1);
    ASSERT_TRUE(row.exists);
    EXPECT_EQ(row.At(1, 0), 0xFFFF0000u);
    EXPECT_EQ(row.At(0, 0), 0u);  // render targets keep their alpha
    // Target 0 is the back buffer. The viewport and projection go back to the full 64 x 48 region
    // before drawing.
    ASSERT_TRUE(g.device.SetRenderTarget(0));
    g.device.SetViewport(0, 0, 64, 48);
    g.device.SetProjection(0, 0, 64, 48, 0);
    g.device.Clear(0xFF000000);
    // Drawn as a texture it keeps its orientation.
    g.device.SelectTexture(t);
    // tw and th are the sizes CreateTexture reported. These texture coordinates pick out just the
    // 8 x 4 area that was rendered.
    const float u = 8.0f / float(tw), v = 4.0f / float(th);
    const TexVertex q[4] = {{-0.5f, -0.5f, 0, 0xFFFFFFFF, 0, 0},
                            {7.5f, -0.5f, 0, 0xFFFFFFFF, u, 0},
                            {7.5f, 3.5f, 0, 0xFFFFFFFF, u, v},
                            {-0.5f, 3.5f, 0, 0xFFFFFFFF, 0, v}};
    g.device.Draw(Primitive::TriangleFan, std::span<const TexVertex>(q, 4));
    EXPECT_EQ(Pixel(1, 0), kRed);
    EXPECT_EQ(Pixel(1, 3), 0u);
}

// The capture rectangle is clipped against the 64 x 48 back buffer. At (60, 40), it keeps 64 − 60
// = 4 columns and 48 − 40 = 8 rows. A start past the right edge, or a zero width, gives no bitmap.
TEST_F(GraphicsTest, CaptureIsClippedToTheRegion) {
    g.device.Clear(0xFF000000);
    Point(g.device, 0, 0, 0xFFFF0000);
    CBitmap32 b = g.device.Capture(-5, -5, 10, 10);
    ASSERT_TRUE(b.exists);
    EXPECT_EQ(b.width, 10);  // x and y move to 0, the size is only cut at the far side
    EXPECT_EQ(b.height, 10);
    EXPECT_EQ(b.At(0, 0), 0xFFFF0000u);
    b = g.device.Capture(60, 40, 10, 10);
    EXPECT_EQ(b.width, 4);
    EXPECT_EQ(b.height, 8);
    EXPECT_FALSE(g.device.Capture(64, 0, 5, 5).exists);
    EXPECT_FALSE(g.device.Capture(0, 0, 0, 5).exists);
    // A surface as render target does not change what is captured.
    const int32_t s = g.surfaces.Create(4, 4);
    // The clear goes to the 4 x 4 surface. Capture still reads the back buffer, where (0, 0) keeps
    // the red point.
    ASSERT_TRUE(g.surfaces.SetTarget(s));
    g.device.Clear(0xFF00FF00);
    EXPECT_EQ(Pixel(0, 0), kRed);
}

// Both quads cover pixels 0 to 9. The red one has z −100, the green one z 100.
TEST_F(GraphicsTest, DepthTestWorksOnlyIn3DMode) {
    auto at_depth = [](float z, uint32_t argb) {
        std::vector<PlainVertex> v = {{-0.5f, -0.5f, z, argb},
                                      {9.5f, -0.5f, z, argb},
                                      {9.5f, 9.5f, z, argb},
                                      {-0.5f, 9.5f, z, argb}};
        return v;
    };
    g.device.Clear(0xFF000000);
    auto near = at_depth(-100, 0xFFFF0000), far = at_depth(100, 0xFF00FF00);
    // 2D: hidden-surface removal is off, the last drawn wins.
    g.device.Draw(Primitive::TriangleFan, std::span<const PlainVertex>(near));
    g.device.Draw(Primitive::TriangleFan, std::span<const PlainVertex>(far));
    EXPECT_EQ(Pixel(5, 5), kGreen);
    g.device.Set3DMode(true, false);
    g.device.SetProjection(0, 0, 64, 48, 0);
    // The depth is cleared before the 3D draws. The green quad then fails the depth test against
    // the red one, even though it is drawn last.
    g.device.ClearZ();
    g.device.Draw(Primitive::TriangleFan, std::span<const PlainVertex>(near));
    g.device.Draw(Primitive::TriangleFan, std::span<const PlainVertex>(far));
    EXPECT_EQ(Pixel(5, 5), kRed);
}

// The white quad is drawn in 2D, then the red one at z 15000 shows in 3D without a depth clear. So
// the 2D draw left no depth that could hide it, and the green one behind the red fails as usual.
TEST_F(GraphicsTest, ThreeDModeEnteredLateFindsEveryDepthFar) {
    // 2D drawing first; then 3D without clearing the depth: the nearest quad still shows.
    auto quad = [](float z, uint32_t argb) {
        return std::vector<PlainVertex>{{-0.5f, -0.5f, z, argb},
                                        {9.5f, -0.5f, z, argb},
                                        {9.5f, 9.5f, z, argb},
                                        {-0.5f, 9.5f, z, argb}};
    };
    g.device.Clear(0xFF000000);
    auto white = quad(0, 0xFFFFFFFF), near = quad(15000, 0xFFFF0000), far = quad(15900, 0xFF00FF00);
    g.device.Draw(Primitive::TriangleFan, std::span<const PlainVertex>(white));
    g.device.Set3DMode(true, false);
    g.device.SetProjection(0, 0, 64, 48, 0);
    g.device.Draw(Primitive::TriangleFan, std::span<const PlainVertex>(near));
    g.device.Draw(Primitive::TriangleFan, std::span<const PlainVertex>(far));
    EXPECT_EQ(Pixel(5, 5), kRed);
}

TEST_F(GraphicsTest, FogMixesTowardsItsColourOverTheViewDepth) {
    // 2D vertices lie 16000 in front of the eye: halfway between 0 and 32000.
    g.device.Clear(0xFF000000);
    // White at half fog over red: R = 255, G = B = 255·0.5 + 0 ≈ 0x80, which is BGR 0x8080FF.
    g.device.SetFog(true, kRed, 0, 32000);
    FillRect(g.device, 0, 0, 4, 4, 0xFFFFFFFF);
    EXPECT_TRUE(Near(Pixel(1, 1), 0x8080FF)) << std::hex << Pixel(1, 1);
    g.device.SetFog(true, kRed, 0, 8000);  // beyond the end: all fog
    FillRect(g.device, 0, 0, 4, 4, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(1, 1), kRed);
    g.device.SetFog(false, kRed, 0, 8000);
    FillRect(g.device, 0, 0, 4, 4, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(1, 1), 0xFFFFFFu);
}

TEST_F(GraphicsTest, LightsShadeVerticesByTheirNormals) {
    // Each vertex carries the normal (0, 0, nz) and the colour 0xFF80C0FF. That colour reads back
    // as BGR 0xFFC080 when fully lit.
    auto quad = [](float nz) {
        std::vector<LitVertex> v;
        for (auto [x, y] : {std::pair{-0.5f, -0.5f}, {9.5f, -0.5f}, {9.5f, 9.5f}, {-0.5f, 9.5f}})
            v.push_back({x, y, 0, 0, 0, nz, 0xFF80C0FF, 0, 0});
        return v;
    };
    g.device.Set3DMode(true, false);
    g.device.SetProjection(0, 0, 64, 48, 0);
    g.device.SetLighting(true);
    DeviceLight light;
    light.z = 1;  // shining along the view direction
    light.color = 0xFFFFFFFF;
    g.device.SetLight(0, light);
    g.device.Clear(0xFF000000);
    // With the depth test off, later quads at the same depth overwrite earlier ones. Each check
    // then sees only the last draw.
    g.device.SetDepthTest(false);
    g.device.Draw(Primitive::TriangleFan, std::span<const LitVertex>(quad(-1)));
    EXPECT_EQ(Pixel(5, 5), 0u);  // defined, not enabled: no ambient light either
    g.device.EnableLight(0, true);
    // A normal of −1 points against the light's +z direction, so the quad faces the light. A
    // normal of +1 faces away, and with the ambient still black it is drawn black.
    g.device.Draw(Primitive::TriangleFan, std::span<const LitVertex>(quad(-1)));
    EXPECT_EQ(Pixel(5, 5), 0xFFC080u);  // facing the light: the vertex colour
    g.device.Draw(Primitive::TriangleFan, std::span<const LitVertex>(quad(1)));
    EXPECT_EQ(Pixel(5, 5), 0u);  // facing away
    // Vertices without normals get only the ambient light.
    g.device.SetAmbient(0xFF808080);
    // A PlainVertex has no normal, so the white rectangle takes only the ambient 0x808080.
    FillRect(g.device, 20, 0, 24, 4, 0xFFFFFFFF);
    EXPECT_TRUE(Near(Pixel(21, 1), 0x808080)) << std::hex << Pixel(21, 1);
}

// The reset drops the surface and the render target it was bound to. The blue texture still draws
// at (3, 3).
TEST_F(GraphicsTest, ResetLosesRenderTargetsAndKeepsTextures) {
    const int32_t t = SolidTexture(2, 2, 0xFF0000FF);
    const int32_t s = g.surfaces.Create(8, 8);
    ASSERT_TRUE(g.surfaces.SetTarget(s));
    ASSERT_TRUE(ResetDevice(g));
    EXPECT_FALSE(g.surfaces.Exists(s));
    EXPECT_EQ(g.surfaces.Target(), -1);
    EXPECT_EQ(g.device.RenderTarget(), 0u);
    g.device.Clear(0xFF000000);
    g.textures.DrawSimple(t, 3, 3);
    EXPECT_EQ(Pixel(3, 3), kBlue);
}

// The size and depth of the current mode pass. A width one larger, or a depth of 15, fails. The
// screen width is unchanged afterwards, so testing never switches modes.
TEST_F(GraphicsTest, DisplayModesAreTestedWithoutSwitching) {
    const int32_t w = g.device.ScreenWidth(), h = g.device.ScreenHeight();
    EXPECT_TRUE(g.device.TestDisplayMode(0, 0, 0, 0));  // the current mode
    EXPECT_TRUE(g.device.TestDisplayMode(w, h, 0, g.device.DisplayDepth()));
    EXPECT_FALSE(g.device.TestDisplayMode(w + 1, h, 0, 0));
    EXPECT_FALSE(g.device.TestDisplayMode(0, 0, 0, 15));
    EXPECT_EQ(g.device.ScreenWidth(), w);
}

// No device was started for this Graphics. Each call must come back without harm: creation
// functions return −1, Capture and BeginScene report failure, and draws and Flush do nothing
// visible.
TEST(GraphicsDeviceTest, EverythingIsHarmlessWithoutADevice) {
    Graphics g;
    g.device.Clear(0xFFFFFFFF);
    EXPECT_FALSE(g.device.BeginScene());
    EXPECT_FALSE(g.device.Capture(0, 0, 4, 4).exists);
    EXPECT_EQ(g.textures.FromBitmap(CBitmap32(2, 2)), -1);
    EXPECT_EQ(g.surfaces.Create(4, 4), -1);
    EXPECT_FALSE(g.surfaces.ResetTarget());
    g.textures.DrawSimple(0, 0, 0);
    g.device.Flush();
}

// The room rectangle 100 to 300 by 50 to 150 maps its corners to (−1, 1) and (1, −1), so y is
// flipped. Room z 0 maps to 15999/31999.
TEST(MatrixTest, TwoDimensionalProjectionMapsTheRectangleToTheDeviceSquare) {
    Matrix4 view, proj;
    ProjectionFor2D(100, 50, 200, 100, 0, false, view, proj);
    const Matrix4 vp = Multiply(view, proj);
    const Vec3 top_left = TransformPoint(vp, {100, 50, 0});
    const Vec3 bottom_right = TransformPoint(vp, {300, 150, 0});
    EXPECT_NEAR(top_left.x, -1, 1e-6);
    EXPECT_NEAR(top_left.y, 1, 1e-6);  // room y grows downward
    EXPECT_NEAR(bottom_right.x, 1, 1e-6);
    EXPECT_NEAR(bottom_right.y, -1, 1e-6);
    EXPECT_NEAR(top_left.z, 16000.0 / 31999.0 - 1.0 / 31999.0, 1e-6);
}

}  // namespace
}  // namespace tb
