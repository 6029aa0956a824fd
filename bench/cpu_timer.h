// CPU time of the calling thread, and the best of several blocks of repetitions: on a machine
// shared with other builds, wall time mostly measures the neighbours.
#pragma once

#include <algorithm>
#include <ctime>

namespace tb::bench {

inline double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Runs `step` blocks x reps times and returns the CPU seconds per call of the fastest block.
template <class F>
double BestPerCall(int blocks, int reps, F&& step) {
    double best = 1e300;
    for (int b = 0; b < blocks; ++b) {
        const double start = ThreadSeconds();
        for (int r = 0; r < reps; ++r) step();
        best = std::min(best, (ThreadSeconds() - start) / reps);
    }
    return best;
}

}  // namespace tb::bench
