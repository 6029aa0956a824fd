// Exporting and discarding the game's included files from scripts.
#include "functions/register.h"
#include "resources/game.h"
#include "runner/runner.h"

namespace tb {

namespace {

// Reads argument i as text, or gives an empty string when the call passed fewer than i + 1
// arguments, so a missing argument never indexes past argc.
std::string ArgText(int argc, const RValue* args, int i) {
    return i < argc ? args[i].text.str() : std::string();
}

// The engine's context, with secure-mode refusals reported as script errors.
IncludedFileContext ScriptContext(Runner& r) {
    // Starts from the runner's own context and overrides only the secure-mode flag and the error
    // callback; the callback captures the runner by reference, so the returned context is only
    // used during the call it is passed to.
    IncludedFileContext ctx = r.files;
    ctx.secure_mode = r.engine.settings.secure_mode;
    ctx.report_error = [&r](std::string_view text) { ShowRuntimeError(r.engine, text, false); };
    return ctx;
}

// An empty string means the operation succeeded; only a non-empty one becomes a runtime error.
void Report(Runner& r, const std::string& error) {
    if (!error.empty()) ShowRuntimeError(r.engine, error, false);
}

void export_include_file(Runner& r, CInstance*, CInstance*, int argc, RValue&, const RValue* args) {
    Report(r, ExportIncludedFileByName(r.game.included_files, ArgText(argc, args, 0),
                                       ScriptContext(r)));
}

void export_include_file_location(Runner& r, CInstance*, CInstance*, int argc, RValue&,
                                  const RValue* args) {
    Report(r, ExportIncludedFileToLocation(r.game.included_files, ArgText(argc, args, 0),
                                           ArgText(argc, args, 1), ScriptContext(r)));
}

void discard_include_file(Runner& r, CInstance*, CInstance*, int argc, RValue&,
                          const RValue* args) {
    Report(r, DiscardIncludedFileByName(r.game.included_files, ArgText(argc, args, 0)));
}

}  // namespace

// The number given with each name matches how many arguments that function reads.
void RegisterIncludedFileFunctions(FunctionRegistry& r) {
    r.Register("export_include_file", &export_include_file, 1);
    r.Register("export_include_file_location", &export_include_file_location, 2);
    r.Register("discard_include_file", &discard_include_file, 1);
}

}  // namespace tb
