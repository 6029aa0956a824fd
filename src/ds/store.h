// The six tables of data structures that scripts address by number.
#pragma once

#include "ds/compare.h"
#include "ds/containers.h"
#include "ds/grid.h"
#include "ds/table.h"

namespace tb {

// Shown by every ds_* function whose number names no live structure of its kind.
inline constexpr const char* kNoDataStructure = "Data structure with index does not exist.";

// One game's structures and the precision they compare by. The comparing structures point at
// `precision`, so the store stays where it was made.
struct DataStructures {
    DataStructures() = default;
    DataStructures(const DataStructures&) = delete;
    DataStructures& operator=(const DataStructures&) = delete;

    double precision = kDefaultDsPrecision;  // as ds_set_precision left it: never negative
    DsTable<CDS_Stack> stacks;
    DsTable<CDS_Queue> queues;
    DsTable<CDS_List> lists;
    DsTable<CDS_Map> maps;
    DsTable<CDS_Priority> priorities;
    DsTable<CDS_Grid> grids;
};

}  // namespace tb
