// Moving the calling instance, starting and ending its path, and reading paths.
#include "world/motion.h"

#include <cstdint>

#include "functions/register.h"
#include "resources/game.h"
#include "resources/path.h"
#include "resources/room.h"
#include "runner/runner.h"
#include "script/registry.h"
#include "world/instance.h"
#include "world/instance_ops.h"
#include "world/moves.h"

namespace tb {

namespace {

bool Flag(const RValue& v) {
    // A value counts as true from 0.5 upward. For example, 0.49 and NaN are false and 0.5 is true.
    return v.real >= 0.5;
}

// An index argument that fits an int, or -1 (which names nothing).
int IndexOf(const RValue& v) {
    // The value is rounded first. Anything outside the int range, such as 3e9, becomes -1.
    const int64_t i = RoundToInt64(v.real);
    return i >= INT32_MIN && i <= INT32_MAX ? int(i) : -1;
}

// --- motion

void move_random(Runner& r, CInstance* self, CInstance*, int, RValue&, const RValue* args) {
    // Each motion function here does nothing without a calling instance.
    if (self) MoveRandom(r.engine, *self, args[0].real, args[1].real);
}

void move_snap(Runner& r, CInstance* self, CInstance*, int, RValue&, const RValue* args) {
    if (self) MoveSnap(*self, r.game, args[0].real, args[1].real);
}

void move_wrap(Runner& r, CInstance* self, CInstance*, int, RValue&, const RValue* args) {
    // Wrapping also needs a room, because MoveWrap reads it.
    if (!self || !r.engine.room) return;
    // The first two arguments are flags, each true from 0.5 upward. The third is passed on as a
    // plain number.
    MoveWrap(*self, r.game, *r.engine.room, Flag(args[0]), Flag(args[1]), args[2].real);
}

void move_towards_point(Runner&, CInstance* self, CInstance*, int, RValue&, const RValue* args) {
    if (self) MoveTowardsPoint(*self, args[0].real, args[1].real, args[2].real);
}

void move_contact(Runner& r, CInstance* self, CInstance*, int, RValue&, const RValue* args) {
    if (self) MoveContactOrOutside(r.engine, *self, args[0].real);
}

// The template parameter fixes the obstacle set at compile time, so one body serves both the solid
// and the all variants.
template <Obstacles kObstacles>
void MoveContactTo(Runner& r, CInstance* self, CInstance*, int, RValue&, const RValue* args) {
    if (self) MoveContact(r.engine, *self, args[0].real, args[1].real, kObstacles);
}

template <Obstacles kObstacles>
void MoveOutsideOf(Runner& r, CInstance* self, CInstance*, int, RValue&, const RValue* args) {
    if (self) MoveOutside(r.engine, *self, args[0].real, args[1].real, kObstacles);
}

template <Obstacles kObstacles>
void BounceAgainst(Runner& r, CInstance* self, CInstance*, int, RValue&, const RValue* args) {
    if (self) MoveBounce(r.engine, *self, Flag(args[0]), kObstacles);
}

void motion_set(Runner&, CInstance* self, CInstance*, int, RValue&, const RValue* args) {
    if (!self) return;
    // The first argument is the direction and the second the speed. Direction is set before speed.
    SetDirection(*self, args[0].real);
    SetSpeed(*self, args[1].real);
}

void motion_add(Runner&, CInstance* self, CInstance*, int, RValue&, const RValue* args) {
    // The second script argument is passed to AddMotion first, followed by the first.
    if (self) AddMotion(*self, args[1].real, args[0].real);
}

// --- following paths

void path_start(Runner& r, CInstance* self, CInstance*, int, RValue&, const RValue* args) {
    if (!self) return;
    // The path index goes through IndexOf, so out-of-range numbers arrive as -1. The third
    // argument is rounded to an int32 and the fourth is a flag.
    StartPath(*self, r.game, IndexOf(args[0]), args[1].real, RoundToInt32(args[2].real),
              Flag(args[3]));
}

void path_end(Runner&, CInstance* self, CInstance*, int, RValue&, const RValue*) {
    if (self) EndPath(*self);
}

// --- reading paths

const CPath* PathOf(const Runner& r, const RValue& index) {
    // The index goes through IndexOf, so out-of-range numbers become -1. Callers treat a null
    // result as a missing path.
    return r.game.paths.Get(IndexOf(index));
}

void path_exists(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    result.SetReal(PathOf(r, args[0]) ? 1 : 0);
}

void path_get_name(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    // Name is called even for an out-of-range index, which arrives as -1.
    result.SetString(RString(r.game.paths.Name(IndexOf(args[0]))));
}

// A numeric field of the path, -1 for a path that does not exist.
template <double (*Field)(const CPath&)>
void PathField(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    // Field is a template parameter, so one body serves every numeric accessor below. A missing
    // path reads as -1.
    const CPath* path = PathOf(r, args[0]);
    result.SetReal(path ? Field(*path) : -1);
}

double LengthOf(const CPath& p) {
    return p.Length;
}
double KindOf(const CPath& p) {
    return p.Kind;
}
double ClosedOf(const CPath& p) {
    // The closed flag is returned as 1 or 0.
    return p.Closed ? 1 : 0;
}
double PrecisionOf(const CPath& p) {
    return p.Precision;
}
double NumberOf(const CPath& p) {
    // The number of defining points, taken from Count().
    return p.Count();
}

// (ind, n): a defining point; a point outside the path reads as (0, 0) with speed 1.
template <double PathPoint::*Member>
void PathPointField(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    const CPath* path = PathOf(r, args[0]);
    // The point number is the second argument, passed through IndexOf.
    result.SetReal(path ? path->GetPoint(IndexOf(args[1])).*Member : -1);
}

// (ind, pos): the point of the polyline at position pos.
template <double PathPoint::*Member>
void PathPositionField(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    const CPath* path = PathOf(r, args[0]);
    // The position is passed to PositionAt as a plain real, without any rounding.
    result.SetReal(path ? path->PositionAt(args[1].real).*Member : -1);
}

}  // namespace

void RegisterMotionFunctions(FunctionRegistry& r) {
    r.Register("move_random", &move_random, 2);
    r.Register("move_snap", &move_snap, 2);
    r.Register("move_towards_point", &move_towards_point, 3);
    r.Register("move_contact", &move_contact, 1);
    r.Register("move_contact_solid", &MoveContactTo<Obstacles::kSolid>, 2);
    r.Register("move_contact_all", &MoveContactTo<Obstacles::kAll>, 2);
    r.Register("move_outside_solid", &MoveOutsideOf<Obstacles::kSolid>, 2);
    r.Register("move_outside_all", &MoveOutsideOf<Obstacles::kAll>, 2);
    // move_bounce shares the handler of move_bounce_solid.
    r.Register("move_bounce", &BounceAgainst<Obstacles::kSolid>, 1);
    r.Register("move_bounce_solid", &BounceAgainst<Obstacles::kSolid>, 1);
    r.Register("move_bounce_all", &BounceAgainst<Obstacles::kAll>, 1);
    r.Register("move_wrap", &move_wrap, 3);
    r.Register("motion_set", &motion_set, 2);
    r.Register("motion_add", &motion_add, 2);
    r.Register("path_start", &path_start, 4);
    r.Register("path_end", &path_end, 0);
    r.Register("path_exists", &path_exists, 1);
    // path_name and path_get_name are registered to the same handler.
    r.Register("path_name", &path_get_name, 1);
    r.Register("path_get_name", &path_get_name, 1);
    r.Register("path_get_length", &PathField<&LengthOf>, 1);
    r.Register("path_get_kind", &PathField<&KindOf>, 1);
    r.Register("path_get_closed", &PathField<&ClosedOf>, 1);
    r.Register("path_get_precision", &PathField<&PrecisionOf>, 1);
    r.Register("path_get_number", &PathField<&NumberOf>, 1);
    r.Register("path_get_point_x", &PathPointField<&PathPoint::x>, 2);
    r.Register("path_get_point_y", &PathPointField<&PathPoint::y>, 2);
    r.Register("path_get_point_speed", &PathPointField<&PathPoint::speed>, 2);
    r.Register("path_get_x", &PathPositionField<&PathPoint::x>, 2);
    r.Register("path_get_y", &PathPositionField<&PathPoint::y>, 2);
    r.Register("path_get_speed", &PathPositionField<&PathPoint::speed>, 2);
}

}  // namespace tb
