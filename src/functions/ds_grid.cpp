// Grids addressed by number.
#include "ds/grid.h"
#include "ds/store.h"
#include "functions/arguments.h"
#include "functions/register.h"
#include "runner/runner.h"
#include "script/errors.h"
#include "script/registry.h"

namespace tb {

namespace {

// Every handler shares this signature; the macro keeps the families below readable.
#define TB_GRID_HANDLER(name)                                                               \
    void name(Runner& r, CInstance*, CInstance*, int argc, [[maybe_unused]] RValue& result, \
              const RValue* args)

// Positions beyond argc yield kAbsentArgument, so handlers read fixed positions without checking
// argc. For example, ds_grid_clear called with one argument fills with kAbsentArgument.
const RValue& Arg(int argc, const RValue* args, int i) {
    return i < argc ? args[i] : kAbsentArgument;
}
int32_t Int(int argc, const RValue* args, int i) {
    return RoundToInt32(Arg(argc, args, i).real);
}
// Not rounded: disk arguments keep their fractions.
double Real(int argc, const RValue* args, int i) {
    return Arg(argc, args, i).real;
}

// The grid named by `id`, or null after the message.
CDS_Grid* GridAt(Runner& r, const RValue& id) {
    // The error is shown here, so callers only test the pointer and return quietly.
    CDS_Grid* grid = r.data_structures.grids.Find(RoundToInt32(id.real));
    if (!grid) ShowRuntimeError(r.engine, kNoDataStructure, false);
    return grid;
}
CDS_Grid* GridArg(Runner& r, int argc, const RValue* args, int i) {
    return GridAt(r, Arg(argc, args, i));
}

// ---- the fast forms of the cell and size functions (their arguments where they are)

void GridWidth(Runner& r, RValue& result, const RValue* const* args) {
    // Fast forms get argument pointers with no count, so they rely on the count given at
    // registration.
    if (CDS_Grid* g = GridAt(r, *args[0])) result.SetReal(g->Width());
}

void GridHeight(Runner& r, RValue& result, const RValue* const* args) {
    if (CDS_Grid* g = GridAt(r, *args[0])) result.SetReal(g->Height());
}

void GridGet(Runner& r, RValue& result, const RValue* const* args) {
    // Both coordinates are rounded, so 1.5 and 2.4 read a cell chosen by RoundToInt32.
    if (CDS_Grid* g = GridAt(r, *args[0]))
        result = g->Get(RoundToInt32(args[1]->real), RoundToInt32(args[2]->real));
}

// ---- creation, size, copy, text

TB_GRID_HANDLER(ds_grid_create) {
    // An oversized request gives an empty grid rather than no number at all.
    DataStructures& store = r.data_structures;
    // The width comes from argument 0 and the height from argument 1. The grid receives the
    // address of the shared precision.
    result.SetReal(store.grids.Create(&store.precision, Int(argc, args, 0), Int(argc, args, 1)));
}

TB_GRID_HANDLER(ds_grid_destroy) {
    // GridArg has already reported a missing grid. Int recomputes the same rounded number for
    // Destroy.
    if (GridArg(r, argc, args, 0)) r.data_structures.grids.Destroy(Int(argc, args, 0));
}

TB_GRID_HANDLER(ds_grid_copy) {
    // The target is checked first, so a missing target shows one message and the source is never
    // looked up.
    CDS_Grid* grid = GridArg(r, argc, args, 0);
    if (!grid) return;
    if (const CDS_Grid* source = GridArg(r, argc, args, 1)) grid->CopyFrom(source);
}

TB_GRID_HANDLER(ds_grid_resize) {
    if (CDS_Grid* g = GridArg(r, argc, args, 0)) g->Resize(Int(argc, args, 1), Int(argc, args, 2));
}

TB_GRID_HANDLER(ds_grid_clear) {
    // Every cell is set to argument 1.
    if (CDS_Grid* g = GridArg(r, argc, args, 0)) g->SetAll(Arg(argc, args, 1));
}

TB_GRID_HANDLER(ds_grid_shuffle) {
    // Uses the same engine random source as ds_list_shuffle.
    if (CDS_Grid* g = GridArg(r, argc, args, 0)) g->Shuffle(r.engine.random);
}

TB_GRID_HANDLER(ds_grid_write) {
    if (CDS_Grid* g = GridArg(r, argc, args, 0)) result.SetString(RString(g->WriteText()));
}

TB_GRID_HANDLER(ds_grid_read) {
    // The text in argument 1 is handed to ReadText as a view.
    if (CDS_Grid* g = GridArg(r, argc, args, 0)) g->ReadText(Arg(argc, args, 1).text.view());
}

// ---- set, add and multiply on a cell, a region, a disk and another grid's region

template <GridOp Op>
void GridCell(Runner& r, RValue&, const RValue* const* args) {
    // Op selects set, add or multiply. Arguments 1 and 2 are rounded coordinates, and argument 3
    // is the value.
    if (CDS_Grid* g = GridAt(r, *args[0]))
        g->Apply(Op, RoundToInt32(args[1]->real), RoundToInt32(args[2]->real), *args[3]);
}

template <GridOp Op>
TB_GRID_HANDLER(GridRegion) {
    // Four rounded whole-number bounds, then the value from argument 5.
    if (CDS_Grid* g = GridArg(r, argc, args, 0))
        g->ApplyRegion(Op, Int(argc, args, 1), Int(argc, args, 2), Int(argc, args, 3),
                       Int(argc, args, 4), Arg(argc, args, 5));
}

template <GridOp Op>
TB_GRID_HANDLER(GridDisk) {
    // Three unrounded reals, then the value from argument 4.
    if (CDS_Grid* g = GridArg(r, argc, args, 0))
        g->ApplyDisk(Op, Real(argc, args, 1), Real(argc, args, 2), Real(argc, args, 3),
                     Arg(argc, args, 4));
}

template <GridOp Op>
TB_GRID_HANDLER(GridFromGrid) {
    // The target is argument 0 and the source is argument 1. Each shows its own message and stops,
    // so at most one message appears.
    CDS_Grid* g = GridArg(r, argc, args, 0);
    if (!g) return;
    const CDS_Grid* source = GridArg(r, argc, args, 1);
    if (!source) return;
    // Six rounded whole numbers from arguments 2 to 7 describe the source region and where it
    // lands.
    g->ApplyGridRegion(Op, *source, Int(argc, args, 2), Int(argc, args, 3), Int(argc, args, 4),
                       Int(argc, args, 5), Int(argc, args, 6), Int(argc, args, 7));
}

// ---- aggregates and searches

using RegionAggregate = double (CDS_Grid::*)(int32_t, int32_t, int32_t, int32_t) const;
using DiskAggregate = double (CDS_Grid::*)(double, double, double) const;

// F is a const member of CDS_Grid chosen at registration. The four rounded bounds pass straight
// through.
template <RegionAggregate F>
TB_GRID_HANDLER(GridRegionAggregate) {
    if (CDS_Grid* g = GridArg(r, argc, args, 0))
        result.SetReal((g->*F)(Int(argc, args, 1), Int(argc, args, 2), Int(argc, args, 3),
                               Int(argc, args, 4)));
}

// Same as the region form, but the three disk arguments keep their fractions.
template <DiskAggregate F>
TB_GRID_HANDLER(GridDiskAggregate) {
    if (CDS_Grid* g = GridArg(r, argc, args, 0))
        result.SetReal((g->*F)(Real(argc, args, 1), Real(argc, args, 2), Real(argc, args, 3)));
}

// Which part of a search result a function gives.
enum class FindPart { kExists, kX, kY };

// Exists gives 1 or 0. The x and y parts are returned as the search left them, whether or not a
// match was found.
double PartOf(const GridFind& f, FindPart part) {
    switch (part) {
        case FindPart::kExists:
            return f.found ? 1 : 0;
        case FindPart::kX:
            return f.x;
        case FindPart::kY:
            return f.y;
    }
    // Reached only by an enum value outside the three cases.
    return 0;
}

template <FindPart P>
TB_GRID_HANDLER(GridRegionFind) {
    // One RegionFind per call; each of the three registered functions keeps a different part of
    // the result.
    if (CDS_Grid* g = GridArg(r, argc, args, 0))
        result.SetReal(
            PartOf(g->RegionFind(Int(argc, args, 1), Int(argc, args, 2), Int(argc, args, 3),
                                 Int(argc, args, 4), Arg(argc, args, 5)),
                   P));
}

template <FindPart P>
TB_GRID_HANDLER(GridDiskFind) {
    if (CDS_Grid* g = GridArg(r, argc, args, 0))
        result.SetReal(PartOf(g->DiskFind(Real(argc, args, 1), Real(argc, args, 2),
                                          Real(argc, args, 3), Arg(argc, args, 4)),
                              P));
}

#undef TB_GRID_HANDLER

}  // namespace

// RegisterFast entries get a fast form that takes no count. Every other entry reads through Arg
// and tolerates short argument lists.
void RegisterDsGridFunctions(FunctionRegistry& r) {
    using enum GridOp;
    using enum FindPart;
    r.Register("ds_grid_create", &ds_grid_create, 2);
    r.Register("ds_grid_destroy", &ds_grid_destroy, 1);
    r.Register("ds_grid_copy", &ds_grid_copy, 2);
    r.Register("ds_grid_resize", &ds_grid_resize, 3);
    RegisterFast<&GridWidth>(r, "ds_grid_width", 1);
    RegisterFast<&GridHeight>(r, "ds_grid_height", 1);
    r.Register("ds_grid_clear", &ds_grid_clear, 2);
    RegisterFast<&GridCell<kSet>>(r, "ds_grid_set", 4);
    RegisterFast<&GridCell<kAdd>>(r, "ds_grid_add", 4);
    RegisterFast<&GridCell<kMultiply>>(r, "ds_grid_multiply", 4);
    r.Register("ds_grid_set_region", &GridRegion<kSet>, 6);
    r.Register("ds_grid_add_region", &GridRegion<kAdd>, 6);
    r.Register("ds_grid_multiply_region", &GridRegion<kMultiply>, 6);
    r.Register("ds_grid_set_disk", &GridDisk<kSet>, 5);
    r.Register("ds_grid_add_disk", &GridDisk<kAdd>, 5);
    r.Register("ds_grid_multiply_disk", &GridDisk<kMultiply>, 5);
    r.Register("ds_grid_set_grid_region", &GridFromGrid<kSet>, 8);
    r.Register("ds_grid_add_grid_region", &GridFromGrid<kAdd>, 8);
    r.Register("ds_grid_multiply_grid_region", &GridFromGrid<kMultiply>, 8);
    RegisterFast<&GridGet>(r, "ds_grid_get", 3);
    r.Register("ds_grid_get_sum", &GridRegionAggregate<&CDS_Grid::RegionSum>, 5);
    r.Register("ds_grid_get_max", &GridRegionAggregate<&CDS_Grid::RegionMax>, 5);
    r.Register("ds_grid_get_min", &GridRegionAggregate<&CDS_Grid::RegionMin>, 5);
    r.Register("ds_grid_get_mean", &GridRegionAggregate<&CDS_Grid::RegionMean>, 5);
    r.Register("ds_grid_get_disk_sum", &GridDiskAggregate<&CDS_Grid::DiskSum>, 4);
    r.Register("ds_grid_get_disk_max", &GridDiskAggregate<&CDS_Grid::DiskMax>, 4);
    r.Register("ds_grid_get_disk_min", &GridDiskAggregate<&CDS_Grid::DiskMin>, 4);
    r.Register("ds_grid_get_disk_mean", &GridDiskAggregate<&CDS_Grid::DiskMean>, 4);
    r.Register("ds_grid_value_exists", &GridRegionFind<kExists>, 6);
    r.Register("ds_grid_value_x", &GridRegionFind<kX>, 6);
    r.Register("ds_grid_value_y", &GridRegionFind<kY>, 6);
    r.Register("ds_grid_value_disk_exists", &GridDiskFind<kExists>, 5);
    r.Register("ds_grid_value_disk_x", &GridDiskFind<kX>, 5);
    r.Register("ds_grid_value_disk_y", &GridDiskFind<kY>, 5);
    r.Register("ds_grid_shuffle", &ds_grid_shuffle, 1);
    r.Register("ds_grid_write", &ds_grid_write, 1);
    r.Register("ds_grid_read", &ds_grid_read, 2);
}

}  // namespace tb
