/*
 * Turns the game's stored source into compiled code before a run: every script, the actions of
 * every object event and time-line moment, and extension constants defined in the engine.
 * CompileAllObjects and CompileAllTimeLines set engine.event to the event being compiled, and
 * CompileEvent fills in its action slot, so the engine knows where it is while compiling. Each
 * stage stops at the first failure, shows an error with the engine's pending message, and returns
 * false. Compiling an action consumes its Code and ArgumentTexts, so a second call on the same
 * action would find them empty.
 */
#include "runner/compile_stages.h"

#include <memory>
#include <string>

#include "resources/game.h"
#include "script/code.h"
#include "script/engine.h"
#include "script/errors.h"

namespace tb {

namespace {

// Separates the error headline from the compiler's message.
constexpr char kCR = '\r';

// Argument kinds that are plain text, never compiled.
constexpr int32_t kArgumentString = 1;
// A kind 2 argument is decided per text below: text starting with a quote is stored as a plain
// string, anything else is compiled as an expression, and the choice is written back into
// ArgumentKinds.
constexpr int32_t kArgumentStringOrExpression = 2;
constexpr int32_t kArgumentText = 15;

bool StartsWithQuote(const std::string& t) {
    return !t.empty() && (t[0] == '"' || t[0] == '\'');
}

// Actions compile in order with their index recorded in the engine; the first failing action ends
// the event.
bool CompileEvent(ScriptEngine& engine, CEvent& event) {
    for (size_t i = 0; i < event.actions.size(); ++i) {
        engine.event.action = int32_t(i);
        if (!CompileAction(engine, event.actions[i])) return false;
    }
    return true;
}

}  // namespace

bool CompileAction(ScriptEngine& engine, CAction& a) {
    const std::vector<std::string>& texts = a.ArgumentTexts;
    auto text = [&](size_t i) { return i < texts.size() ? texts[i] : std::string(); };
    std::string code = a.Code;
    // Kinds 6 and 7 become plain code actions, and their argument count drops to 0 so no argument
    // is compiled below; name "hp", value "5" with Relative gives "hp += 5".
    if (a.Kind == 6) {  // variable: name, value and the relative flag become an assignment
        code = text(0) + (a.Relative ? " += " : " = ") + text(1);
        a.Kind = 0;
        a.ArgumentCount = 0;
    } else if (a.Kind == 7) {  // code
        code = text(0);
        a.Kind = 0;
        a.ArgumentCount = 0;
    }
    // Only ExecType 2 actions carry code; it compiles in the same mode as scripts (false), while
    // argument texts use the mode also used for debugger watches (true).
    if (a.ExecType == 2) {
        auto unit = std::make_shared<CCode>(code, false);
        if (!unit->Compile(engine)) {
            ShowRuntimeError(engine,
                             std::string("COMPILATION ERROR in code action") + kCR +
                                 engine.errors.pending_message,
                             true);
            return false;
        }
        a.code = std::move(unit);
    }
    // Cleared whether or not any code was compiled.
    a.Code.clear();

    // The count is the smallest of ArgumentCount (negative counts as 0), the kinds and the texts,
    // so no index below runs past either vector; ArgumentCount 3 with 2 texts compiles 2
    // arguments.
    size_t count = a.ArgumentCount > 0 ? size_t(a.ArgumentCount) : 0;
    count = std::min({count, a.ArgumentKinds.size(), texts.size()});
    a.arguments.assign(count, {});
    for (size_t i = 0; i < count; ++i) {
        int32_t& kind = a.ArgumentKinds[i];
        if (kind == kArgumentStringOrExpression) kind = StartsWithQuote(texts[i]) ? 0 : 1;
        if (kind == kArgumentString || kind == kArgumentText) {
            a.arguments[i].value = RValue::String(RString(texts[i]));
            continue;
        }
        auto unit = std::make_shared<CCode>(texts[i], true);
        if (!unit->Compile(engine)) {
            ShowRuntimeError(engine,
                             "COMPILATION ERROR in argument " + std::to_string(i) + kCR +
                                 engine.errors.pending_message,
                             true);
            return false;
        }
        // A constant expression is kept as its value, so nothing needs evaluating at run time; any
        // other expression keeps its compiled unit.
        if (unit->kind == kCodeConstant)
            a.arguments[i].value = unit->constant;
        else
            a.arguments[i].expression = std::move(unit);
    }
    // Reached only on success; an action that fails keeps its argument texts.
    a.ArgumentTexts.clear();
    return true;
}

bool CompileAllScripts(ScriptEngine& engine, Game& game) {
    for (int i = 0; i < game.scripts.Count(); ++i) {
        CScript* script = game.scripts.Get(i);
        if (!script) continue;
        // GetScriptText unscrambles the stored block and may raise StreamError for a short one,
        // which is not caught here.
        auto unit = std::make_shared<CCode>(script->GetScriptText(), false);
        if (!unit->Compile(engine)) {
            ShowError(engine,
                      "COMPILATION ERROR in Script: " + game.scripts.names[size_t(i)] + kCR +
                          engine.errors.pending_message,
                      true);
            return false;
        }
        // SetCode counts a code change, so callers that remembered a script's earlier code stop
        // using it.
        script->SetCode(std::move(unit));
    }
    return true;
}

bool CompileAllTimeLines(ScriptEngine& engine, Game& game) {
    for (int t = 0; t < game.timelines.Count(); ++t) {
        CTimeLine* timeline = game.timelines.Get(t);
        if (!timeline) continue;
        for (int m = 0; m < timeline->Count(); ++m) {
            // The moment's time fills the event's number slot, and the action index starts at 0.
            engine.event = {t, kTimeLineEventType, timeline->GetMomentTime(m), 0};
            if (!CompileEvent(engine, *timeline->GetMomentEvent(m))) return false;
        }
    }
    return true;
}

bool CompileAllObjects(ScriptEngine& engine, Game& game) {
    for (int o = 0; o < game.objects.Count(); ++o) {
        CObject* object = game.objects.Get(o);
        if (!object) continue;
        for (int kind = 0; kind < kEventKindCount; ++kind) {
            // Each stored event of this kind, with its event number.
            for (auto& [number, event] : object->events[size_t(kind)]) {
                engine.event = {o, kind, number, 0};
                if (!CompileEvent(engine, event)) return false;
            }
        }
    }
    return true;
}

// Every constant of every file of every package is defined in order; the first one the engine
// rejects ends the stage with false, with no message shown here.
bool DefineExtensionConstants(ScriptEngine& engine, const Game& game) {
    for (const CExtensionPackage& package : game.extensions)
        for (const CExtensionFile& file : package.files)
            for (const CExtensionConstant& c : file.constants)
                if (!engine.DefineUserConstant(c.name, c.value)) return false;
    return true;
}

}  // namespace tb
