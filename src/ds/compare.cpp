/*
 * Keeps the precision that data-structure comparisons read, set by SetDsPrecision.
 */
#include "ds/compare.h"

namespace tb {

namespace ds_detail {
double precision = kDefaultDsPrecision;
}

void SetDsPrecision(double precision) {
    ds_detail::precision = std::fabs(precision);
}

double DsPrecision() {
    return ds_detail::precision;
}

}  // namespace tb
