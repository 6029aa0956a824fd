// Starting programs, opening files with the desktop's application, the runner's command line
// and the environment.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "functions/arguments.h"
#include "functions/register.h"
#include "runner/runner.h"
#include "script/errors.h"
#include "system/system_state.h"
#include "world/input_system.h"
#include "world/world.h"

namespace tb {

namespace {

// Every program function uses the builtin signature. The instances and the argument count are
// never used.
#define PROGRAM_FN(name)                                                               \
    void name(Runner& r, CInstance*, CInstance*, int, [[maybe_unused]] RValue& result, \
              const RValue* args)

// The runner's executable: the program that program_directory names.
std::string ExecutablePath() {
    std::error_code ec;
    // Resolves the Linux /proc/self/exe link. Any failure gives an empty string instead of an
    // error.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

PROGRAM_FN(execute_program) {
    std::string program = args[0].text.str();
    // Secure mode is checked before anything starts; the message replaces the call, and nothing
    // else happens.
    if (r.engine.settings.secure_mode)
        return ShowRuntimeError(r.engine, "In Secure mode you cannot execute program " + program,
                                false);
    // While it waits the window stays alive: its messages are handled every 50 ms.
    std::function<void()> pump;
    // With no input system the pump stays empty, and StartProgram gets an empty function.
    if (r.world.input_system) pump = [&w = r.world] { ProcessMessages(w); };
    if (!StartProgram(program, args[1].text.view(), Flag(args[2]), pump, r.system.programs))
        ShowRuntimeError(r.engine, "Cannot execute " + program, false);
}

PROGRAM_FN(execute_shell) {
    std::string file = args[0].text.str();
    if (r.engine.settings.secure_mode)
        return ShowRuntimeError(r.engine, "In Secure mode you cannot execute program " + file,
                                false);
    if (!OpenWithShell(file, args[1].text.view(), r.system.programs))
        ShowRuntimeError(r.engine, "Cannot execute " + file, false);
}

PROGRAM_FN(parameter_count) {
    (void)args;
    result.SetReal(double(r.system.parameters.size()));
}

PROGRAM_FN(parameter_string) {
    // 0 gives the executable path; 1 to size give the parameters in order. Example: with two
    // parameters, 2 gives p[1] and 3 gives an empty string. Negative numbers also give an empty
    // string.
    int64_t n = RoundToInt64(Number(args[0]));
    const std::vector<std::string>& p = r.system.parameters;
    if (n == 0)
        result.SetString(RString(ExecutablePath()));
    else if (n > 0 && size_t(n) <= p.size())
        result.SetString(RString(p[size_t(n - 1)]));
    else
        result.SetString(RString());
}

PROGRAM_FN(environment_get_variable) {
    (void)r;
    // The temporary string lives until the end of the full expression, so c_str stays valid for
    // the getenv call. An unset variable and an empty one both give an empty string.
    const char* value = std::getenv(args[0].text.str().c_str());
    result.SetString(RString(value ? std::string(value) : std::string()));
}

}  // namespace

void RegisterProgramFunctions(FunctionRegistry& r) {
    r.Register("execute_program", &execute_program, 3);
    r.Register("execute_shell", &execute_shell, 2);
    r.Register("parameter_count", &parameter_count, 0);
    r.Register("parameter_string", &parameter_string, 1);
    r.Register("environment_get_variable", &environment_get_variable, 1);
}

}  // namespace tb
