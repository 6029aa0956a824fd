// How far ahead the walks over instances ask for memory, beyond what instance.h gives the
// event walks: the walks that only read or write a few fields of each instance must ask
// further ahead to cover the time memory takes.
#pragma once

#include <cstddef>

#include "world/instance.h"

namespace tb {

constexpr size_t kLightWalkAhead = 40;

// Only the line of flags, depth, object and animation, for the walks that read nothing else.
inline void PrefetchFlags(const CInstance* inst) {
    __builtin_prefetch(&inst->image_index);
}

// The storage of an instance's variables, once the instance's own lines have arrived.
inline void PrefetchVariables(const CInstance* inst) {
    __builtin_prefetch(inst->variables.Items().data());
}

}  // namespace tb
