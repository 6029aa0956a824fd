// What a walk over every instance found (no destroyed instance, the drawing order kept), and
// the counts that tell whether it still holds, so that a later walk reading only that can be
// left out. Every place that marks an instance destroyed, writes a depth in place or begins a
// step moves a count; the counts are process-wide, so a room only ever walks once more than
// it needs to, never once less.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tb {

struct InstanceMarks {
    uint64_t destroys = 0;      // `destroyed` set on any instance
    uint64_t depth_writes = 0;  // a depth written on an instance that may already be listed
    uint64_t steps = 0;         // steps begun
};
inline InstanceMarks instance_marks;

struct WalkStamp {
    bool valid = false;     // no active instance was destroyed
    bool in_order = false;  // and they were in drawing order
    InstanceMarks marks;
    uint64_t rebuilds = 0;  // the room's table_rebuilds, which moves when the list is reordered
    size_t count = 0;       // the room's active instances
};

}  // namespace tb
