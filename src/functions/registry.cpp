// Registry values of the game's own key and, with the _ext functions, anywhere under the
// current root. Read failures are silent; secure mode refuses the _ext writes.
#include <string>

#include "functions/arguments.h"
#include "functions/register.h"
#include "resources/game.h"
#include "runner/runner.h"
#include "script/errors.h"
#include "system/system_state.h"

namespace tb {

namespace {

// Every handler here shares this built-in signature. The two instance pointers and the int go
// unnamed, and result is marked maybe_unused because the write and root-setting handlers never set
// it.
#define REGISTRY_FN(name)                                                              \
    void name(Runner& r, CInstance*, CInstance*, int, [[maybe_unused]] RValue& result, \
              [[maybe_unused]] const RValue* args)

// "\Software\Plumwright\" + the game id, under the current user.
std::string GameKey(const Runner& r) {
    // Rebuilt on each call from the current game id, so a game with id 42 reads and writes under a
    // key ending in \42.
    return "\\Software\\Plumwright\\" + std::to_string(r.game.game_id);
}

Registry& Reg(Runner& r) {
    return r.system.registry;
}

REGISTRY_FN(registry_write_string) {
    Reg(r).WriteString(GameKey(r), args[0].text.view(), args[1].text.view());
}

REGISTRY_FN(registry_write_real) {
    Reg(r).WriteReal(GameKey(r), args[0].text.view(), Number(args[1]));
}

REGISTRY_FN(registry_read_string) {
    // A missing value comes back as an empty string through value_or, so it cannot be told apart
    // from a stored empty string.
    result.SetString(RString(Reg(r).ReadString(GameKey(r), args[0].text.view()).value_or("")));
}

REGISTRY_FN(registry_read_real) {
    // Likewise, a missing value reads as 0, the same as a stored 0.
    result.SetReal(Reg(r).ReadReal(GameKey(r), args[0].text.view()).value_or(0));
}

REGISTRY_FN(registry_exists) {
    // Opening the key creates it.
    Reg(r).CreateKey(GameKey(r));
    // Gives 1 when the value exists and 0 otherwise, including when the value is absent from a key
    // that the line above has just created.
    result.SetReal(Reg(r).ValueExists(GameKey(r), args[0].text.view()) ? 1 : 0);
}

// Returns true only in secure mode, after a non-fatal runtime error naming the key. Callers then
// return before writing and leave result untouched.
bool RefuseWrite(Runner& r, const std::string& key) {
    if (!r.engine.settings.secure_mode) return false;
    ShowRuntimeError(r.engine, "In Secure mode you cannot write registry entries in " + key, false);
    return true;
}

REGISTRY_FN(registry_write_string_ext) {
    std::string key = args[0].text.str();
    if (RefuseWrite(r, key)) return;
    // The _ext writes use the root last chosen with registry_set_root, whereas the game-key writes
    // pass no root.
    Reg(r).WriteString(key, args[1].text.view(), args[2].text.view(), r.system.registry_root);
}

REGISTRY_FN(registry_write_real_ext) {
    std::string key = args[0].text.str();
    if (RefuseWrite(r, key)) return;
    Reg(r).WriteReal(key, args[1].text.view(), Number(args[2]), r.system.registry_root);
}

REGISTRY_FN(registry_read_string_ext) {
    result.SetString(
        RString(Reg(r)
                    .ReadString(args[0].text.view(), args[1].text.view(), r.system.registry_root)
                    .value_or("")));
}

REGISTRY_FN(registry_read_real_ext) {
    result.SetReal(Reg(r)
                       .ReadReal(args[0].text.view(), args[1].text.view(), r.system.registry_root)
                       .value_or(0));
}

REGISTRY_FN(registry_exists_ext) {
    // The root is read once so that creating the key and checking the value use the same root.
    RegistryRoot root = r.system.registry_root;
    // Opening the key creates it, but secure mode writes nothing outside the game's own key.
    if (!r.engine.settings.secure_mode) Reg(r).CreateKey(args[0].text.view(), root);
    result.SetReal(Reg(r).ValueExists(args[0].text.view(), args[1].text.view(), root) ? 1 : 0);
}

REGISTRY_FN(registry_set_root) {
    // The chosen root stays in the system state and affects only later _ext calls, since the
    // game-key functions never pass it.
    r.system.registry_root = RegistryRootFromNumber(Int(args[0]));
}

}  // namespace

// The counts are the argument counts each handler reads: each _ext variant takes the key as one
// extra leading argument.
void RegisterRegistryFunctions(FunctionRegistry& r) {
    r.Register("registry_write_string", &registry_write_string, 2);
    r.Register("registry_write_real", &registry_write_real, 2);
    r.Register("registry_read_string", &registry_read_string, 1);
    r.Register("registry_read_real", &registry_read_real, 1);
    r.Register("registry_exists", &registry_exists, 1);
    r.Register("registry_write_string_ext", &registry_write_string_ext, 3);
    r.Register("registry_write_real_ext", &registry_write_real_ext, 3);
    r.Register("registry_read_string_ext", &registry_read_string_ext, 2);
    r.Register("registry_read_real_ext", &registry_read_real_ext, 2);
    r.Register("registry_exists_ext", &registry_exists_ext, 2);
    r.Register("registry_set_root", &registry_set_root, 1);
}

}  // namespace tb
