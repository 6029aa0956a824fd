// Reading the arguments of built-in functions: a string where a number is expected counts as 0.
#pragma once

#include <cstdint>

#include "script/registry.h"
#include "script/value.h"

namespace tb {

inline double Number(const RValue& v) {
    return v.IsString() ? 0 : v.real;
}

inline int32_t Int(const RValue& v) {
    return RoundToInt32(Number(v));
}

inline bool Flag(const RValue& v) {
    return IsTrue(Number(v));
}

// The handler of a function whose fast form does all the work: each argument where it is, real
// 0 past argc (a fast form reads exactly its function's count).
inline const RValue kAbsentArgument;
template <FastFunction F>
void ViaFast(Runner& r, CInstance*, CInstance*, int argc, RValue& result, const RValue* args) {
    const RValue* in[kMaxFastArguments];
    for (int i = 0; i < kMaxFastArguments; ++i) in[i] = i < argc ? args + i : &kAbsentArgument;
    F(r, result, in);
}
// Registers F's handler and F as its fast form.
template <FastFunction F>
int RegisterFast(FunctionRegistry& r, std::string_view name, int32_t argc) {
    return r.Register(name, &ViaFast<F>, argc, F);
}

}  // namespace tb
