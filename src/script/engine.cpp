/*
 * Resolves the names the compiler meets into variable ids, function ids and resource indices. It
 * also keeps the first pending error until it is cleared and finds live instances of the current
 * room by id. Function ids fall into three bands: built-ins at their registry index, scripts
 * offset by kScriptIdBase, and extension functions offset by kExtensionIdBase. ArgumentCount tells
 * these bands apart by testing the highest base first.
 */
#include "script/engine.h"

#include "resources/extension_package.h"
#include "resources/game.h"
#include "resources/room.h"
#include "script/code.h"
#include "world/instance.h"

namespace tb {

ScriptEngine::ScriptEngine(Runner& owner) : runner(owner) {
    DefineBuiltinConstants(constants);
    ResetGlobals();
}

ScriptEngine::~ScriptEngine() = default;

int32_t ScriptEngine::VariableIdOf(std::string_view name) {
    int builtin = builtin_variables.Find(name);
    // A built-in name shadows a user variable of the same name; every other name is mapped through
    // names.UserId.
    return builtin >= 0 ? builtin : names.UserId(name);
}

std::string ScriptEngine::VariableNameOf(int32_t id) const {
    if (id < kBuiltinVariableLimit) {
        const BuiltinVariable* v = builtin_variables.At(id);
        return v ? v->name : "<unknown built-in variable>";
    }
    return names.UserName(id);
}

int32_t ScriptEngine::FindFunction(std::string_view name) const {
    if (game) {
        // Scripts are searched before extensions and built-ins, so a script named like a built-in
        // function takes that name over.
        int script = game->scripts.Find(name);
        if (script >= 0) return kScriptIdBase + script;
        int ext = FindExtensionFunction(game->extensions, name);
        if (ext >= 0) return kExtensionIdBase + ext;
    }
    return functions.Find(name);
}

int32_t ScriptEngine::ArgumentCount(int32_t id) const {
    if (id >= kExtensionIdBase) {
        // An id no package defines lies outside every range.
        if (!game || ExtensionFunctionName(game->extensions, id - kExtensionIdBase).empty())
            return kNoSuchFunction;
        return ExtensionFunctionArgCount(game->extensions, id - kExtensionIdBase);
    }
    // Script ids report -1, meaning any count; the extension test must come first because
    // extension ids lie above the script base.
    if (id >= kScriptIdBase) return -1;
    if (id >= 0 && id < functions.Count()) return functions.At(id).argc;
    return kNoSuchFunction;
}

bool ScriptEngine::LookupValueName(std::string_view name, RValue& out) const {
    if (game) {
        // The first kind that has the name wins, and only its index is returned, so an object and
        // a sprite both named x give the object's index. Constants are consulted only when no
        // resource matches.
        int index = game->objects.Find(name);
        if (index < 0) index = game->sprites.Find(name);
        if (index < 0) index = game->sounds.Find(name);
        if (index < 0) index = game->backgrounds.Find(name);
        if (index < 0) index = game->paths.Find(name);
        if (index < 0) index = game->fonts.Find(name);
        if (index < 0) index = game->timelines.Find(name);
        if (index < 0) index = game->scripts.Find(name);
        if (index < 0) index = game->rooms.Find(name);
        if (index >= 0) {
            out = RValue::Real(index);
            return true;
        }
    }
    return constants.Find(name, out);
}

void ScriptEngine::ReportError(const CCode& code, int32_t position, std::string_view text) {
    if (errors.pending) return;  // only the first fault of a run or compile is reported
    errors.pending = true;
    errors.pending_message =
        ComposeCodeMessage(code.Text(), code.kind != kCodeProgram, position, text);
}

void ScriptEngine::ReportPending(std::string_view message) {
    if (errors.pending) return;
    errors.pending = true;
    errors.pending_message = std::string(message);
}

void ScriptEngine::ResetGlobals() {
    globals.Clear();
    globalvar.Reset();
}

CInstance* ScriptEngine::FindInstance(int32_t id) {
    if (!room) return nullptr;
    const auto& list = room->instances;
    auto live_at = [&](int pos) {
        if (pos < 0 || pos >= int(list.size())) return false;
        const CInstance* inst = list[size_t(pos)].get();
        return inst && inst->id == id && !inst->destroyed;
    };
    // Positions are remembered, not pointers, so each is rechecked for bounds, id and destruction
    // before use. With two slots, lookups alternating between two instances both hit.
    if (live_at(remembered_[0])) return list[size_t(remembered_[0])].get();
    if (live_at(remembered_[1])) return list[size_t(remembered_[1])].get();
    // On a miss the older slot takes the newer one's position and the scan result fills slot 0.
    // When nothing is found, both slots hold the same position.
    remembered_[1] = remembered_[0];
    // The scan runs from the last position to the first, so the highest matching position is the
    // one found.
    for (int i = int(list.size()) - 1; i >= 0; --i) {
        if (live_at(i)) {
            remembered_[0] = i;
            return list[size_t(i)].get();
        }
    }
    return nullptr;
}

}  // namespace tb
