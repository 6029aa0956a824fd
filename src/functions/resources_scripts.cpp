// Script and time line resources at run time: script text and calls by index, time lines and
// their moments.
#include <algorithm>
#include <memory>

#include "functions/register.h"
#include "functions/resource_rules.h"
#include "gamefile/stream.h"
#include "resources/script.h"
#include "resources/timeline.h"
#include "runner/compile_stages.h"
#include "script/interpreter.h"

namespace tb {

namespace {

using namespace resource_rules;

// A script's arguments beyond this many are dropped.
constexpr int kScriptExecuteArguments = 15;

std::string TextOf(const CScript& s) {
    try {
        return s.GetScriptText();
    } catch (const StreamError&) {
        return std::string();  // a damaged text block reads as no text
    }
}

void script_execute(Runner& r, CInstance* self, CInstance* other, int argc, RValue& result,
                    const RValue* args) {
    if (argc < 1 || !Lookup<CScript>(r, args[0])) {
        ShowRuntimeError(r.engine, "Trying to execute non-existing script.", false);
        return;
    }
    const int count = std::clamp(argc - 1, 0, kScriptExecuteArguments);
    if (CallScript(r.engine, IndexArg(args[0]), self, other, result, args + 1, count)) return;
    result.SetReal(0);
    if (r.engine.errors.pending) {
        const std::string message = r.engine.errors.pending_message;
        r.engine.ClearPending();
        ShowRuntimeError(r.engine, message, false);
    }
}

// --- time lines

void timeline_add(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue*) {
    result.SetReal(Append(r.game, std::make_unique<CTimeLine>()));
}

void timeline_delete(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    if (!Require<CTimeLine>(r, args[0], "Trying to delete non-existing timeline.")) return;
    Retire<CTimeLine>(r.game, IndexArg(args[0]));
    result.SetReal(1);
}

void MomentClear(Runner&, CTimeLine& t, const RValue* a) {
    t.DeleteMoment(IntArg(a[0]));
}

// Appends a code action to the moment (made when missing) and compiles it at once, with the
// moment as the context of a compile error.
void MomentAdd(Runner& r, CTimeLine& t, const RValue* a) {
    const int32_t time = IntArg(a[0]);
    CEvent& moment = t.AddMoment(time);
    CAction& action = moment.AddCodeAction(TextArg(a[1]));
    int32_t index = -1;
    for (int i = 0; i < r.game.timelines.Count(); ++i)
        if (r.game.timelines.Get(i) == &t) index = i;
    const EventContext saved = r.engine.event;
    r.engine.event = {index, kTimeLineEventType, time, int32_t(moment.actions.size()) - 1};
    CompileAction(r.engine, action);
    r.engine.event = saved;
}

}  // namespace

void RegisterScriptResourceFunctions(FunctionRegistry& r) {
    RegisterNameFunctions(r, "script", &ExistsFunction<CScript>, &NameFunction<CScript>);
    r.Register("script_get_text", &TextGetter<CScript, &TextOf>, 1);
    r.Register("script_execute", &script_execute, -1);
}

void RegisterTimeLineResourceFunctions(FunctionRegistry& r) {
    RegisterNameFunctions(r, "timeline", &ExistsFunction<CTimeLine>, &NameFunction<CTimeLine>);
    r.Register("timeline_add", &timeline_add, 0);
    r.Register("timeline_delete", &timeline_delete, 1);
    r.Register("timeline_moment_clear", &Setter<CTimeLine, &MomentClear>, 2);
    r.Register("timeline_moment_add", &Setter<CTimeLine, &MomentAdd>, 3);
}

}  // namespace tb
