#include "system/file_gate.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "system/file_bytes.h"
#include "system/paths.h"
#include "system/secure_names.h"

namespace tb {

namespace fs = std::filesystem;

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

namespace {

std::atomic<bool> g_use_openat2{true};

constexpr int kChanging = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;

// One name in the folder open as `dir`, with no link followed (O_NOFOLLOW on its only
// component is as strict as resolving beneath the folder with no links).
int OpenBeneath(int dir, const std::string& leaf, int flags) {
    flags |= O_CLOEXEC | O_NOFOLLOW;
#ifdef SYS_openat2
    if (g_use_openat2.load(std::memory_order_relaxed)) {
        open_how how{};
        how.flags = uint64_t(flags);
        how.mode = (flags & O_CREAT) ? 0666 : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const long fd = ::syscall(SYS_openat2, dir, leaf.c_str(), &how, sizeof how);
        if (fd >= 0) return int(fd);
        // ENOSYS: an older kernel; EPERM may also be a filter that forbids the call, and then
        // the fallback answers (it is equally strict, so a real EPERM stays one).
        if (errno == ENOSYS) g_use_openat2.store(false, std::memory_order_relaxed);
        if (errno != ENOSYS && errno != EPERM) return -1;
    }
#endif
    return ::openat(dir, leaf.c_str(), flags, 0666);
}

// A link that turned up between the check and the open is refused like one seen before.
GateResult FromErrno() {
    return errno == ELOOP || errno == EXDEV ? GateResult::kRefused : GateResult::kFailed;
}

// A secure name resolved in its folder: the folder's descriptor and the entry's name in it.
struct Confined {
    GateResult result = GateResult::kRefused;
    UniqueFd dir;
    std::string leaf;
    bool exists = false;
    struct stat st {};
};

// The existing entry of that name in any letter case (game names are matched so), else the
// name itself.
std::string MatchLetterCase(int dir, const std::string& name) {
    struct stat st;
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
    const int fd = ::dup(dir);
    if (fd < 0) return name;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return name;
    }
    std::string found = name;
    while (const dirent* e = ::readdir(d)) {
        if (strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

bool IsPlainName(std::string_view name) {
    return name.find_first_of("\\/:") == name.npos && name != "." && name != ".." &&
           name.find('\0') == name.npos;
}

// `opening`: the open itself refuses a link (ELOOP), which also covers one that turns up
// after a look; every other operation looks first.
Confined Confine(const std::string& folder, std::string_view name, bool opening = false) {
    Confined c;
    if (!IsPlainName(name)) return c;
    c.result = GateResult::kFailed;
    if (name.empty()) return c;
    c.dir.reset(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!c.dir) return c;
    c.leaf = MatchLetterCase(c.dir.get(), std::string(name));
    c.exists = ::fstatat(c.dir.get(), c.leaf.c_str(), &c.st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!opening && c.exists && S_ISLNK(c.st.st_mode)) {
        c.result = GateResult::kRefused;
        return c;
    }
    c.result = GateResult::kDone;
    return c;
}

GateResult Done(bool ok) {
    return ok ? GateResult::kDone : GateResult::kFailed;
}

}  // namespace

void UseOpenat2ForConfinedNames(bool use) {
    g_use_openat2.store(use, std::memory_order_relaxed);
}

std::string FileGate::HostName(std::string_view name) const {
    return HostPath(folder.empty() ? std::string(name) : JoinPath(folder, name));
}

GateFile FileGate::Open(std::string_view name, int flags) const {
    GateFile out;
    if (!secure || (flags & kChanging) == 0) {
        if (name.empty()) return out;
        const std::string host = HostName(name);
        out.fd.reset(::open(host.c_str(), flags | O_CLOEXEC, 0666));
        out.result = Done(bool(out.fd));
        return out;
    }
    Confined c = Confine(folder, name, true);
    out.result = c.result;
    if (c.result != GateResult::kDone) return out;
    out.fd.reset(OpenBeneath(c.dir.get(), c.leaf, flags));
    if (!out.fd) out.result = FromErrno();
    return out;
}

GateResult FileGate::WriteWhole(std::string_view name, const uint8_t* data, size_t size,
                                bool durable, bool replace) const {
    if (!secure) {
        if (name.empty()) return GateResult::kFailed;
        const std::string host = HostName(name);
        std::error_code ec;
        // symlink_status: a dangling link still counts as something that is there.
        if (!replace && fs::symlink_status(host, ec).type() != fs::file_type::not_found)
            return GateResult::kFailed;
        return Done(WriteFileAtomically(host, data, size, durable));
    }
    Confined c = Confine(folder, name);
    if (c.result != GateResult::kDone) return c.result;
    if (!replace && c.exists) return GateResult::kFailed;
    return Done(WriteFileAtomicallyAt(c.dir.get(), c.leaf, data, size, durable));
}

GateResult FileGate::Delete(std::string_view name) const {
    if (!secure) {
        if (name.empty()) return GateResult::kFailed;
        const std::string host = HostName(name);
        std::error_code ec;
        if (fs::is_directory(fs::symlink_status(host, ec))) return GateResult::kFailed;
        return Done(::unlink(host.c_str()) == 0);
    }
    Confined c = Confine(folder, name);
    if (c.result != GateResult::kDone) return c.result;
    if (!c.exists || S_ISDIR(c.st.st_mode)) return GateResult::kFailed;
    return Done(::unlinkat(c.dir.get(), c.leaf.c_str(), 0) == 0);
}

GateResult FileGate::Rename(std::string_view from, std::string_view to) const {
    if (!secure) {
        if (from.empty() || to.empty()) return GateResult::kFailed;
        const std::string source = HostName(from), target = HostName(to);
        std::error_code ec;
        if (fs::exists(fs::symlink_status(target, ec))) return GateResult::kFailed;
        return Done(::rename(source.c_str(), target.c_str()) == 0);
    }
    Confined a = Confine(folder, from), b = Confine(folder, to);
    if (a.result == GateResult::kRefused || b.result == GateResult::kRefused)
        return GateResult::kRefused;
    if (a.result != GateResult::kDone || b.result != GateResult::kDone || !a.exists || b.exists)
        return GateResult::kFailed;
    return Done(::renameat(a.dir.get(), a.leaf.c_str(), b.dir.get(), b.leaf.c_str()) == 0);
}

GateResult FileGate::Copy(std::string_view from, std::string_view to) const {
    // The source is only read: a link to another file of the folder may be copied.
    if (secure && (!IsPlainName(from) || (folder.empty() && !IsConfinedName(from))))
        return GateResult::kRefused;
    if (secure && Confine(folder, to).result == GateResult::kRefused) return GateResult::kRefused;
    std::vector<uint8_t> bytes;
    if (from.empty() || to.empty() || !ReadFileBytes(HostName(from), bytes))
        return GateResult::kFailed;
    return WriteWhole(to, bytes);
}

GateResult FileGate::CreateDirectory(std::string_view name) const {
    if (!secure) {
        if (name.empty()) return GateResult::kFailed;
        std::error_code ec;
        return Done(fs::create_directories(HostName(name), ec));
    }
    Confined c = Confine(folder, name);
    if (c.result != GateResult::kDone) return c.result;
    if (c.exists) return GateResult::kFailed;
    return Done(::mkdirat(c.dir.get(), c.leaf.c_str(), 0777) == 0);
}

}  // namespace tb
