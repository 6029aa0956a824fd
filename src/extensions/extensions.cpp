/*
 * Binds and runs the extension packages' functions. PrepareExtensions sizes the slot table to the
 * largest function id, then gives each function's slot either an external-table id (library
 * functions) or a compiled code unit (script functions). InitialiseExtensions and
 * FinaliseExtensions share CallFileFunctions, which calls each file's named function through
 * CallExtension. CallExtension runs script code through CallCode, or hands library calls to
 * CallExternal, which turns a failed native call into a fatal runtime error. Calls by id find a
 * slot only after PrepareExtensions has filled the table.
 */
#include "extensions/extensions.h"

#include <algorithm>

#include "resources/game.h"
#include "script/code.h"
#include "script/engine.h"
#include "script/errors.h"
#include "script/interpreter.h"
#include "system/paths.h"
#include "world/instance.h"
#include "world/instance_ops.h"

namespace tb {

namespace {

constexpr const char* kSecurePackages = "In secure mode you cannot use extension packages.";

bool SecureMode(const ScriptEngine& engine) {
    return engine.settings.secure_mode;
}

// Null for a negative id or one past the table, so an id with no slot gives a failed call rather
// than an out-of-range read.
ExtensionSlot* Slot(Extensions& x, int id) {
    std::vector<ExtensionSlot>& slots = x.slots;
    return id >= 0 && size_t(id) < slots.size() ? &slots[size_t(id)] : nullptr;
}

// Walks the named function of every file (initialisation or finalisation).
bool CallFileFunctions(ScriptEngine& engine, Extensions& x, Game& game,
                       std::string CExtensionFile::*which, const char* missing) {
    for (const CExtensionPackage& package : game.extensions) {
        for (const CExtensionFile& file : package.files) {
            // `which` is a member pointer, so the same walk reads either init_function or
            // final_function; an empty name means the file has none.
            const std::string& name = file.*which;
            if (name.empty()) continue;
            // Secure mode is checked only once some file names a function, so a game whose files
            // name none still passes in secure mode.
            if (SecureMode(engine)) {
                ShowError(engine, kSecurePackages, true);
                return false;
            }
            auto fn = std::find_if(file.functions.begin(), file.functions.end(),
                                   [&](const CExtensionFunction& f) { return f.name == name; });
            if (fn == file.functions.end()) {
                ShowError(engine, missing + name, true);
                return false;
            }
            // A fresh instance, set up with zeros, serves as both self and other, so the function
            // runs without any live instance of the game.
            CInstance temporary;
            InitInstance(temporary, game, 0, 0, 0, 0);
            RValue result;
            // Clearing first leaves pending_message holding only this call's error when it fails.
            engine.ClearPending();
            if (!CallExtension(engine, x, fn->id, &temporary, &temporary, 0, nullptr, result)) {
                // The message is copied out and the pending state cleared before ShowError reports
                // it.
                const std::string text = engine.errors.pending_message;
                engine.ClearPending();
                ShowError(engine, text, true);
                return false;
            }
        }
    }
    return true;
}

}  // namespace

bool PrepareExtensions(ScriptEngine& engine, Extensions& x, Game& game,
                       const std::string& temp_dir) {
    // largest starts at -1, so with no functions the table gets no slots, and negative ids never
    // raise it. Example: ids 0, 3 and 7 give eight slots; slots 1, 2 and 4 to 6 keep external -1
    // and null code.
    int32_t largest = -1;
    for (const CExtensionPackage& package : game.extensions)
        for (const CExtensionFile& file : package.files)
            for (const CExtensionFunction& fn : file.functions) largest = std::max(largest, fn.id);
    x.slots.assign(size_t(largest + 1), {});

    for (CExtensionPackage& package : game.extensions) {
        for (CExtensionFile& file : package.files) {
            for (CExtensionFunction& fn : file.functions) {
                if (fn.id < 0) continue;  // no id can reach it
                ExtensionSlot& slot = x.slots[size_t(fn.id)];
                slot.name = fn.name;
                if (file.kind == CExtensionFile::kLibrary) {
                    const std::string library =
                        JoinPath(JoinPath(temp_dir, package.folder_name), file.file_name);
                    // Only the first argc flags are set, with argc clamped to [0,
                    // kMaxExternalArguments], so the loop stays inside the array; argument type 1
                    // marks a string.
                    std::array<bool, kMaxExternalArguments> strings{};
                    const int argc = std::clamp(fn.argument_count, 0, kMaxExternalArguments);
                    for (int i = 0; i < argc; ++i)
                        strings[size_t(i)] = fn.argument_types[size_t(i)] == 1;
                    // Any calling convention other than kCdecl binds as stdcall.
                    const int32_t convention = fn.calling_convention == CExtensionFunction::kCdecl
                                                   ? kDllCdecl
                                                   : kDllStdcall;
                    slot.external =
                        x.external.Define(library, fn.external_name, convention,
                                          fn.result_type == 1, fn.argument_count, strings.data());
                    slot.symbol = fn.external_name;
                    slot.code = nullptr;
                } else if (file.kind == CExtensionFile::kScript && !fn.code.empty()) {
                    auto unit = std::make_shared<CCode>(fn.code, false);
                    if (!unit->Compile(engine)) {
                        ShowError(engine,
                                  "COMPILATION ERROR in extension package " + package.name + "\r" +
                                      engine.errors.pending_message,
                                  true);
                        return false;
                    }
                    // The source text is dropped once compiled; the slot's shared pointer now owns
                    // the unit.
                    fn.code.clear();
                    slot.code = std::move(unit);
                }
            }
        }
    }
    return true;
}

bool InitialiseExtensions(ScriptEngine& engine, Extensions& x, Game& game) {
    return CallFileFunctions(engine, x, game, &CExtensionFile::init_function,
                             "Could not locate initialization function ");
}

bool FinaliseExtensions(ScriptEngine& engine, Extensions& x, Game& game) {
    return CallFileFunctions(engine, x, game, &CExtensionFile::final_function,
                             "Could not locate finalization function ");
}

bool CallExtension(ScriptEngine& engine, Extensions& x, int id, CInstance* self, CInstance* other,
                   int argc, const RValue* args, RValue& result) {
    // Result is set to real 0 before any check, so every failure path leaves that value.
    result = RValue::Real(0);
    ExtensionSlot* slot = Slot(x, id);
    if (!slot) return false;
    if (SecureMode(engine)) {
        engine.ClearPending();
        engine.ReportPending(kSecurePackages);
        return false;
    }
    if (slot->code) {
        // Held while it runs: nothing a script does can drop it, but the slot may move.
        std::shared_ptr<CCode> code = slot->code;
        const std::string name = slot->name;
        if (CallCode(engine, *code, self, other, result, args, argc)) return true;
        // The prefix goes in front of the error the code left pending, so the report names the
        // extension function.
        engine.errors.pending_message.insert(0, "In extension function " + name + ":\r");
        return false;
    }
    // A library call always gives true here, because CallExternal reports its own failure.
    CallExternal(engine, x.external, slot->external, argc, args, result);
    return true;
}

void CallExternal(ScriptEngine& engine, ExternalFunctions& table, int external_id, int argc,
                  const RValue* args, RValue& result) {
    if (table.Call(external_id, argc, args, result)) return;
    // The native state is suspect now: the report always reaches the log, and the game ends.
    const bool write_errors = engine.settings.write_errors;
    // write_errors is forced on for this one report and then restored, so the engine's setting is
    // left as it was.
    engine.settings.write_errors = true;
    ShowRuntimeError(engine, "Error in external function " + table.Name(external_id), true);
    engine.settings.write_errors = write_errors;
    result = RValue::Real(0);
}

}  // namespace tb
