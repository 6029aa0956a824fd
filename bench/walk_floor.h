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
inline void Bump(volatile double* field) {
    *field = *field + 1;
}

inline CInstance* Ptr(const std::unique_ptr<CInstance>& p) {
    return p.get();
}
inline CInstance* Ptr(CInstance* p) {
    return p;
}

// One turn of a floor walk: reads one word of each cache line `Lines` of the instance, or
// (`write`) adds one to a double in each, as a walk that changes a field on every turn does;
// `variables` also reads the first line of the instance's variable storage, as an event does.
template <bool write, bool variables, size_t... Lines>
struct Turn {
    static void Ahead(const CInstance* inst) {
        const char* a = reinterpret_cast<const char*>(inst);
        (__builtin_prefetch(a + 64 * Lines), ...);
    }
    static uint64_t Visit(CInstance* inst) {
        char* p = reinterpret_cast<char*>(inst);
        uint64_t sum = 0;
        if constexpr (write) {
            (Bump(Field(p, Lines)), ...);
        } else {
            ((sum += *reinterpret_cast<const volatile uint64_t*>(p + 64 * Lines + 8)), ...);
        }
        if constexpr (variables) {
            const auto& items = inst->variables.Items();
            if (!items.empty())
                sum += *reinterpret_cast<const volatile uint32_t*>(&items.data()->id);
        }
        return sum;
    }
};

// One walk of a turn over a list, the variable storage asked for half as far ahead (the lines
// of the list, whose pointer it reads, have come by then).
template <class T, class List>
uint64_t Walk(const List& list, size_t ahead) {
    const size_t n = list.size();
    uint64_t sum = 0;
    for (size_t k = 0; k < n; ++k) {
        if (k + ahead < n) T::Ahead(Ptr(list[k + ahead]));
        sum += T::Visit(Ptr(list[k]));
    }
    return sum;
}

// Nanoseconds per instance of the best of 5 walks x `reps`.
template <bool write, size_t... Lines>
double WalkLines(const std::vector<std::unique_ptr<CInstance>>& list, size_t ahead, int reps) {
    const size_t n = list.size();
    if (n == 0) return 0;
    uint64_t sum = 0;
    const double s =
        BestPerCall(5, reps, [&] { sum += Walk<Turn<write, false, Lines...>>(list, ahead); });
    if (sum == 1) __builtin_trap();  // keeps the reads
    return s / double(n) * 1e9;
}

}  // namespace tb::bench
