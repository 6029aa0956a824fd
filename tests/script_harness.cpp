/*
 * Compiles and runs script text for tests and turns each failure into a RunResult whose message is
 * split into a column and a bare error text. RunCode, RunExpression and CompileCode each build a
 * CCode from the text. On any failure they copy the engine's pending message and pass it through
 * ParseMessage. ScriptWorld points its engine at its own room and starts the instance id counter
 * at 100000. FunctionTest installs an error hook that collects the text of each shown error and
 * chooses to ignore it, so runs go on.
 */
#include "script_harness.h"

#include "resources/object.h"
#include "script/interpreter.h"

namespace tb::test {

// Tries "at position " before " position ", taking the last occurrence of each. The column is the
// number between the mark and the next ": ", and the text is everything after that colon. For
// example, "...\r\rat position 5: Unknown variable q" gives position 5 and text "Unknown variable
// q". When neither mark is followed by ": ", the whole message becomes the text and position keeps
// its value.
void ParseMessage(RunResult& r) {
    static constexpr std::string_view kMarks[] = {"at position ", " position "};
    for (std::string_view mark : kMarks) {
        const size_t at = r.message.rfind(mark);
        if (at == std::string::npos) continue;
        const size_t colon = r.message.find(": ", at);
        if (colon == std::string::npos) continue;
        // The length of the number is colon minus the end of the mark. For "at position 15: X",
        // that is the two characters "15".
        r.position = std::stoi(r.message.substr(at + mark.size(), colon - at - mark.size()));
        r.text = r.message.substr(colon + 2);
        return;
    }
    r.text = r.message;
}

namespace {

RunResult Run(ScriptEngine& engine, std::string_view source, bool expression, CInstance* self,
              CInstance* other) {
    RunResult r;
    // The flag picks an expression unit over a program, so one path serves both RunCode and
    // RunExpression.
    CCode code{std::string(source), expression};
    if (!code.Compile(engine)) {
        r.message = engine.errors.pending_message;
        ParseMessage(r);
        return r;
    }
    // The scratch instance lives only for this call, so a null self runs against a fresh, empty
    // instance that is dropped on return.
    CInstance scratch;
    if (!self) self = &scratch;
    // This runs after self has been replaced, so a null other always ends up as the same instance
    // as self, never as null.
    if (!other) other = self;
    r.ok = Execute(engine, self, other, code, r.result);
    if (!r.ok) {
        r.message = engine.errors.pending_message;
        ParseMessage(r);
    }
    return r;
}

}  // namespace

RunResult RunCode(ScriptEngine& engine, std::string_view source, CInstance* self,
                  CInstance* other) {
    return Run(engine, source, false, self, other);
}

RunResult RunExpression(ScriptEngine& engine, std::string_view source, CInstance* self) {
    // An expression has no separate other: self fills both roles.
    return Run(engine, source, true, self, self);
}

// Nothing is executed, so result stays a default RValue. Only ok, message, position and text carry
// information.
RunResult CompileCode(ScriptEngine& engine, std::string_view source, bool expression) {
    RunResult r;
    CCode code{std::string(source), expression};
    r.ok = code.Compile(engine);
    if (!r.ok) {
        r.message = engine.errors.pending_message;
        ParseMessage(r);
    }
    return r;
}

namespace {

// Two worlds made alike draw alike: the generator is seeded the same every time.
RunnerOptions Reproducible() {
    RunnerOptions o;
    // A fixed seed makes every world built with the default constructor start its generator from
    // the same state.
    o.seed = 1;
    return o;
}

}  // namespace

// own_ is declared before runner, so the owned Runner exists before runner binds to it, and before
// game and engine bind to its members.
ScriptWorld::ScriptWorld() : own_(std::make_unique<Runner>(Reproducible())), runner(*own_) {
    // The temporary directory's name took draws (more when the name was taken): the code
    // starts from the seed.
    engine.random.Randomize();
    // The engine reads and creates instances through this pointer, so it must point at this
    // world's room before any code runs.
    engine.room = &room;
    // AddInstance is handed this counter, so test instance ids start from 100000.
    game.last_instance_id = 100000;
}

// This constructor borrows a runner: own_ stays null and the generator is not reseeded.
ScriptWorld::ScriptWorld(Runner& r) : runner(r) {
    engine.room = &room;
    game.last_instance_id = 100000;
}

FunctionTest::FunctionTest() {
    // The shown text begins with the event context, followed by a blank line. Only the part after
    // the first "\r\n\r\n" is kept, or the whole text when there is no blank line. Returning
    // kIgnore lets the run continue instead of stopping at the first error.
    w.engine.host.show_error = [this](std::string_view t, bool) {
        const size_t at = t.find("\r\n\r\n");
        errors.emplace_back(at == std::string_view::npos ? t : t.substr(at + 4));
        return ErrorChoice::kIgnore;
    };
}

RValue FunctionTest::Eval(std::string_view source) {
    RunResult r = w.Eval(source);
    EXPECT_TRUE(r.ok) << source << "\n" << r.message;
    return r.result;
}

RValue FunctionTest::Run(std::string_view source) {
    RunResult r = w.Run(source);
    EXPECT_TRUE(r.ok) << source << "\n" << r.message;
    return r.result;
}

int ScriptWorld::AddScript(const std::string& name, std::string_view text) {
    auto script = std::make_unique<CScript>();
    script->SetScriptText(text);
    // A new script name changes how the others resolve: compile them again when called.
    for (auto& other : game.scripts.items)
        if (other) other->SetCode(nullptr);
    // Returns the index that the script list assigns. Scripts added in order get 0, 1, 2 and so
    // on, which is the index CallScript takes.
    return game.scripts.Add(std::move(script), name);
}

int ScriptWorld::AddObject(const std::string& name, int parent) {
    auto obj = std::make_unique<CObject>();
    obj->ParentIndex = parent;
    // A parent of -1, the default, leaves the object without a parent.
    return game.objects.Add(std::move(obj), name);
}

CInstance& ScriptWorld::AddInstance(int object) {
    return room.AddInstance(game.objects, game.last_instance_id, object, 0, 0);
}

}  // namespace tb::test
