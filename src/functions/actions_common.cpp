/*
 * Positions are offset by the caller's coordinate only when the relative box is ticked and a
 * caller exists.
 */
#include "functions/actions_common.h"

#include "system/real_text.h"
#include "world/instance.h"

namespace tb::actions {

// Example: x 100 and argument 5 give 105 relative, 5 otherwise or with no caller.
double RelX(const Runner& r, const CInstance* self, const RValue& v) {
    return Relative(r) && self ? self->x + Number(v) : Number(v);
}

double RelY(const Runner& r, const CInstance* self, const RValue& v) {
    return Relative(r) && self ? self->y + Number(v) : Number(v);
}

std::string TextOf(const RValue& v) {
    return v.IsString() ? v.text.str() : RealToString(v.real);
}

}  // namespace tb::actions
