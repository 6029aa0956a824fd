// The memory floor of a walk over instances: the same lines of the same instances in the same
// order, asked for the same distance ahead, and nothing else done. What a walk of the step
// costs beyond this floor is its own work; what the floor grows by with the room is what no
// ordering of that work can take away while the walk reads those lines.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cpu_timer.h"
#include "world/instance.h"

namespace tb::bench {

inline volatile double* Field(char* inst, size_t line) {
    return reinterpret_cast<volatile double*>(inst + 64 * line + 8);
}

// Nanoseconds per instance of the best of 5 walks x `reps`, reading one word of each cache line
// `Lines` of every instance, or (`write`) adding one to a double in each, as a walk that
// changes a field on every turn does.
template <bool write, size_t... Lines>
double WalkLines(const std::vector<std::unique_ptr<CInstance>>& list, size_t ahead, int reps) {
    const size_t n = list.size();
    if (n == 0) return 0;
    uint64_t sum = 0;
    const double s = BestPerCall(5, reps, [&] {
        for (size_t k = 0; k < n; ++k) {
            if (k + ahead < n) {
                const char* a = reinterpret_cast<const char*>(list[k + ahead].get());
                (__builtin_prefetch(a + 64 * Lines), ...);
            }
            char* p = reinterpret_cast<char*>(list[k].get());
            if constexpr (write) {
                (void(*Field(p, Lines) = *Field(p, Lines) + 1), ...);
            } else {
                ((sum += *reinterpret_cast<const volatile uint64_t*>(p + 64 * Lines + 8)), ...);
            }
        }
    });
    if (sum == 1) __builtin_trap();  // keeps the reads
    return s / double(n) * 1e9;
}

}  // namespace tb::bench
