// How far ahead the walks over instances ask for memory, beyond what instance.h gives the
// event walks: the walks that only read or write a few fields of each instance must ask
// further ahead to cover the time memory takes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "world/instance.h"

namespace tb {

constexpr size_t kLightWalkAhead = 40;

// Only the line of flags, depth, object and animation, for the walks that read nothing else.
inline void PrefetchFlags(const CInstance* inst) {
    __builtin_prefetch(&inst->image_index);
}

// The storage of an instance's variables, once the instance's own lines have arrived: every
// line of it up to a few, since an event often reads one variable and writes another made
// later (a variable takes a whole line).
constexpr size_t kVariableLinesAhead = 4;
inline void PrefetchVariables(const CInstance* inst) {
    const std::vector<RVariable>& items = inst->variables.Items();
    const char* p = reinterpret_cast<const char*>(items.data());
    const size_t bytes = std::min(items.size() * sizeof(RVariable), kVariableLinesAhead * 64);
    for (size_t b = 0; b < bytes; b += 64) __builtin_prefetch(p + b);
}

}  // namespace tb
