#include "system/secure_names.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "system/paths.h"

namespace tb {

namespace fs = std::filesystem;

bool IsConfinedName(std::string_view name) {
    if (name.find_first_of("\\/:") != name.npos) return false;
    if (name == "." || name == "..") return false;
    // Names are mapped to host files case-insensitively, so look at what the mapping picks.
    // A link stays when it names another plain entry of the folder, which may itself be a
    // link (or missing: a dangling link to a plain name creates its file here).
    std::string host = HostPath(name);
    for (int depth = 0; depth < 40; ++depth) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(host, ec))) return true;
        const std::string target = fs::read_symlink(host, ec).string();
        if (ec || target.empty() || target.find('/') != target.npos || target == "." ||
            target == "..")
            return false;
        host = target;
    }
    return false;
}

}  // namespace tb
