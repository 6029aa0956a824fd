// The value order shared by every data structure: reals within the precision are equal,
// texts compare by bytes, and a real is smaller than any text.
#pragma once

#include <algorithm>
#include <cmath>

#include "script/value.h"

namespace tb {

// A game's precision until ds_set_precision, which keeps the absolute value of its argument.
// 0 makes the tolerance relative: max(min(|a|, |b|) * 1e-12, 1e-12).
inline constexpr double kDefaultDsPrecision = 0.00000001;

// Where a structure reads the precision of the game that owns it (DataStructures::precision),
// so that ds_set_precision reaches that game's structures and no other game's. Assigning a
// structure (a copy, a clear, a read) leaves it with the game it had: assignment keeps the
// target. A structure made outside any game reads the default.
class PrecisionRef {
  public:
    PrecisionRef() = default;
    explicit PrecisionRef(const double* precision) : precision_(precision) {}
    PrecisionRef(const PrecisionRef&) = default;
    PrecisionRef& operator=(const PrecisionRef&) { return *this; }

    double Get() const { return *precision_; }

  private:
    const double* precision_ = &kDefaultDsPrecision;
};

// -1, 0 or 1. Inline: the map's searches call it a score of times per operation, so the
// caller reads the precision once and hands it to every comparison.
inline int CompareValues(const RValue& a, const RValue& b, double precision) {
    if (a.IsString() != b.IsString()) return a.IsString() ? 1 : -1;
    if (a.IsString()) {
        const int c = a.text.view().compare(b.text.view());
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    double eps = precision;
    if (eps == 0) eps = std::max(std::min(std::fabs(a.real), std::fabs(b.real)) * 1e-12, 1e-12);
    if (std::fabs(a.real - b.real) <= eps) return 0;
    return a.real < b.real ? -1 : 1;
}

}  // namespace tb
