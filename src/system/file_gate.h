// The one way the runner writes, creates, appends to, deletes, renames or copies a file on
// behalf of a game. Writers take the descriptor or the result it gives and never name a host
// path to the system themselves, so secure mode holds for every one of them (a structural test
// keeps it that way).
//
// In secure mode a name must be one plain file name (no folder part in either slash style, no
// drive, not "." or "..") and must not be a symbolic link; it is opened relative to a
// descriptor of the folder with no link followed on the way (openat2 resolving beneath the
// folder where the kernel has it, else openat with O_NOFOLLOW on the single component), so a
// link put there between the check and the open cannot lead out either. Without secure mode
// names are game paths mapped to the host as everywhere else, absolute ones included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tb {

// Owns a file descriptor.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept {
        if (this != &o) reset(o.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);
    explicit operator bool() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

enum class GateResult {
    kDone,
    kRefused,  // secure mode does not allow the name: the caller reports its own refusal
    kFailed,   // allowed, but the system said no (or there was nothing to do)
};

struct GateFile {
    GateResult result = GateResult::kFailed;
    UniqueFd fd;  // open when result is kDone
};

struct FileGate {
    FileGate() = default;
    explicit FileGate(bool secure_mode, std::string in_folder = {})
        : secure(secure_mode), folder(std::move(in_folder)) {}

    bool secure = false;
    // The folder that holds the names (and confines them in secure mode); empty for the
    // working directory. A host path chosen by the runner, never by a game.
    std::string folder;

    // Opens with open(2) flags (O_CLOEXEC is added; a file created gets mode 0666 less the
    // umask). Flags that can change the file (writing, creating, truncating, appending) are
    // confined in secure mode; a read-only open is a read and is not.
    GateFile Open(std::string_view name, int flags) const;
    // The file written whole under a temporary name beside it and renamed into place, so it
    // appears complete or not at all; `durable` also flushes it to disk. Unless `replace`, a
    // name that exists (a dangling link too) is left alone and the result is kFailed.
    GateResult WriteWhole(std::string_view name, const uint8_t* data, size_t size,
                          bool durable = false, bool replace = true) const;
    GateResult WriteWhole(std::string_view name, const std::vector<uint8_t>& bytes,
                          bool durable = false, bool replace = true) const {
        return WriteWhole(name, bytes.data(), bytes.size(), durable, replace);
    }
    // Files only: a folder of that name stays.
    GateResult Delete(std::string_view name) const;
    // Never replaces an existing target.
    GateResult Rename(std::string_view from, std::string_view to) const;
    // Replaces an existing target. Reading the source is not confined beyond the name rule.
    GateResult Copy(std::string_view from, std::string_view to) const;
    // Without secure mode with every missing parent; in secure mode one folder in the folder.
    GateResult CreateDirectory(std::string_view name) const;

    // The host path a name stands for (for reading, which is never confined).
    std::string HostName(std::string_view name) const;
};

// The refusal of a write that its built-in documents no message for.
inline std::string SecureWriteRefusal(std::string_view name) {
    return "In secure mode you cannot write file " + std::string(name);
}

// Tests use this to run the fallback that kernels without openat2 get.
void UseOpenat2ForConfinedNames(bool use);

}  // namespace tb
