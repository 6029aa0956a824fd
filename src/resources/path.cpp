/*
 * Holds a path's control points together with `computed`, the polyline derived from them, where
 * each entry carries the cumulative length up to it. Every editing method changes `points` and
 * then calls Recompute, which rebuilds the polyline without a size limit; loading calls Build with
 * a limit taken from the stream's budget. Kind 1 builds a smooth curve from one subdivided
 * quadratic piece per triple of consecutive points, and any other kind joins the points with
 * straight lines. AddPoint first tries ExtendComputed, which redoes only the tail and relies on
 * tail_start_ as left by the last build.
 */
#include "resources/path.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace tb {

namespace {

PathPoint Mid(const PathPoint& a, const PathPoint& b) {
    // Speed is averaged along with the position.
    return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.speed + b.speed) / 2};
}

double SquaredDistance(const PathPoint& a, const PathPoint& b) {
    // Squared distances avoid a square root; Subdivide compares them against 16, that is, 4 units.
    double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

}  // namespace

bool CPath::LoadFromStream(CStream& s) {
    *this = CPath();
    if (ReadInteger(s) != kVersion) return false;
    Kind = ReadInteger(s);
    Closed = ReadBoolean(s);
    Precision = ReadInteger(s);
    // Each point takes three reals, 24 bytes, and the count is bounded by that.
    int32_t n = ReadCount(s, 24);
    for (int32_t i = 0; i < n; ++i) {
        PathPoint p;
        p.x = ReadReal(s);
        p.y = ReadReal(s);
        p.speed = ReadReal(s);
        points.push_back(p);
    }
    // Smoothing multiplies a few bytes of record into up to 255 computed points per
    // segment, so a malformed file could ask for far more memory than it occupies.
    const size_t limit = s.budget ? s.budget->remaining / sizeof(ComputedPoint) : SIZE_MAX;
    Build(limit);
    // Emit throws once the size reaches `limit`, so computed.size() * sizeof(ComputedPoint) never
    // exceeds `remaining` and this subtraction cannot wrap.
    if (s.budget) s.budget->remaining -= computed.size() * sizeof(ComputedPoint);
    return true;
}

void CPath::WriteToStream(CStream& s) const {
    WriteInteger(s, kVersion);
    WriteInteger(s, Kind);
    WriteBoolean(s, Closed);
    WriteInteger(s, Precision);
    WriteInteger(s, int32_t(points.size()));
    for (const PathPoint& p : points) {
        WriteReal(s, p.x);
        WriteReal(s, p.y);
        WriteReal(s, p.speed);
    }
}

void CPath::Clear() {
    // Kind, Closed and Precision are kept.
    points.clear();
    computed.clear();
    Length = 0;
    tail_start_ = 0;
}

void CPath::Assign(const CPath& other) {
    if (this == &other) return;
    Kind = other.Kind;
    Closed = other.Closed;
    Precision = other.Precision;
    points = other.points;
    // The polyline is rebuilt from the copied points rather than copied from `other`.
    Recompute();
}

void CPath::Emit(const PathPoint& p, size_t limit) {
    // Throwing abandons the build with `computed` partly filled.
    if (computed.size() >= limit)
        throw StreamError("path polyline exceeds the load's memory budget");
    // The length is left at 0 here and filled in later by Measure.
    computed.push_back({p.x, p.y, p.speed, 0});
}

void CPath::BuildStraight(size_t limit) {
    for (const PathPoint& p : points) Emit(p, limit);
    // A closed straight path repeats its first point, so n points give n + 1 entries and Length
    // includes the closing edge; ExtendComputed relies on that last entry being the repeat.
    if (Closed && !points.empty()) Emit(points.front(), limit);
}

void CPath::Subdivide(int depth, const PathPoint& start, const PathPoint& control,
                      const PathPoint& end, size_t limit) {
    // Depth 0 emits nothing, so a smooth path with precision 0 has only the points BuildSmooth
    // adds itself.
    if (depth <= 0) return;
    // The curve's point at its middle: start (0,0), control (8,0) and end (8,8) give m = (6,2).
    PathPoint m{(start.x + 2 * control.x + end.x) / 4, (start.y + 2 * control.y + end.y) / 4,
                (start.speed + 2 * control.speed + end.speed) / 4};
    // The left half, then m, then the right half are emitted, so the points come out in curve
    // order. Halving stops once the control is within 4 units of an end, and depth 8 yields at
    // most 255 points per piece.
    if (SquaredDistance(control, start) > 16)
        Subdivide(depth - 1, start, Mid(start, control), m, limit);
    Emit(m, limit);
    if (SquaredDistance(control, end) > 16) Subdivide(depth - 1, m, Mid(control, end), end, limit);
}

void CPath::BuildSmooth(size_t limit) {
    const size_t n = points.size();
    if (n < 1) return;
    // A stored precision outside 0 ... 8 (only a malformed record has one) would make the
    // subdivision unbounded; the computation uses the clamped depth.
    const int depth = std::clamp(Precision, 0, 8);
    if (!Closed) Emit(points[0], limit);
    // An open path has n - 2 pieces over points s, s+1 and s+2; a closed one has n pieces that
    // wrap round. For n = 4 that is 2 pieces open and 4 closed.
    const size_t segments = Closed ? n : (n >= 2 ? n - 2 : 0);
    for (size_t s = 0; s < segments; ++s) {
        // Records where the tail that ExtendComputed redoes begins: the last piece when open (s =
        // n - 3), the second-to-last piece when closed (s = n - 2).
        if (s + (Closed ? 2 : 1) == segments) tail_start_ = computed.size();
        const PathPoint& a = points[s % n];
        const PathPoint& b = points[(s + 1) % n];
        const PathPoint& c = points[(s + 2) % n];
        // Each piece runs from the midpoint of a and b to the midpoint of b and c, with b as its
        // control, so neighbouring pieces meet at those midpoints.
        Subdivide(depth, Mid(a, b), b, Mid(b, c), limit);
    }
    if (Closed) {
        // With depth 0 nothing was emitted; the start of the first curve piece stands in for
        // the missing first computed point.
        if (computed.empty()) {
            // `1 % n` keeps a single point in range, giving that point itself.
            PathPoint start = Mid(points[0], points[1 % n]);
            Emit(start, limit);
        } else {
            // The first point is copied before Emit, because push_back may reallocate and leave a
            // reference dangling.
            ComputedPoint first = computed.front();
            Emit({first.x, first.y, first.speed}, limit);
        }
    } else {
        // An open path ends at its last control point; with one point, that point appears twice
        // and Length is 0.
        Emit(points[n - 1], limit);
    }
}

void CPath::Recompute() {
    Build(SIZE_MAX);
}

void CPath::Build(size_t limit) {
    computed.clear();
    // Builds that never record a tail leave tail_start_ at 0.
    tail_start_ = 0;
    if (Kind == 1)
        BuildSmooth(limit);
    else
        BuildStraight(limit);
    Measure(0);
}

// Entries before `from` must already hold their lengths; for example (0,0), (3,4), (3,10) give 0,
// 5 and 11, so Length is 11.
void CPath::Measure(size_t from) {
    for (size_t i = from; i < computed.size(); ++i) {
        if (i == 0) {
            computed[i].length = 0;
            continue;
        }
        double dx = computed[i].x - computed[i - 1].x, dy = computed[i].y - computed[i - 1].y;
        computed[i].length = computed[i - 1].length + std::sqrt(dx * dx + dy * dy);
    }
    Length = computed.empty() ? 0 : computed.back().length;
}

void CPath::Segment(size_t s, int depth) {
    const size_t n = points.size();
    const PathPoint& a = points[s % n];
    const PathPoint& b = points[(s + 1) % n];
    const PathPoint& c = points[(s + 2) % n];
    // The same piece as in BuildSmooth's loop, built without a limit.
    Subdivide(depth, Mid(a, b), b, Mid(b, c), SIZE_MAX);
}

// The same points, in the same order, as Build would give: only the pieces at the end that
// depend on the new point (and, when closed, on the wrap to the first points) are redone.
bool CPath::ExtendComputed() {
    const size_t n = points.size();
    // With fewer than 4 points the caller falls back to a full Recompute.
    if (n < 4) return false;
    if (Kind != 1) {
        // The repeated first point is dropped, the new point appended, and the closing point put
        // back, so only those entries need measuring.
        if (Closed) computed.pop_back();  // the repeated first point
        const size_t from = computed.size();
        computed.push_back({points.back().x, points.back().y, points.back().speed, 0});
        if (Closed) computed.push_back({points[0].x, points[0].y, points[0].speed, 0});
        Measure(from);
        return true;
    }
    const int depth = std::clamp(Precision, 0, 8);
    if (!Closed) {
        // pieces 0 ... n-3; the last point ends the polyline
        computed.pop_back();
        const size_t from = computed.size();
        tail_start_ = from;
        Segment(n - 3, depth);
        computed.push_back({points.back().x, points.back().y, points.back().speed, 0});
        Measure(from);
        return true;
    }
    // Closed: pieces n-3 and n-2 used to wrap round to the first point; n-1 is new.
    if (tail_start_ > computed.size()) return false;
    computed.resize(tail_start_);
    const size_t from = tail_start_;
    Segment(n - 3, depth);
    tail_start_ = computed.size();
    Segment(n - 2, depth);
    Segment(n - 1, depth);
    if (computed.empty()) {
        // n is at least 4 here, so points[1] exists.
        Emit(Mid(points[0], points[1]), SIZE_MAX);
    } else {
        ComputedPoint first = computed.front();
        Emit({first.x, first.y, first.speed}, SIZE_MAX);
    }
    Measure(from);
    return true;
}

PathPoint CPath::GetPoint(int i) const {
    // An out-of-range index gives (0, 0) with speed 1.
    if (i < 0 || i >= Count()) return {0, 0, 1};
    return points[size_t(i)];
}

void CPath::SetKind(int32_t k) {
    // Any kind other than 0 or 1 becomes 0.
    Kind = (k == 0 || k == 1) ? k : 0;
    Recompute();
}

void CPath::SetClosed(bool flag) {
    Closed = flag;
    Recompute();
}

void CPath::SetPrecision(int32_t p) {
    Precision = std::clamp(p, 0, 8);
    Recompute();
}

int CPath::AddPoint(double x, double y, double speed) {
    points.push_back({x, y, speed});
    if (!ExtendComputed()) Recompute();
    return Count() - 1;
}

void CPath::InsertPoint(int i, double x, double y, double speed) {
    // `i == Count()` is allowed and appends the point.
    if (i < 0 || i > Count()) return;
    points.insert(points.begin() + i, PathPoint{x, y, speed});
    Recompute();
}

void CPath::ChangePoint(int i, double x, double y, double speed) {
    if (i < 0 || i >= Count()) return;
    points[size_t(i)] = {x, y, speed};
    Recompute();
}

void CPath::DeletePoint(int i) {
    if (i < 0 || i >= Count()) return;
    points.erase(points.begin() + i);
    Recompute();
}

void CPath::ClearPoints() {
    points.clear();
    Recompute();
}

void CPath::Center(double& cx, double& cy) const {
    cx = cy = 0;
    if (points.empty()) return;
    // The centre of the bounding box, not the mean: x values 0, 2 and 10 give cx = 5.
    double x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
    for (const PathPoint& p : points) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    cx = (x0 + x1) / 2;
    cy = (y0 + y1) / 2;
}

void CPath::Reverse() {
    std::reverse(points.begin(), points.end());
    Recompute();
}

void CPath::Mirror() {
    double cx, cy;
    Center(cx, cy);
    for (PathPoint& p : points) p.x = 2 * cx - p.x;
    Recompute();
}

void CPath::Flip() {
    double cx, cy;
    Center(cx, cy);
    for (PathPoint& p : points) p.y = 2 * cy - p.y;
    Recompute();
}

void CPath::Rotate(double angle_degrees) {
    double cx, cy;
    Center(cx, cy);
    double a = angle_degrees * std::numbers::pi / 180;
    double c = std::cos(a), s = std::sin(a);
    for (PathPoint& p : points) {
        double dx = p.x - cx, dy = p.y - cy;
        p.x = cx + dx * c + dy * s;
        // At 90 degrees, a point 1 unit to the right of the centre moves to 1 unit above it, that
        // is, y decreases by 1.
        p.y = cy + dy * c - dx * s;
    }
    Recompute();
}

void CPath::Scale(double xs, double ys) {
    double cx, cy;
    Center(cx, cy);
    for (PathPoint& p : points) {
        p.x = cx + (p.x - cx) * xs;
        p.y = cy + (p.y - cy) * ys;
    }
    Recompute();
}

void CPath::Shift(double dx, double dy) {
    for (PathPoint& p : points) {
        p.x += dx;
        p.y += dy;
    }
    Recompute();
}

void CPath::Append(const CPath& other) {
    std::vector<PathPoint> more = other.points;  // copy first: other may be this path
    points.insert(points.end(), more.begin(), more.end());
    Recompute();
}

PathPoint CPath::PositionAt(double t) const {
    // An empty path gives (0, 0) with speed 100.
    if (computed.empty()) return {0, 0, 100};
    const ComputedPoint& first = computed.front();
    if (computed.size() == 1 || Length == 0) return {first.x, first.y, first.speed};
    if (!(t > 0)) return {first.x, first.y, first.speed};  // also NaN
    const ComputedPoint& last = computed.back();
    if (t >= 1) return {last.x, last.y, last.speed};
    const double d = Length * t;
    size_t i = 0;
    while (i + 2 < computed.size() && d >= computed[i + 1].length) ++i;
    const ComputedPoint& a = computed[i];
    const ComputedPoint& b = computed[i + 1];
    double len = b.length - a.length;
    // Duplicate consecutive points make a zero-length segment; returning its start avoids dividing
    // by zero.
    if (len == 0) return {a.x, a.y, a.speed};
    double f = (d - a.length) / len;
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.speed + (b.speed - a.speed) * f};
}

}  // namespace tb
