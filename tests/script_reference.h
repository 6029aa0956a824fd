// A reference evaluator for the differential test: walks a compiled unit's resolved nodes
// directly, statement by statement, by the language's rules and nothing faster. Script calls
// made from it run by it too. Variables are read and written through the interpreter's own
// storage helpers.
#pragma once

#include "script/code.h"
#include "script/engine.h"
#include "script/value.h"

namespace tb::reference {

// As tb::Execute: clears the pending error, runs the unit, leaves the result; false on an
// error, whose message is then pending.
bool Execute(ScriptEngine& engine, CInstance* self, CInstance* other, const CCode& code,
             RValue& result);

}  // namespace tb::reference
