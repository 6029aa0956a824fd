/*
 * Reads and writes single bytes of one descriptor at the object's own position, through pread and
 * pwrite, so the descriptor's offset is never moved and Seek only stores a number. Reads go
 * through a 4096-byte window that starts at buffer_start_. Writes go straight to the file and
 * patch the window, so a later read sees them.
 */
#include "system/binary_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tb {

bool BinaryFile::Open(int fd) {
    // The previous descriptor is closed first; the new one is owned from here, and is closed even
    // when rejected.
    Close();
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    position_ = 0;
    // A zero size empties the window, so no bytes of the previous file are served.
    buffer_size_ = 0;
    return true;
}

bool BinaryFile::Close() {
    if (fd_ < 0) return true;
    bool ok = ::close(fd_) == 0;
    fd_ = -1;
    buffer_size_ = 0;
    return ok;
}

bool BinaryFile::Rewrite() {
    // The window is dropped because its bytes no longer exist.
    if (fd_ < 0 || ::ftruncate(fd_, 0) != 0) return false;
    position_ = 0;
    buffer_size_ = 0;
    return true;
}

bool BinaryFile::Size(int64_t& out) const {
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0) return false;
    out = st.st_size;
    return true;
}

bool BinaryFile::Seek(int64_t position) {
    // A position past the end is allowed: ReadByte there fails and WriteByte extends the file.
    if (fd_ < 0 || position < 0) return false;
    position_ = position;
    return true;
}

bool BinaryFile::Fill() {
    ssize_t n;
    // A call cut short by a signal is retried.
    do n = ::pread(fd_, buffer_, sizeof buffer_, position_);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
        buffer_size_ = 0;
        return false;
    }
    buffer_start_ = position_;
    buffer_size_ = int(n);
    return true;
}

bool BinaryFile::ReadByte(uint8_t& out) {
    if (fd_ < 0) return false;
    // With buffer_start_ 4096 and size 4096 the window covers 4096..8191; position 8192 or 100
    // triggers a refill.
    if (position_ < buffer_start_ || position_ >= buffer_start_ + buffer_size_) {
        if (!Fill()) return false;
    }
    out = buffer_[position_ - buffer_start_];
    ++position_;
    return true;
}

bool BinaryFile::WriteByte(uint8_t value) {
    if (fd_ < 0) return false;
    ssize_t n;
    do n = ::pwrite(fd_, &value, 1, position_);
    while (n < 0 && errno == EINTR);
    if (n != 1) return false;
    // Keeps a byte already in the window equal to what the file now holds.
    if (position_ >= buffer_start_ && position_ < buffer_start_ + buffer_size_)
        buffer_[position_ - buffer_start_] = value;
    ++position_;
    return true;
}

}  // namespace tb
