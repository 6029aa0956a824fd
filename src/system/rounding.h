// Reals to integers as the language rounds them, below the language so that number text can
// use them too.
#pragma once

#include <cmath>
#include <cstdint>

namespace tb {

// Real to integer everywhere in the language: nearest, halves to the even neighbour. Values
// that have no 64-bit integer (NaN, magnitude 2^63 or more) give 0.
inline int64_t RoundToInt64(double v) {
    if (!(v > -9223372036854775808.0 && v < 9223372036854775808.0)) return 0;
    const int64_t whole = int64_t(v);
    if (double(whole) == v) return whole;  // the common case, without a library call
    return int64_t(std::nearbyint(v));     // the default rounding mode is to nearest, ties even
}
// Where a 32-bit integer is stored: the low 32 bits of the rounded value.
inline int32_t RoundToInt32(double v) {
    return int32_t(uint32_t(uint64_t(RoundToInt64(v))));
}

}  // namespace tb
