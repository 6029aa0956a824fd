// Secure mode confines what a game writes to the working directory. A folder part ("\" or "/")
// in a name is refused, and so are the other names that reach outside on this platform. The
// writes themselves go through the file gate (system/file_gate.h), which applies this rule
// and opens the name so that no link can lead out; this check serves the callers that only
// read a name or refuse it before any file is touched.
#pragma once

#include <string_view>

namespace tb {

// True when the name stays in the working directory: no "\" or "/", no drive (":"), not "."
// or "..", and not a symbolic link (at any letter case the path mapping would pick) that leads
// anywhere but to another plain name of the same folder, link by link; a dangling link is
// judged by where its target would be created.
bool IsConfinedName(std::string_view name);

}  // namespace tb
