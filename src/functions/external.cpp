// Functions of host shared libraries: defining, calling and freeing them.
#include <array>
#include <string>

#include "extensions/extensions.h"
#include "functions/arguments.h"
#include "functions/register.h"
#include "runner/runner.h"
#include "script/errors.h"

namespace tb {

namespace {

constexpr const char* kSecureDlls = "In secure mode you cannot use DLLs";
constexpr const char* kDefineFailed = "Error defining an external function.";

// Refuses in secure mode, with the script error.
bool Allowed(Runner& r) {
    // The define functions set their result to -1 before this check, so a refusal in secure mode
    // leaves -1. The call and free functions do nothing beyond showing the error.
    if (!r.engine.settings.secure_mode) return true;
    ShowRuntimeError(r.engine, kSecureDlls, false);
    return false;
}

std::string Text(const RValue& v) {
    // A value that is not text becomes an empty name rather than an error, and that empty name
    // still goes on to Define or Free.
    return v.IsString() ? std::string(v.text.view()) : std::string();
}

// Defines from (dll, name) with the signature; -1 and the error when it fails.
double Define(Runner& r, const RValue* args, int32_t convention, bool string_result, int argc,
              const bool* strings) {
    const int id = r.extensions.external.Define(Text(args[0]), Text(args[1]), convention,
                                                string_result, argc, strings);
    // The id from the extension table is returned unchanged, so a failure gives the game that
    // negative id after the error is shown.
    if (id < 0) ShowRuntimeError(r.engine, kDefineFailed, false);
    return id;
}

void external_define(Runner& r, CInstance*, CInstance*, int argc, RValue& result,
                     const RValue* args) {
    result = RValue::Real(-1);
    if (!Allowed(r)) return;
    // The arguments are dll, name, calling convention, result type, argument count, then one type
    // per argument. Without the count at index 4, nothing else can be checked.
    if (argc <= 4) {
        ShowRuntimeError(r.engine, "Wrong number of arguments to external_define()", false);
        return;
    }
    const int count = Int(args[4]);
    if (count < 0 || count > kMaxExternalArguments) {
        ShowRuntimeError(r.engine, "DLL functions can have at most 16 arguments", false);
        return;
    }
    // The count must match the trailing type arguments exactly. For example, a count of 2 needs
    // argc 7: five fixed values plus two types.
    if (argc != count + 5) {
        ShowRuntimeError(r.engine, "Wrong number of arguments to external_define()", false);
        return;
    }
    std::array<bool, kMaxExternalArguments> strings{};
    for (int i = 0; i < count; ++i) {
        const int type = Int(args[5 + i]);
        // Above four arguments, every type must be real. With a count of 5 and any argument typed
        // as text, the whole define is refused and the result stays -1.
        if (count > 4 && type != kTypeReal) {
            ShowRuntimeError(
                r.engine, "DLL functions with more than 4 arguments cannot have string arguments",
                false);
            return;
        }
        // For four or fewer arguments, any type other than kTypeString is treated as real.
        strings[size_t(i)] = type == kTypeString;
    }
    // The convention is read from index 2, and the result is text only when index 3 equals
    // kTypeString.
    result = RValue::Real(
        Define(r, args, Int(args[2]), Int(args[3]) == kTypeString, count, strings.data()));
}

void external_call(Runner& r, CInstance*, CInstance*, int argc, RValue& result,
                   const RValue* args) {
    // With no id argument nothing is called and the result is left as it was. Otherwise the argc -
    // 1 values after the id are passed to the function.
    if (!Allowed(r) || argc < 1) return;
    CallExternal(r.engine, r.extensions.external, Int(args[0]), argc - 1, args + 1, result);
}

void external_free(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    if (!Allowed(r)) return;
    // Frees by library name, not by a function id.
    r.extensions.external.Free(Text(args[0]));
}

// external_defineN for N up to 4: dll, name, N argument types, result type.
template <int N>
void DefineTyped(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    result = RValue::Real(-1);
    if (!Allowed(r)) return;
    std::array<bool, kMaxExternalArguments> strings{};
    // The argument types sit at indexes 2 to 1 + N and the result type follows at 2 + N. For
    // example, external_define2 reads types from 2 and 3 and the result type from 4. The
    // convention is always kDllCdecl.
    for (int i = 0; i < N; ++i) strings[size_t(i)] = Int(args[2 + i]) == kTypeString;
    result = RValue::Real(
        Define(r, args, kDllCdecl, Int(args[2 + N]) == kTypeString, N, strings.data()));
}

// external_defineN for N from 5: dll, name, result type; every argument a real.
template <int N>
void DefineReals(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    result = RValue::Real(-1);
    if (!Allowed(r)) return;
    std::array<bool, kMaxExternalArguments> strings{};
    // The strings array stays all false, so every argument is passed as a real; only the result
    // type at index 2 is read.
    result =
        RValue::Real(Define(r, args, kDllCdecl, Int(args[2]) == kTypeString, N, strings.data()));
}

template <int N>
void CallFixed(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    if (!Allowed(r)) return;
    // N is fixed by the template, and the values after the id at index 0 are passed as the
    // arguments.
    CallExternal(r.engine, r.extensions.external, Int(args[0]), N, args + 1, result);
}

}  // namespace

// For N up to 4, defineN takes N + 3 values; from 5 on it takes 3; callN takes N + 1. The two
// general forms are registered with -1 and check their own argument counts.
void RegisterExternalFunctions(FunctionRegistry& r) {
    r.Register("external_define", &external_define, -1);
    r.Register("external_call", &external_call, -1);
    r.Register("external_free", &external_free, 1);
    r.Register("external_define0", &DefineTyped<0>, 3);
    r.Register("external_call0", &CallFixed<0>, 1);
    r.Register("external_define1", &DefineTyped<1>, 4);
    r.Register("external_call1", &CallFixed<1>, 2);
    r.Register("external_define2", &DefineTyped<2>, 5);
    r.Register("external_call2", &CallFixed<2>, 3);
    r.Register("external_define3", &DefineTyped<3>, 6);
    r.Register("external_call3", &CallFixed<3>, 4);
    r.Register("external_define4", &DefineTyped<4>, 7);
    r.Register("external_call4", &CallFixed<4>, 5);
    r.Register("external_define5", &DefineReals<5>, 3);
    r.Register("external_call5", &CallFixed<5>, 6);
    r.Register("external_define6", &DefineReals<6>, 3);
    r.Register("external_call6", &CallFixed<6>, 7);
    r.Register("external_define7", &DefineReals<7>, 3);
    r.Register("external_call7", &CallFixed<7>, 8);
    r.Register("external_define8", &DefineReals<8>, 3);
    r.Register("external_call8", &CallFixed<8>, 9);
}

}  // namespace tb
