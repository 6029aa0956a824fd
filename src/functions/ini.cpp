// The one open INI file.
#include <memory>
#include <string>

#include "functions/arguments.h"
#include "functions/register.h"
#include "runner/runner.h"
#include "script/errors.h"
#include "system/file_gate.h"
#include "system/secure_names.h"
#include "system/system_state.h"

namespace tb {

namespace {

// Every INI function has the script-function signature; result and args are marked maybe-unused
// because some functions, such as ini_close, touch neither.
#define INI_FN(name)                                                                   \
    void name(Runner& r, CInstance*, CInstance*, int, [[maybe_unused]] RValue& result, \
              [[maybe_unused]] const RValue* args)

constexpr const char* kNotOpenRead = "Trying to read from undefined INI file";
constexpr const char* kNotOpenWrite = "Trying to write to undefined INI file";
constexpr const char* kNotOpenChange = "Trying to change undefined INI file";

// Reports the given error when no file is open and still returns the pointer, then null, so each
// caller only has to test for null; the message differs by whether the caller reads, writes or
// changes.
IniFile* Ini(Runner& r, const char* not_open) {
    if (!r.system.ini) ShowRuntimeError(r.engine, not_open, false);
    return r.system.ini.get();
}

INI_FN(ini_open) {
    std::string name = args[0].text.str();
    // Besides the folder part of the rule, nothing that leads out of the working directory
    // (a drive, "..", a link elsewhere).
    if (!IsConfinedName(name) && (name.find_first_of("\\/") != name.npos || r.engine.settings.secure_mode))
        return ShowRuntimeError(
            r.engine, "INI files must be located in the same directory as the program", false);
    // Opening replaces any file already open, since the runner holds a single one; the file gate
    // carries the current secure mode.
    r.system.ini = std::make_unique<IniFile>(FileGate{r.engine.settings.secure_mode}, name);
}

INI_FN(ini_close) {
    r.system.ini.reset();
}

INI_FN(ini_read_string) {
    // The default is set before the open check, so a missing file or key yields the third argument
    // when it is a string and an empty string otherwise.
    result.SetString(args[2].IsString() ? args[2].text : RString());
    IniFile* ini = Ini(r, kNotOpenRead);
    if (!ini) return;
    std::optional<std::string> v = ini->Read(args[0].text.view(), args[1].text.view());
    // Only a key that is found overrides the default.
    if (v) result.SetString(RString(*v));
}

INI_FN(ini_read_real) {
    IniFile* ini = Ini(r, kNotOpenRead);
    // With no open file the result is 0, not the given default.
    if (!ini) return result.SetReal(0);
    std::optional<std::string> v = ini->Read(args[0].text.view(), args[1].text.view());
    // A missing key falls back to the default written out as text, so a stored value and the
    // default both go through the same tolerant parse.
    result.SetReal(TolerantReal(v ? *v : GeneralRealText(Number(args[2]))));
}

INI_FN(ini_write_string) {
    if (IniFile* ini = Ini(r, kNotOpenWrite))
        ini->Write(args[0].text.view(), args[1].text.view(), args[2].text.view());
}

INI_FN(ini_write_real) {
    if (IniFile* ini = Ini(r, kNotOpenWrite))
        ini->Write(args[0].text.view(), args[1].text.view(), GeneralRealText(Number(args[2])));
}

INI_FN(ini_key_exists) {
    IniFile* ini = Ini(r, kNotOpenRead);
    // Without an open file both exists checks answer 0 after reporting the error.
    result.SetReal(ini && ini->KeyExists(args[0].text.view(), args[1].text.view()) ? 1 : 0);
}

INI_FN(ini_section_exists) {
    IniFile* ini = Ini(r, kNotOpenRead);
    result.SetReal(ini && ini->SectionExists(args[0].text.view()) ? 1 : 0);
}

INI_FN(ini_key_delete) {
    if (IniFile* ini = Ini(r, kNotOpenChange))
        ini->DeleteKey(args[0].text.view(), args[1].text.view());
}

INI_FN(ini_section_delete) {
    if (IniFile* ini = Ini(r, kNotOpenChange)) ini->DeleteSection(args[0].text.view());
}

}  // namespace

void RegisterIniFunctions(FunctionRegistry& r) {
    r.Register("ini_open", &ini_open, 1);
    r.Register("ini_close", &ini_close, 0);
    r.Register("ini_read_string", &ini_read_string, 3);
    r.Register("ini_read_real", &ini_read_real, 3);
    r.Register("ini_write_string", &ini_write_string, 3);
    r.Register("ini_write_real", &ini_write_real, 3);
    r.Register("ini_key_exists", &ini_key_exists, 2);
    r.Register("ini_section_exists", &ini_section_exists, 1);
    r.Register("ini_key_delete", &ini_key_delete, 2);
    r.Register("ini_section_delete", &ini_section_delete, 1);
}

}  // namespace tb
