// Debugging functions.
#include <cstdio>

#include "functions/register.h"
#include "runner/runner.h"

namespace tb {

namespace {

void show_debug_message(Runner& r, CInstance*, CInstance*, int argc, RValue&, const RValue* args) {
    // Without an argument the text is empty: only the newline is written and the hook receives an
    // empty view.
    std::string_view text = argc > 0 ? args[0].text.view() : std::string_view();
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);  // a null data() is UB
    std::fputc('\n', stdout);
    std::fflush(stdout);
    // The host hook gets the same text after stdout has been flushed.
    if (r.engine.host.debug_message) r.engine.host.debug_message(text);
}

}  // namespace

void RegisterDebugFunctions(FunctionRegistry& r) {
    r.Register("show_debug_message", &show_debug_message, 1);
}

}  // namespace tb
