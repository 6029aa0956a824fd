// Transition kinds the game defines with its own scripts.
#include "world/transitions.h"

#include <string>

#include "functions/register.h"
#include "runner/runner.h"
#include "script/registry.h"
#include "world/world.h"

namespace tb {

namespace {

void transition_define(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    // A non-string name returns without touching result.
    if (!args[1].IsString()) return;
    // The kind is rounded from args[0], and DefineTransition's bool is reported as 1 or 0.
    const bool found = DefineTransition(r.world, RoundToInt32(args[0].real), args[1].text.view());
    result.SetReal(found ? 1 : 0);
}

void transition_exists(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    // A string kind becomes 0, which is below the built-in range, so the answer then rests on
    // TransitionExists alone.
    const int32_t kind = args[0].IsString() ? 0 : RoundToInt32(args[0].real);
    // For kinds 1 to kBuiltinTransitions the answer is 1 without asking the world.
    const bool builtin = kind >= 1 && kind <= kBuiltinTransitions;
    result.SetReal(builtin || (TransitionExists(r.world, kind)) ? 1 : 0);
}

}  // namespace

void RegisterTransitionFunctions(FunctionRegistry& r) {
    r.Register("transition_define", &transition_define, 2);
    r.Register("transition_exists", &transition_exists, 1);
}

}  // namespace tb
