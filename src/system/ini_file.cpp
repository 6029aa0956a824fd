/*
 * Keeps an INI file as a vector of its lines and reloads it in Refresh whenever the file's size,
 * nanosecond modification time or inode changes. Every public call refreshes first, then finds
 * lines with FindSection, SectionEnd and FindKey, which scan the cached lines using the trimming
 * and case-blind helpers below. Edits are made on a copy of the lines, and the copy becomes the
 * cache only after Save has written the whole file through the gate, so a failed write leaves the
 * cache as it was. The file also holds the tolerant real reader and the general real text.
 */
#include "system/ini_file.h"

#include <strings.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>

#include "system/file_bytes.h"

namespace tb {

namespace {

// Only spaces and tabs are removed, from both ends; an all-blank view gives an empty view.
std::string_view Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

// Lengths are compared first, so strncasecmp reads exactly a.size() bytes of each view and neither
// view needs a terminator.
bool SameName(std::string_view a, std::string_view b) {
    // Empty views may carry a null pointer, which strncasecmp must not see even for length 0.
    return a.size() == b.size() && (a.empty() || strncasecmp(a.data(), b.data(), a.size()) == 0);
}

// "[name]" gives the trimmed name.
bool SectionHeader(std::string_view line, std::string_view& name) {
    std::string_view t = Trim(line);
    if (t.empty() || t[0] != '[') return false;
    size_t close = t.find(']');
    // Without a ']' the rest of the line is the name, so "[abc" names "abc"; text after ']' is
    // ignored, so "[a] x" names "a".
    name = Trim(t.substr(1, close == t.npos ? t.npos : close - 1));
    return true;
}

// "key=value" gives the trimmed key and value; comments and other lines are none.
bool KeyLine(std::string_view line, std::string_view& key, std::string_view& value) {
    std::string_view t = Trim(line);
    // A line starting with ';', '#' or '[' is never a key, even when it holds an '='.
    if (t.empty() || t[0] == ';' || t[0] == '#' || t[0] == '[') return false;
    // The first '=' splits the line, so "a=b=c" gives key "a" and value "b=c"; "=x" gives an empty
    // key.
    size_t eq = t.find('=');
    if (eq == t.npos) return false;
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    return true;
}

}  // namespace

// path_ is built from gate_ and name_, which works only because they are declared before it;
// Refresh then loads the file so stamp_ and lines_ match the disk.
IniFile::IniFile(FileGate gate, std::string name)
    : gate_(std::move(gate)), name_(std::move(name)), path_(gate_.HostName(name_)) {
    Refresh();
}

void IniFile::Refresh() {
    struct stat st;
    Stamp now;
    // If stat fails, now keeps the default stamp with size -1, so a vanished file clears the lines
    // and a file that stays missing costs only the stat.
    if (::stat(path_.c_str(), &st) == 0)
        now = {int64_t(st.st_size), int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
               int64_t(st.st_ino)};
    if (now == stamp_) return;
    stamp_ = now;
    lines_.clear();
    std::vector<uint8_t> bytes;
    // stamp_ is already updated here, so a failed read leaves lines_ empty until the file's stamp
    // changes again.
    if (now.size < 0 || !ReadFileBytes(path_, bytes)) return;
    std::string line;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char c = char(bytes[i]);
        if (c == '\r' || c == '\n') {
            // "\r\n", a lone "\r" and a lone "\n" each end one line: "a\r\nb\rc" gives "a", "b",
            // "c".
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            lines_.push_back(std::move(line));
            line.clear();
        } else {
            line += c;
        }
    }
    // A final terminator adds no empty line, but blank lines in between are kept: "a\n\nb" gives
    // "a", "", "b".
    if (!line.empty()) lines_.push_back(std::move(line));
}

bool IniFile::Save(const std::vector<std::string>& lines) {
    std::string text;
    // Every line, the last included, ends in "\r\n".
    for (const std::string& l : lines) text.append(l).append("\r\n");
    if (gate_.WriteWhole(name_, reinterpret_cast<const uint8_t*>(text.data()), text.size()) !=
        GateResult::kDone)
        return false;
    lines_ = lines;
    // The default stamp makes Refresh see a change and re-read the file; if stat fails, the copy
    // set on the line above stays.
    stamp_ = Stamp();
    Refresh();  // takes the new stamp (and reads back what was written)
    return true;
}

int IniFile::FindSection(std::string_view section) const {
    std::string_view name;
    for (size_t i = 0; i < lines_.size(); ++i)
        if (SectionHeader(lines_[i], name) && SameName(name, Trim(section))) return int(i);
    return -1;
}

size_t IniFile::SectionEnd(size_t header) const {
    std::string_view name;
    size_t i = header + 1;
    while (i < lines_.size() && !SectionHeader(lines_[i], name)) ++i;
    return i;
}

int IniFile::FindKey(std::string_view section, std::string_view key) const {
    int header = FindSection(section);
    if (header < 0) return -1;
    std::string_view k, v;
    // Only the first section of that name is searched, from the line after its header up to the
    // next header.
    for (size_t i = size_t(header) + 1, end = SectionEnd(size_t(header)); i < end; ++i)
        if (KeyLine(lines_[i], k, v) && SameName(k, Trim(key))) return int(i);
    return -1;
}

std::optional<std::string> IniFile::Read(std::string_view section, std::string_view key) {
    Refresh();
    int line = FindKey(section, key);
    if (line < 0) return std::nullopt;
    std::string_view k, v;
    // The result is ignored because FindKey has already matched this line.
    KeyLine(lines_[size_t(line)], k, v);
    // Matching quotes around a value are not part of it.
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

bool IniFile::KeyExists(std::string_view section, std::string_view key) {
    Refresh();
    return FindKey(section, key) >= 0;
}

bool IniFile::SectionExists(std::string_view section) {
    Refresh();
    return FindSection(section) >= 0;
}

bool IniFile::Write(std::string_view section, std::string_view key, std::string_view value) {
    Refresh();
    std::vector<std::string> lines = lines_;
    // The key is trimmed, but the value is not. Read trims values, so a value written as "  x"
    // reads back as "x".
    std::string entry = std::string(Trim(key)) + "=" + std::string(value);
    int line = FindKey(section, key);
    if (line >= 0) {
        // The whole line is replaced, so the key takes the spelling just given.
        lines[size_t(line)] = entry;
    } else {
        int header = FindSection(section);
        if (header < 0) {
            lines.push_back("[" + std::string(Trim(section)) + "]");
            lines.push_back(entry);
        } else {
            // After the section's last line that is not blank.
            size_t at = SectionEnd(size_t(header));
            while (at > size_t(header) + 1 && Trim(lines[at - 1]).empty()) --at;
            lines.insert(lines.begin() + long(at), entry);
        }
    }
    return Save(lines);
}

bool IniFile::DeleteKey(std::string_view section, std::string_view key) {
    Refresh();
    int line = FindKey(section, key);
    // A missing key counts as deleted, and nothing is written.
    if (line < 0) return true;
    std::vector<std::string> lines = lines_;
    lines.erase(lines.begin() + line);
    return Save(lines);
}

bool IniFile::DeleteSection(std::string_view section) {
    Refresh();
    int header = FindSection(section);
    if (header < 0) return true;
    std::vector<std::string> lines = lines_;
    // Removes the header and every line up to the next header, comments and blanks included.
    lines.erase(lines.begin() + header, lines.begin() + long(SectionEnd(size_t(header))));
    return Save(lines);
}

// Example "1,5e-2x": mantissa 1, ',' as the point, fraction 0.5, 'e', '-' flips the exponent sign,
// 2, and 'x' stops; the result is 1.5 * 10^-2 = 0.015. Empty text, or a leading blank or '+',
// gives 0.
double TolerantReal(std::string_view text) {
    double mantissa = 0, fraction = 0, scale = 1;
    int exponent = 0, sign = 1, exponent_sign = 1;
    bool point = false, marker = false;
    for (char c : text) {
        if (c == '.' || c == ',') {
            if (point || marker) break;
            point = true;
        } else if (c == 'E' || c == 'e') {
            if (marker) break;
            marker = true;
        } else if (c == '-') {
            if (marker)
                exponent_sign = -exponent_sign;
            else
                sign = -sign;
        } else if (c >= '0' && c <= '9') {
            int d = c - '0';
            if (marker) {
                // Capping the exponent keeps the int from overflowing; pow then yields infinity or
                // 0.
                if (exponent < 100000) exponent = exponent * 10 + d;
            } else if (point) {
                scale /= 10;
                fraction += d * scale;
            } else {
                mantissa = mantissa * 10 + d;
            }
        } else {
            break;
        }
    }
    return sign * (mantissa + fraction) * std::pow(10.0, exponent_sign * exponent);
}

std::string GeneralRealText(double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    if (value == 0) return "0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15G", value);
    std::string s = buf;
    size_t e = s.find('E');
    if (e == s.npos) return s;
    // Magnitudes from 1e-5 to below 1e-4 are written fixed: 2.5e-5 gives "0.0000250000000000000",
    // which becomes "0.000025" once the zeros are trimmed.
    if (s.compare(e, 4, "E-05") == 0) {
        // From 0.00001 on the general form stays fixed (printf's switches at 0.0001).
        std::snprintf(buf, sizeof buf, "%.19f", value);
        s = buf;
        while (s.back() == '0') s.pop_back();
        return s;
    }
    // "1.5E-06" -> "1.5E-6", "1E+20" -> "1E20".
    std::string mantissa = s.substr(0, e);
    char esign = s[e + 1];
    std::string digits = s.substr(e + 2);
    while (digits.size() > 1 && digits[0] == '0') digits.erase(0, 1);
    return mantissa + "E" + (esign == '-' ? "-" : "") + digits;
}

}  // namespace tb
