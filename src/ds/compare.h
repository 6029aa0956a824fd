// The value order shared by every data structure: reals within the precision are equal,
// texts compare by bytes, and a real is smaller than any text.
#pragma once

#include <algorithm>
#include <cmath>

#include "script/value.h"

namespace tb {

constexpr double kDefaultDsPrecision = 0.00000001;

// The precision is game-wide (ds_set_precision) and kept as its absolute value; 0 makes
// the tolerance relative: max(min(|a|, |b|) * 1e-12, 1e-12).
void SetDsPrecision(double precision);
double DsPrecision();

namespace ds_detail {
extern double precision;
}

// -1, 0 or 1. Inline: the map's searches call it a score of times per operation.
inline int CompareValues(const RValue& a, const RValue& b) {
    if (a.IsString() != b.IsString()) return a.IsString() ? 1 : -1;
    if (a.IsString()) {
        const int c = a.text.view().compare(b.text.view());
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    double eps = ds_detail::precision;
    if (eps == 0) eps = std::max(std::min(std::fabs(a.real), std::fabs(b.real)) * 1e-12, 1e-12);
    if (std::fabs(a.real - b.real) <= eps) return 0;
    return a.real < b.real ? -1 : 1;
}

}  // namespace tb
