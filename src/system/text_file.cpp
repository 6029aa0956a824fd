/*
 * Reads and writes one script-level text file through a stdio stream owned by a unique_ptr. The
 * stream is opened for reading by host path, or for writing from a descriptor the caller hands
 * over. Reads go byte by byte with getc and push back one byte, so line ends left by ReadString or
 * ReadReal are skipped later by ReadLine. A failed write is remembered until Close reports it.
 * TextFileRealText formats reals for writing to such files.
 */
#include "system/text_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "system/real_text.h"

namespace tb {

namespace {

bool IsFolder(std::FILE* f) {
    struct stat st;
    return fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool TextFile::OpenRead(const std::string& host_path) {
    Close();
    // Binary mode keeps CR bytes for the line-end handling below; "e" is the glibc close-on-exec
    // flag.
    std::FILE* f = std::fopen(host_path.c_str(), "rbe");
    if (!f) return false;
    file_.reset(f);
    // On POSIX, fopen can succeed on a directory, so fstat refuses it here. The stream is already
    // owned, so the reset closes it.
    if (IsFolder(f)) {
        file_.reset();
        return false;
    }
    mode_ = Mode::kRead;
    return true;
}

bool TextFile::OpenWrite(int fd, bool append) {
    Close();
    if (fd < 0) return false;
    std::FILE* f = ::fdopen(fd, append ? "ab" : "wb");
    // OpenWrite owns the descriptor from here on, so it is closed when no stream can be made from
    // it.
    if (!f) {
        ::close(fd);
        return false;
    }
    file_.reset(f);
    mode_ = Mode::kWrite;
    failed_ = false;
    return true;
}

bool TextFile::Close() {
    if (!file_) return true;
    bool ok = !failed_;
    // fclose runs first in the expression, so the stream is closed even after a failed write.
    // release stops the deleter from closing it a second time.
    ok = std::fclose(file_.release()) == 0 && ok;
    mode_ = Mode::kClosed;
    failed_ = false;
    return ok;
}

bool TextFile::Eof() {
    if (!file_) return true;
    // Peeks one byte and pushes it back, so Eof consumes nothing.
    int c = std::getc(file_.get());
    if (c == EOF) return true;
    std::ungetc(c, file_.get());
    return false;
}

bool TextFile::ReadString(std::string& out) {
    out.clear();
    if (!file_) return false;
    std::FILE* f = file_.get();
    int c;
    while ((c = std::getc(f)) != EOF) {
        // The line end is left in the stream, so a second ReadString returns empty until ReadLine
        // moves past it.
        if (c == '\r' || c == '\n') {
            std::ungetc(c, f);
            break;
        }
        out += char(c);
    }
    return !std::ferror(f);
}

bool TextFile::ReadReal(double& out) {
    out = 0;
    if (!file_) return false;
    std::FILE* f = file_.get();
    int c;
    // Every byte up to and including space counts as a separator, which includes CR, LF and tab.
    do c = std::getc(f);
    while (c != EOF && c <= ' ');
    std::string token;
    while (c != EOF && c > ' ') {
        token += char(c);
        c = std::getc(f);
    }
    if (c != EOF) std::ungetc(c, f);
    if (std::ferror(f)) return false;
    // Only blanks up to the end of the file: success with 0.
    if (token.empty()) return true;
    double v;
    if (!ParseReal(token, v)) return false;
    out = v;
    return true;
}

bool TextFile::ReadLine() {
    if (!file_) return false;
    std::FILE* f = file_.get();
    int c;
    while ((c = std::getc(f)) != EOF) {
        if (c == '\n') break;
        // CR LF counts as one line end. After a lone CR the next byte is pushed back.
        if (c == '\r') {
            c = std::getc(f);
            if (c != '\n' && c != EOF) std::ungetc(c, f);
            break;
        }
    }
    return !std::ferror(f);
}

bool TextFile::Write(std::string_view text) {
    if (!file_) return false;
    // failed_ stays set until Close, so later successful writes still return false.
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file_.get()) != text.size())
        failed_ = true;
    return !failed_;
}

std::string TextFileRealText(double value) {
    char buf[64];
    if (std::isnan(value)) return " NAN";
    if (std::isinf(value)) return value < 0 ? " -INF" : " INF";
    // For example, 12345678901 formats as "1.234567890E+10", which is trimmed to "
    // 1.23456789E+10". Exactly 1e10 trims to " 1E+10".
    if (std::fabs(value) >= 1e10) {
        // Ten significant digits, trailing zeros of the mantissa dropped: "1.23456789E+10".
        std::snprintf(buf, sizeof buf, "%.9E", value);
        std::string s = buf;
        size_t e = s.find('E');
        std::string mantissa = s.substr(0, e);
        while (mantissa.back() == '0') mantissa.pop_back();
        if (mantissa.back() == '.') mantissa.pop_back();
        return " " + mantissa + s.substr(e);
    }
    // Integer digits, then as many decimals as the ten significant digits leave (at most 4),
    // padded with zeros to 4.
    int integer_digits = 1;
    // For example, 123.456 has 3 integer digits, so 4 decimals give " 123.4560". 9999999999 has 10
    // digits and 0 decimals, giving "9999999999" plus "." and four zeros.
    for (double a = std::fabs(value); a >= 10 && integer_digits < 10; a /= 10) ++integer_digits;
    int decimals = std::min(4, 10 - integer_digits);
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string s = buf;
    if (decimals == 0) s += '.';
    s.append(size_t(4 - decimals), '0');
    // A negative value that rounds to zero, for example -0.00001 giving "-0.0000", loses its sign.
    if (s[0] == '-' && s.find_first_not_of("-0.") == s.npos) s.erase(0, 1);
    return " " + s;
}

}  // namespace tb
