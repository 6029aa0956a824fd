/*
 * Registers and looks up built-in functions, built-in variables and constants by name. Each
 * Register or Define appends an entry whose vector position is its id and records the name in a
 * hash map. Functions and variables keep the first id registered for a name, while constants keep
 * the latest. An unknown name gives -1, or false for constants.
 */
#include "script/registry.h"

#include <cstdio>

namespace tb {

int FunctionRegistry::Register(std::string_view name, BuiltinFunction handler, int32_t argc,
                               FastFunction fast) {
    // A fast form survives only with an exact count of 1 to kMaxFastArguments; argc -1 drops it,
    // so calls go through the handler.
    if (argc < 1 || argc > kMaxFastArguments) fast = nullptr;
    int id = int(entries_.size());
    entries_.push_back(FunctionEntry{std::string(name), handler, argc, fast});
    // A repeated name still gets its own entry and id, but Find keeps returning the first one.
    first_.try_emplace(std::string(name), id);  // the first registration of a name wins
    return id;
}

int FunctionRegistry::Find(std::string_view name) const {
    auto it = first_.find(std::string(name));
    return it == first_.end() ? -1 : it->second;
}

int BuiltinVariableTable::Register(std::string_view name, BuiltinGetter get, BuiltinSetter set) {
    // The 501st registration reports the message and returns -1 without appending, so ids stay in
    // 0 to 499.
    if (int(entries_.size()) >= kLimit) {
        constexpr std::string_view kMessage = "INTERNAL ERROR: Adding too many variables";
        if (message)
            message(kMessage);
        else
            std::fprintf(stderr, "%.*s\n", int(kMessage.size()), kMessage.data());
        return -1;
    }
    int id = int(entries_.size());
    entries_.push_back(BuiltinVariable{std::string(name), get, set});
    lookup_.try_emplace(std::string(name), id);
    return id;
}

int BuiltinVariableTable::Find(std::string_view name) const {
    auto it = lookup_.find(std::string(name));
    return it == lookup_.end() ? -1 : it->second;
}

void ConstantTable::Define(std::string_view name, const RValue& value) {
    std::string key(name);
    // Defining x as 1 and then as 2 makes Find return 2, while Entries() still lists both.
    latest_[key] = int(entries_.size());  // hides any earlier definition of the name
    entries_.emplace_back(std::move(key), value);
}

bool ConstantTable::Find(std::string_view name, RValue& out) const {
    auto it = latest_.find(std::string(name));
    if (it == latest_.end()) return false;
    out = entries_[size_t(it->second)].second;
    return true;
}

}  // namespace tb
