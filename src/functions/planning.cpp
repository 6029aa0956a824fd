// Motion planning: grids with their path search, and the linear and potential-field steps.
#include "planning/planning.h"

#include <algorithm>
#include <cstdint>

#include "functions/arguments.h"
#include "functions/register.h"
#include "functions/shared_handlers.h"
#include "graphics/graphics.h"
#include "resources/game.h"
#include "resources/path.h"
#include "runner/runner.h"
#include "script/errors.h"
#include "script/registry.h"
#include "world/instance_sets.h"

namespace tb {

namespace {

// Self and other are named here because grid instance checks and the step functions use the
// calling instance.
#define TB_MP(name)                                                                    \
    void name([[maybe_unused]] Runner& r, [[maybe_unused]] CInstance* self,            \
              [[maybe_unused]] CInstance* other, int, [[maybe_unused]] RValue& result, \
              [[maybe_unused]] const RValue* a)

// Both messages are shown through ShowRuntimeError, while the handler carries on and returns a
// result.
constexpr const char* kNoPath = "Trying to assign to a non-existing path.";
constexpr const char* kGridTooLarge = "Cannot create a motion planning grid of that size.";

PlanningState& State(Runner& r) {
    return r.planning;
}

// Every grid handler does nothing when this returns null, and shows no message.
CGrid* GridArg(Runner& r, const RValue& v) {
    return State(r).Grid(Int(v));
}

// A coordinate rounded to a whole pixel; reals beyond the 32-bit range are clamped.
int64_t Coord(const RValue& v) {
    return Int(v);
}

// The path argument, or null after the message.
CPath* PathArg(Runner& r, const RValue& v) {
    // Shows the message first and then returns null, so callers can simply return and leave the
    // result unset.
    CPath* path = r.game.paths.Get(Int(v));
    if (!path) ShowRuntimeError(r.engine, kNoPath, false);
    return path;
}

// A true `checkall` makes any instance an obstacle; a false one limits obstacles to solid
// instances.
PlanningObstacles Check(const RValue& checkall) {
    PlanningObstacles o;
    o.kind = Flag(checkall) ? PlanningObstacles::kAny : PlanningObstacles::kSolid;
    return o;
}

// Obstacles are the instances named by the argument, resolved through TargetOf.
PlanningObstacles ObjectCheck(const RValue& obj) {
    PlanningObstacles o;
    o.kind = PlanningObstacles::kTarget;
    o.target = TargetOf(obj);
    return o;
}

// --- grids

TB_MP(mp_grid_create) {
    // A negative id means the grid was rejected. The message is shown, and the negative id is
    // still returned to the script.
    const int32_t id =
        State(r).CreateGrid(Int(a[0]), Int(a[1]), Int(a[2]), Int(a[3]), Int(a[4]), Int(a[5]));
    if (id < 0) ShowRuntimeError(r.engine, kGridTooLarge, false);
    result.SetReal(id);
}
TB_MP(mp_grid_destroy) {
    State(r).DestroyGrid(Int(a[0]));
}
TB_MP(mp_grid_clear_all) {
    if (CGrid* g = GridArg(r, a[0])) g->ClearAll();
}
TB_MP(mp_grid_clear_cell) {
    // Single cells take cell indices through Int. The rectangle functions take room coordinates
    // through Coord.
    if (CGrid* g = GridArg(r, a[0])) g->SetCell(Int(a[1]), Int(a[2]), CGrid::kFree);
}
TB_MP(mp_grid_add_cell) {
    if (CGrid* g = GridArg(r, a[0])) g->SetCell(Int(a[1]), Int(a[2]), CGrid::kForbidden);
}
TB_MP(mp_grid_clear_rectangle) {
    if (CGrid* g = GridArg(r, a[0]))
        g->SetRectangle(Coord(a[1]), Coord(a[2]), Coord(a[3]), Coord(a[4]), CGrid::kFree);
}
TB_MP(mp_grid_add_rectangle) {
    if (CGrid* g = GridArg(r, a[0]))
        g->SetRectangle(Coord(a[1]), Coord(a[2]), Coord(a[3]), Coord(a[4]), CGrid::kForbidden);
}
// Keywords such as self and other are resolved against the calling instances before the grid is
// filled.
TB_MP(mp_grid_add_instances) {
    if (CGrid* g = GridArg(r, a[0]))
        AddInstancesToGrid(r.engine, *g, ResolveSelfOther(TargetOf(a[1]), self, other), Flag(a[2]));
}
TB_MP(mp_grid_path) {
    // A missing grid returns silently, while a missing path shows a message. In both cases the
    // result stays unset.
    CGrid* g = GridArg(r, a[0]);
    if (!g) return;
    CPath* path = PathArg(r, a[1]);
    if (!path) return;
    result.SetReal(
        g->FindPath(*path, Coord(a[2]), Coord(a[3]), Coord(a[4]), Coord(a[5]), Flag(a[6])) ? 1 : 0);
}
TB_MP(mp_grid_draw) {
    // Drawing needs a live graphics device; without one the call does nothing.
    if (CGrid* g = GridArg(r, a[0]))
        if (r.graphics.device.Exists()) g->Draw(r.graphics);
}

// --- linear and potential steps

void Truth(RValue& result, bool b) {
    result.SetReal(b ? 1 : 0);
}

TB_MP(mp_linear_step) {
    // Without a calling instance there is nothing to move, and the result is left unset.
    if (self)
        Truth(result,
              LinearStep(r.engine, *self, Number(a[0]), Number(a[1]), Number(a[2]), Check(a[3])));
}
TB_MP(mp_linear_step_object) {
    if (self)
        Truth(result, LinearStep(r.engine, *self, Number(a[0]), Number(a[1]), Number(a[2]),
                                 ObjectCheck(a[3])));
}
TB_MP(mp_linear_path) {
    CPath* path = PathArg(r, a[0]);
    if (path && self)
        Truth(result, LinearPath(r.engine, *self, *path, Number(a[1]), Number(a[2]), Number(a[3]),
                                 Check(a[4])));
}
TB_MP(mp_linear_path_object) {
    CPath* path = PathArg(r, a[0]);
    if (path && self)
        Truth(result, LinearPath(r.engine, *self, *path, Number(a[1]), Number(a[2]), Number(a[3]),
                                 ObjectCheck(a[4])));
}
TB_MP(mp_potential_settings) {
    PotentialSettings& s = State(r).potential;
    // Each numeric setting is raised to at least 1. Example: 0 and -5 both become 1. They are kept
    // in the planning state, so every later potential step and path uses them.
    s.maxrot = std::max(1.0, Number(a[0]));
    s.rotstep = std::max(1.0, Number(a[1]));
    s.ahead = std::max(1.0, Number(a[2]));
    s.onspot = Flag(a[3]);
}
TB_MP(mp_potential_step) {
    // Uses the shared settings from mp_potential_settings rather than arguments.
    if (self)
        Truth(result, PotentialStep(r.engine, *self, State(r).potential, Number(a[0]), Number(a[1]),
                                    Number(a[2]), Check(a[3])));
}
TB_MP(mp_potential_step_object) {
    if (self)
        Truth(result, PotentialStep(r.engine, *self, State(r).potential, Number(a[0]), Number(a[1]),
                                    Number(a[2]), ObjectCheck(a[3])));
}
TB_MP(mp_potential_path) {
    CPath* path = PathArg(r, a[0]);
    if (path && self)
        Truth(result, PotentialPath(r.engine, *self, State(r).potential, *path, Number(a[1]),
                                    Number(a[2]), Number(a[3]), Number(a[4]), Check(a[5])));
}
TB_MP(mp_potential_path_object) {
    CPath* path = PathArg(r, a[0]);
    if (path && self)
        Truth(result, PotentialPath(r.engine, *self, State(r).potential, *path, Number(a[1]),
                                    Number(a[2]), Number(a[3]), Number(a[4]), ObjectCheck(a[5])));
}

}  // namespace

// Called directly by the actions.
const BuiltinFunction kMpLinearStep = &mp_linear_step;
const BuiltinFunction kMpPotentialStep = &mp_potential_step;

void RegisterPlanningFunctions(FunctionRegistry& r) {
    // The numbers are the argument counts each handler indexes. For example, mp_grid_path reads
    // a[0] to a[6].
    r.Register("mp_grid_create", &mp_grid_create, 6);
    r.Register("mp_grid_destroy", &mp_grid_destroy, 1);
    r.Register("mp_grid_clear_all", &mp_grid_clear_all, 1);
    r.Register("mp_grid_clear_cell", &mp_grid_clear_cell, 3);
    r.Register("mp_grid_add_cell", &mp_grid_add_cell, 3);
    r.Register("mp_grid_clear_rectangle", &mp_grid_clear_rectangle, 5);
    r.Register("mp_grid_add_rectangle", &mp_grid_add_rectangle, 5);
    r.Register("mp_grid_add_instances", &mp_grid_add_instances, 3);
    r.Register("mp_grid_path", &mp_grid_path, 7);
    r.Register("mp_grid_draw", &mp_grid_draw, 1);
    r.Register("mp_linear_step", &mp_linear_step, 4);
    r.Register("mp_linear_step_object", &mp_linear_step_object, 4);
    r.Register("mp_linear_path", &mp_linear_path, 5);
    r.Register("mp_linear_path_object", &mp_linear_path_object, 5);
    r.Register("mp_potential_settings", &mp_potential_settings, 4);
    r.Register("mp_potential_step", &mp_potential_step, 4);
    r.Register("mp_potential_step_object", &mp_potential_step_object, 4);
    r.Register("mp_potential_path", &mp_potential_path, 6);
    r.Register("mp_potential_path_object", &mp_potential_path_object, 6);
}

}  // namespace tb
