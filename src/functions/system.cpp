// Clipboard, window handle and process priority.
#include "functions/register.h"
#include "runner/runner.h"
#include "system/clipboard.h"
#include "system/priority.h"

namespace tb {

namespace {

// The answer is a real: 1 when the clipboard holds text, else 0.
void clipboard_has_text(Runner&, CInstance*, CInstance*, int, RValue& result, const RValue*) {
    result.SetReal(ClipboardHasText() ? 1 : 0);
}

void clipboard_get_text(Runner&, CInstance*, CInstance*, int, RValue& result, const RValue*) {
    result.SetString(RString(ClipboardText()));
}

void clipboard_set_text(Runner&, CInstance*, CInstance*, int argc, RValue&, const RValue* args) {
    if (argc >= 1) SetClipboardText(args[0].text.view());
}

void window_handle(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue*) {
    // The host's window_handle hook may be unset, and then the result is 0.
    result.SetReal(r.engine.host.window_handle ? r.engine.host.window_handle() : 0);
}

// With no argument the call does nothing.
void set_program_priority(Runner&, CInstance*, CInstance*, int argc, RValue&, const RValue* args) {
    if (argc < 1) return;
    const int64_t p = RoundToInt64(args[0].real);
    // The rounded argument is passed on only within -3..3; anything else, such as 5 or -4, becomes
    // 0.
    SetProgramPriority(p >= -3 && p <= 3 ? int(p) : 0);
}

}  // namespace

// The last number given to each Register call matches how many arguments that handler reads.
void RegisterSystemFunctions(FunctionRegistry& r) {
    r.Register("clipboard_has_text", &clipboard_has_text, 0);
    r.Register("clipboard_get_text", &clipboard_get_text, 0);
    r.Register("clipboard_set_text", &clipboard_set_text, 1);
    r.Register("window_handle", &window_handle, 0);
    r.Register("set_program_priority", &set_program_priority, 1);
}

}  // namespace tb
