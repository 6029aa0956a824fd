// tamberlo --registry / --registry-set / --registry-delete: the per-user store from the
// command line.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tb {

class Registry;

// --registry, --registry-set KEY NAME VALUE, --registry-delete KEY [NAME]: change or list the
// per-user registry store instead of running a game.
struct RegistryCommand {
    enum class Kind { kNone, kList, kSet, kDelete } kind = Kind::kNone;
    std::vector<std::string> args;  // KEY NAME VALUE, or KEY [NAME]
};

// Lists as "[ROOT\KEY]" lines followed by "NAME = VALUE" lines (strings quoted with C escapes,
// reals as numbers). KEY may start with a root name (HKEY_LOCAL_MACHINE, HKLM ...; the current
// user otherwise). A VALUE that reads as a number is stored as a real, any other as a string;
// "string:TEXT" and "real:NUMBER" say which. The exit status: 0 done, 1 failed or not found.
int RunRegistryCommand(const RegistryCommand& command, Registry& registry, std::FILE* out,
                       std::FILE* err);

}  // namespace tb
