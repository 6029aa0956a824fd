/*
 * Exercises CPath: the binary path record, rebuilt byte by byte in PathRecord and read with
 * LoadFromStream, which is version-checked and charged against an optional load budget. The tests
 * also cover the computed polyline that Recompute derives from the control points, straight or
 * smoothed by subdivision to the given depth, and position lookup along it by fraction of Length.
 * The editing calls are checked too: setters and transforms recompute, out-of-range indices are
 * ignored, and adding points one at a time must match a full Recompute. Finally, the JSON project
 * form goes through pack::SavePath and LoadPath.
 */
#include "resources/path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "harness.h"
#include "pack/project_code.h"
#include "pack/project_error.h"

namespace tb {
namespace {

struct Pt {
    double x, y, speed;
};

// The record as the editor writes it, primitive by primitive.
CStream PathRecord(int32_t version, int32_t kind, bool closed, int32_t precision,
                   std::initializer_list<Pt> pts) {
    // The layout is version, kind, closed, precision and point count, then x, y and speed for each
    // point.
    CStream s;
    WriteInteger(s, version);
    WriteInteger(s, kind);
    WriteBoolean(s, closed);
    WriteInteger(s, precision);
    WriteInteger(s, int32_t(pts.size()));
    for (const Pt& p : pts) {
        WriteReal(s, p.x);
        WriteReal(s, p.y);
        WriteReal(s, p.speed);
    }
    // Rewinds so the returned stream can be loaded straight away.
    s.pos = 0;
    return s;
}

CPath MakePath(int32_t kind, bool closed, int32_t precision, std::initializer_list<Pt> pts) {
    CPath p;
    p.Kind = kind;
    p.Closed = closed;
    p.Precision = precision;
    for (const Pt& q : pts) p.points.push_back({q.x, q.y, q.speed});
    // The fields above are written directly, so computed and Length stay stale until Recompute
    // runs.
    p.Recompute();
    return p;
}

void ExpectPoint(const PathPoint& p, double x, double y, double speed) {
    EXPECT_NEAR(p.x, x, 1e-9);
    EXPECT_NEAR(p.y, y, 1e-9);
    EXPECT_NEAR(p.speed, speed, 1e-9);
}

TEST(PathRecord, HandBuiltClosedStraightPathComputesClosingLeg) {
    CStream s = PathRecord(530, 0, true, 4, {{0, 0, 100}, {100, 0, 100}, {100, 100, 50}});
    CPath p;
    ASSERT_TRUE(p.LoadFromStream(s));
    EXPECT_EQ(s.Remaining(), 0u);
    EXPECT_EQ(p.Kind, 0);
    EXPECT_TRUE(p.Closed);
    EXPECT_EQ(p.Precision, 4);
    ASSERT_EQ(p.Count(), 3);
    ExpectPoint(p.GetPoint(2), 100, 100, 50);
    // The closed path gets a fourth computed point that returns to the start.
    ASSERT_EQ(p.computed.size(), 4u);
    EXPECT_EQ(p.computed[3].x, 0);
    EXPECT_EQ(p.computed[3].y, 0);
    // length holds the cumulative distance to that point: 100 + 100 = 200. The closing diagonal
    // then adds 100·√2 to Length.
    EXPECT_NEAR(p.computed[2].length, 200, 1e-9);
    EXPECT_NEAR(p.Length, 200 + 100 * std::sqrt(2.0), 1e-9);
}

TEST(PathRecord, WrongVersionFailsAndTruncationThrows) {
    CStream bad = PathRecord(531, 0, true, 4, {{1, 2, 3}});
    CPath p;
    // An unknown version makes the load return false rather than throw.
    EXPECT_FALSE(p.LoadFromStream(bad));

    CStream full = PathRecord(530, 0, true, 4, {{1, 2, 3}, {4, 5, 6}});
    // Cuts fall inside the header, just after it, and one byte before the end; each read past the
    // data throws.
    for (size_t cut : {size_t(2), size_t(12), full.data.size() - 1}) {
        CStream s(std::vector<uint8_t>(full.data.begin(), full.data.begin() + long(cut)));
        EXPECT_THROW(p.LoadFromStream(s), StreamError) << cut;
    }
    // A point count far beyond the data fails before anything is allocated.
    CStream huge = PathRecord(530, 0, true, 4, {});
    // Four four-byte fields come before the point count at bytes 16..19, which these writes make
    // huge.
    huge.data[16] = 0xFF;
    huge.data[17] = 0xFF;
    huge.data[18] = 0xFF;
    huge.data[19] = 0x7F;
    EXPECT_THROW(p.LoadFromStream(huge), StreamError);
}

TEST(PathRecord, WriteThenReadGivesEqualPath) {
    CPath a = MakePath(1, false, 3, {{0, 0, 100}, {50, 80, 20}, {-30, 7.25, 0}, {9, 9, 9}});
    CStream s;
    a.WriteToStream(s);
    EXPECT_EQ(
        s.data,
        PathRecord(530, 1, false, 3, {{0, 0, 100}, {50, 80, 20}, {-30, 7.25, 0}, {9, 9, 9}}).data);
    s.pos = 0;
    CPath b;
    // The stray point must not survive, because loading replaces everything.
    b.points.push_back({1, 1, 1});  // loading starts from the defaults
    ASSERT_TRUE(b.LoadFromStream(s));
    EXPECT_EQ(a, b);
}

TEST(PathGeometry, SmoothOpenTwoPointsIsJustThosePoints) {
    CPath p = MakePath(1, false, 4, {{0, 0, 100}, {100, 50, 0}});
    ASSERT_EQ(p.computed.size(), 2u);
    // The fields are x, y, speed and cumulative length. Two points give no curve piece, so only
    // the ends appear.
    EXPECT_EQ(p.computed[0], (ComputedPoint{0, 0, 100, 0}));
    EXPECT_EQ(p.computed[1].x, 100);
    EXPECT_NEAR(p.Length, std::hypot(100, 50), 1e-9);
}

TEST(PathGeometry, SmoothPrecisionZero) {
    CPath open = MakePath(1, false, 0, {{0, 0, 1}, {100, 0, 1}, {100, 100, 1}, {0, 100, 1}});
    // Precision 0 on an open smooth path keeps only the first and last control points.
    ASSERT_EQ(open.computed.size(), 2u);
    EXPECT_EQ(open.computed[1].y, 100);
    EXPECT_EQ(open.computed[1].x, 0);

    CPath closed = MakePath(1, true, 0, {{0, 0, 1}, {100, 0, 1}, {100, 100, 1}});
    EXPECT_EQ(closed.computed.size(), 1u);
    EXPECT_EQ(closed.Length, 0);
}

TEST(PathGeometry, SmoothCurveSubdivision) {
    // Depth 1: one middle point per curve piece, (mid(a,b) + 2b + mid(b,c)) / 4.
    CPath square = MakePath(1, true, 1, {{0, 0, 0}, {100, 0, 40}, {100, 100, 0}, {0, 100, 0}});
    // The closed square gives one point per corner's curve piece plus a closing copy of the first.
    // For corner (100, 0): (mid((0,0),(100,0)) + 2·(100,0) + mid((100,0),(100,100))) / 4 = ((50,0)
    // + (200,0) + (100,50)) / 4 = (87.5, 12.5).
    ASSERT_EQ(square.computed.size(), 5u);
    EXPECT_DOUBLE_EQ(square.computed[0].x, 87.5);
    EXPECT_DOUBLE_EQ(square.computed[0].y, 12.5);
    // Speeds blend the same way: mid 20, twice 40, mid 20, so 120 / 4 = 30.
    EXPECT_DOUBLE_EQ(square.computed[0].speed, (20 + 80 + 20) / 4.0);
    EXPECT_DOUBLE_EQ(square.computed[1].x, 87.5);
    EXPECT_DOUBLE_EQ(square.computed[1].y, 87.5);
    EXPECT_EQ(square.computed[4].x, square.computed[0].x);
    EXPECT_EQ(square.computed[4].y, square.computed[0].y);

    // Depth 2 splits both halves of a long control polygon.
    CPath deep = MakePath(1, false, 2, {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}});
    ASSERT_EQ(deep.computed.size(), 5u);
    EXPECT_DOUBLE_EQ(deep.computed[1].x, 71.875);
    EXPECT_DOUBLE_EQ(deep.computed[1].y, 3.125);
    // Index 2 is the depth-1 point; indices 1 and 3 come from splitting the halves on either side
    // of it.
    EXPECT_DOUBLE_EQ(deep.computed[2].x, 87.5);
    EXPECT_DOUBLE_EQ(deep.computed[3].x, 96.875);
    EXPECT_DOUBLE_EQ(deep.computed[3].y, 28.125);

    // A control polygon within 4 pixels stops the subdivision whatever the precision.
    CPath gentle = MakePath(1, false, 8, {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}});
    // With every control point within 4 pixels of the line, only start, middle and end remain.
    EXPECT_EQ(gentle.computed.size(), 3u);
}

TEST(PathGeometry, MalformedPrecisionDoesNotExplode) {
    CStream s = PathRecord(530, 1, true, 0x7FFFFFFF, {{0, 0, 0}, {1e300, 0, 0}, {1e300, 1e300, 0}});
    CPath p;
    ASSERT_TRUE(p.LoadFromStream(s));
    EXPECT_EQ(p.Precision, 0x7FFFFFFF);  // kept for writing back
    // Each of the three closed curve pieces is capped at 255 points, plus the closing copy.
    EXPECT_LE(p.computed.size(), 3u * 255 + 1);
    CStream neg = PathRecord(530, 1, true, -3, {{0, 0, 0}, {1e300, 0, 0}, {1e300, 1e300, 0}});
    ASSERT_TRUE(p.LoadFromStream(neg));
    // A negative precision smooths like 0 and leaves a single point.
    EXPECT_EQ(p.computed.size(), 1u);
}

TEST(PathRecord, SmoothingCountsAgainstTheLoadBudget) {
    // Far-apart points: every curve piece subdivides fully into 255 points.
    CStream s = PathRecord(530, 1, true, 8, {{0, 0, 0}, {1e6, 0, 0}, {1e6, 1e6, 0}, {0, 1e6, 0}});
    CPath p;
    ASSERT_TRUE(p.LoadFromStream(s));
    const size_t need = p.computed.size() * sizeof(ComputedPoint);
    // Four curve pieces at 255 points each, plus the closing point: 1021.
    ASSERT_EQ(p.computed.size(), 4u * 255 + 1);

    s.pos = 0;
    s.budget = std::make_shared<InflateBudget>(InflateBudget{need});
    ASSERT_TRUE(p.LoadFromStream(s));
    // A budget of exactly the computed size is used up to 0, so reading the record itself charges
    // nothing here.
    EXPECT_EQ(s.budget->remaining, 0u);
    s.pos = 0;
    s.budget->remaining = need - 1;
    // One byte short makes the smoothing step throw instead of building the polyline.
    EXPECT_THROW(p.LoadFromStream(s), StreamError);
}

TEST(PathPosition, InterpolatesAndClamps) {
    CPath p = MakePath(0, false, 4, {{0, 0, 0}, {100, 0, 100}, {100, 100, 200}});
    // The straight path is 200 long, so 0.25 is 50 along the first leg. Speed is interpolated
    // between the points' speeds of 0 and 100.
    ExpectPoint(p.PositionAt(0.25), 50, 0, 50);
    ExpectPoint(p.PositionAt(0.5), 100, 0, 100);
    ExpectPoint(p.PositionAt(0.75), 100, 50, 150);
    // Fractions outside 0..1 are clamped to the ends.
    EXPECT_EQ(p.PositionAt(-0.5), p.PositionAt(0));
    EXPECT_EQ(p.PositionAt(2), p.PositionAt(1));
    ExpectPoint(p.PositionAt(1), 100, 100, 200);
    EXPECT_DOUBLE_EQ(p.XAt(0.75), 100);
    EXPECT_DOUBLE_EQ(p.YAt(0.75), 50);
    EXPECT_DOUBLE_EQ(p.SpeedAt(0.75), 150);

    CPath empty;
    // An empty path gives the origin with speed 100.
    ExpectPoint(empty.PositionAt(0.5), 0, 0, 100);
    CPath zero = MakePath(0, false, 4, {{7, 8, 9}, {7, 8, 50}});
    ExpectPoint(zero.PositionAt(0.7), 7, 8, 9);  // Length 0: the first point
}

TEST(PathEdit, SettersClampAndPointsOutsideTheRangeAreIgnored) {
    CPath p = MakePath(0, false, 4, {{0, 0, 1}, {10, 0, 2}, {20, 0, 3}});
    p.SetPrecision(12);
    EXPECT_EQ(p.Precision, 8);
    p.SetPrecision(-1);
    EXPECT_EQ(p.Precision, 0);
    p.SetKind(5);
    EXPECT_EQ(p.Kind, 0);
    p.SetKind(1);
    EXPECT_EQ(p.Kind, 1);
    p.SetKind(0);
    // GetPoint out of range returns point 0 rather than failing.
    ExpectPoint(p.GetPoint(99), 0, 0, 1);
    ExpectPoint(p.GetPoint(-1), 0, 0, 1);

    CPath before = p;
    // Insert accepts indices 0..Count, so 4 is out of range with 3 points.
    p.InsertPoint(4, 1, 1, 1);
    p.InsertPoint(-1, 1, 1, 1);
    p.ChangePoint(3, 1, 1, 1);
    p.DeletePoint(3);
    p.DeletePoint(-1);
    EXPECT_EQ(p, before);

    p.InsertPoint(0, -10, 0, 0);
    // The count is now 4, so index 4 appends. AddPoint then returns the new point's index: 5 of 6
    // points.
    p.InsertPoint(4, 30, 0, 4);  // count appends
    EXPECT_EQ(p.AddPoint(40, 0, 5), 5);
    p.ChangePoint(1, 0, 5, 1);
    // Deleting index 2 removes x = 10, leaving -10, 0, 20, 30, 40.
    p.DeletePoint(2);
    ASSERT_EQ(p.Count(), 5);
    double xs[] = {-10, 0, 20, 30, 40};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(p.GetPoint(i).x, xs[i]) << i;
    EXPECT_EQ(p.GetPoint(1).y, 5);
    EXPECT_EQ(p.computed.size(), 5u);  // recomputed after each change

    p.SetClosed(true);
    // Closing adds one computed point back to the start: 5 + 1.
    EXPECT_EQ(p.computed.size(), 6u);
    p.ClearPoints();
    EXPECT_EQ(p.Count(), 0);
    EXPECT_TRUE(p.computed.empty());
    EXPECT_EQ(p.Length, 0);
}

TEST(PathEdit, TransformsAroundTheBoundingBoxCentre) {
    // Bounding box 0 ... 4 by 0 ... 2: centre (2, 1).
    auto base = [] { return MakePath(0, false, 4, {{0, 0, 10}, {4, 0, 20}, {1, 2, 30}}); };
    struct Case {
        const char* name;
        void (*op)(CPath&);
        Pt expected[3];
    } cases[] = {
        {"reverse", [](CPath& p) { p.Reverse(); }, {{1, 2, 30}, {4, 0, 20}, {0, 0, 10}}},
        {"mirror", [](CPath& p) { p.Mirror(); }, {{4, 0, 10}, {0, 0, 20}, {3, 2, 30}}},
        {"flip", [](CPath& p) { p.Flip(); }, {{0, 2, 10}, {4, 2, 20}, {1, 0, 30}}},
        // x' = x cos a + y sin a, y' = y cos a - x sin a relative to the centre.
        {"rotate", [](CPath& p) { p.Rotate(90); }, {{1, 3, 10}, {1, -1, 20}, {3, 2, 30}}},
        {"scale", [](CPath& p) { p.Scale(2, -1); }, {{-2, 2, 10}, {6, 2, 20}, {0, 0, 30}}},
        {"shift", [](CPath& p) { p.Shift(5, -1); }, {{5, -1, 10}, {9, -1, 20}, {6, 1, 30}}},
    };
    for (const Case& c : cases) {
        CPath p = base();
        c.op(p);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(std::string(c.name) + " point " + std::to_string(i));
            ExpectPoint(p.GetPoint(i), c.expected[i].x, c.expected[i].y, c.expected[i].speed);
        }
        // Every transform recomputes, so the polyline's first point follows the moved control
        // point.
        EXPECT_EQ(p.computed.front().x, p.GetPoint(0).x) << c.name;
    }
}

TEST(PathEdit, AppendAndAssign) {
    CPath a = MakePath(0, false, 4, {{0, 0, 1}, {10, 0, 1}});
    // Appending the path to itself works on its own points. The length is 10, plus the 10 from
    // (10, 0) back to (0, 0), plus 10, which is 30.
    a.Append(a);
    ASSERT_EQ(a.Count(), 4);
    EXPECT_EQ(a.GetPoint(2).x, 0);
    EXPECT_NEAR(a.Length, 30, 1e-9);

    CPath b = MakePath(1, true, 2, {{5, 5, 5}});
    b.Assign(a);
    EXPECT_EQ(b, a);
    b.Clear();
    EXPECT_EQ(b.Count(), 0);
    EXPECT_TRUE(b.computed.empty());
}

// Adding points one by one (which updates the polyline in place) gives exactly the path built
// from scratch, for every kind, closure and smoothing depth, including repeated points.
TEST(PathEdit, AddedPointsGiveTheSamePolylineAsABuildFromScratch) {
    // The list includes a repeated point (130, 90), a near-repeat and a return to (0, 0), which
    // exercise zero-length legs.
    const Pt pts[] = {{0, 0, 100},    {120, 10, 50}, {130, 90, 100},  {130, 90, 20}, {40, 200, 70},
                      {-60, 80, 100}, {-61, 81, 0},  {300, -40, 100}, {0, 0, 100},   {5, 300, 10}};
    for (int32_t kind : {0, 1})
        for (bool closed : {false, true})
            for (int32_t precision : {0, 1, 4, 8}) {
                CPath p = MakePath(kind, closed, precision, {});
                for (const Pt& q : pts) {
                    p.AddPoint(q.x, q.y, q.speed);
                    // The copy's full Recompute is the reference; the equality check covers the
                    // control points and the whole computed polyline.
                    CPath fresh = p;
                    fresh.Recompute();
                    ASSERT_EQ(p, fresh) << "kind " << kind << " closed " << closed << " precision "
                                        << precision << " points " << p.Count();
                    ASSERT_EQ(p.XAt(0.37), fresh.XAt(0.37));
                }
            }
}

TEST(ProjectCode, PathRoundTripAndMalformedFiles) {
    test::ScratchDir t;
    CPath p = MakePath(1, false, 7, {{0.1, -1e-300, 100}, {123.456789, 5, 33.3}, {-7, 8, 0}});
    pack::SavePath(p, t.path / "path0");
    CPath back;
    // Saving to "path0" and loading it back must give an equal path, including computed points.
    pack::LoadPath(t.path / "path0", back);
    EXPECT_EQ(back, p);

    struct Case {
        const char* name;
        const char* json;
    } cases[] = {
        {"not JSON", "{\"Kind\": 0,"},
        {"kind out of range", R"({"Kind": 3, "Closed": true, "Precision": 4, "points": []})"},
        {"precision", R"({"Kind": 0, "Closed": true, "Precision": 9, "points": []})"},
        {"huge integer", R"({"Kind": 0, "Closed": true, "Precision": 1e20, "points": []})"},
        {"wrong type", R"({"Kind": 0, "Closed": 1, "Precision": 4, "points": []})"},
        {"point type", R"({"Kind": 0, "Closed": true, "Precision": 4, "points": [{"x": "1"}]})"},
        {"missing key", R"({"Kind": 0, "Closed": true, "points": []})"},
        {"not an object", "[1, 2]"},
    };
    for (const Case& c : cases) {
        test::WriteText(t.path / "bad.json", c.json);
        try {
            // The file is written as bad.json but loaded as "bad". Each malformed case must throw
            // ProjectError whose message names bad.json.
            pack::LoadPath(t.path / "bad", back);
            ADD_FAILURE() << c.name;
        } catch (const pack::ProjectError& e) {
            EXPECT_NE(std::string(e.what()).find("bad.json"), std::string::npos) << c.name;
        }
    }
    // back still holds the round-tripped path, so none of the failed loads changed it.
    EXPECT_EQ(back, p);  // a failed load leaves the path alone
    EXPECT_THROW(pack::LoadPath(t.path / "missing", back), pack::ProjectError);
}

}  // namespace
}  // namespace tb
