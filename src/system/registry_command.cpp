/*
 * Turns a parsed registry command into calls on the registry store and reports the outcome as text
 * and an exit status. A list command prints every stored entry. It groups entries under a
 * bracketed root-and-key header and escapes strings so that control characters stay on one line.
 * Set and delete commands first split an optional root name off the key text. A set then decides
 * from the value text whether it is stored as a real or a string. Failures go to the error stream
 * with status 1.
 */
#include "system/registry_command.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "system/real_text.h"
#include "system/registry.h"

namespace tb {

namespace {

// Builds a double-quoted C-style literal. Quote, backslash, LF, CR and tab get their short
// escapes, other control bytes and DEL become \xNN, so byte 0x01 gives \x01. Bytes of 0x80 and
// above pass through unchanged, which keeps UTF-8 text readable.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\x%02x", c);
                    out += buf;
                } else {
                    out += char(c);
                }
        }
    }
    return out + "\"";
}

// The shortest text that reads back as the same double.
std::string ExactReal(double v) {
    char buf[40];
    // Tries 1 to 17 significant digits and stops at the first text that strtod reads back as v.
    // For example, 0.1 stops at precision 1. Seventeen digits always round-trip a finite double,
    // so the loop never ends without a match. NaN never compares equal, hence its explicit break
    // at precision 1; infinities match at once.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, v);
        if (std::strtod(buf, nullptr) == v || std::isnan(v)) break;
    }
    return buf;
}

// The first segment before "\" or "/" is taken as a root name when it parses as one. For example,
// "HKLM\Software\X" gives that root and the key "\Software\X", separator included. Text without a
// known root is a current-user key used whole. A bare root name leaves the key empty, which the
// caller rejects.
void SplitRoot(const std::string& text, RegistryRoot& root, std::string& key) {
    size_t end = text.find_first_of("\\/");
    std::string first = text.substr(0, end);
    if (std::optional<RegistryRoot> r = ParseRegistryRoot(first)) {
        root = *r;
        key = end == text.npos ? std::string() : text.substr(end);
    } else {
        root = RegistryRoot::kCurrentUser;
        key = text;
    }
}

int List(Registry& registry, std::FILE* out, std::FILE* err) {
    std::vector<RegistryEntry> entries;
    if (!registry.List(entries)) {
        std::fprintf(err, "tamberlo: cannot read the registry store %s: %s\n",
                     registry.DatabasePath().c_str(), registry.LastError().c_str());
        return 1;
    }
    std::string last;
    for (const RegistryEntry& e : entries) {
        std::string header = std::string(RegistryRootName(e.root)) + "\\" + e.key;
        // Only a change of root or key prints a new header, so consecutive entries of one key
        // share a single header.
        if (header != last) std::fprintf(out, "[%s]\n", header.c_str());
        last = header;
        switch (e.kind) {
            // A key without values prints only its header.
            case RegistryEntry::Kind::kNoValue:
                break;
            case RegistryEntry::Kind::kString:
                std::fprintf(out, "%s = %s\n", e.name.c_str(), Quoted(e.text).c_str());
                break;
            case RegistryEntry::Kind::kReal:
                std::fprintf(out, "%s = %s\n", e.name.c_str(), ExactReal(e.real).c_str());
                break;
            case RegistryEntry::Kind::kBinary: {
                std::string hex;
                for (unsigned char c : e.text) {
                    char buf[4];
                    // Bytes become comma-separated two-digit hex, so bytes 01 and AB print as
                    // "hex:01,ab". The four-byte buffer fits a comma, two digits and the
                    // terminator.
                    std::snprintf(buf, sizeof buf, "%s%02x", hex.empty() ? "" : ",", c);
                    hex += buf;
                }
                std::fprintf(out, "%s = hex:%s\n", e.name.c_str(), hex.c_str());
                break;
            }
        }
    }
    return 0;
}

}  // namespace

int RunRegistryCommand(const RegistryCommand& command, Registry& registry, std::FILE* out,
                       std::FILE* err) {
    using Kind = RegistryCommand::Kind;
    if (command.kind == Kind::kList) return List(registry, out, err);
    RegistryRoot root;
    std::string key;
    // at() throws std::out_of_range when the command carries no key argument.
    SplitRoot(command.args.at(0), root, key);
    if (NormalizeRegistryKey(key).empty()) {
        std::fprintf(err, "tamberlo: the registry key must not be empty\n");
        return 1;
    }
    if (command.kind == Kind::kSet) {
        const std::string& name = command.args.at(1);
        const std::string& value = command.args.at(2);
        bool ok;
        double real;
        // rfind with position 0 is a starts-with test. The prefix lengths 7 and 5 below strip
        // "string:" and "real:".
        if (value.rfind("string:", 0) == 0) {
            ok = registry.WriteString(key, name, value.substr(7), root);
        } else if (value.rfind("real:", 0) == 0) {
            if (!ParseReal(value.substr(5), real)) {
                std::fprintf(err, "tamberlo: %s is not a number\n", value.c_str() + 5);
                return 1;
            }
            ok = registry.WriteReal(key, name, real, root);
        } else if (!value.empty() && ParseReal(value, real)) {
            ok = registry.WriteReal(key, name, real, root);
        } else {
            ok = registry.WriteString(key, name, value, root);
        }
        if (!ok) {
            std::fprintf(err, "tamberlo: cannot write the registry store %s: %s\n",
                         registry.DatabasePath().c_str(), registry.LastError().c_str());
            return 1;
        }
        return 0;
    }
    if (command.kind == Kind::kDelete) {
        // Two arguments name a value to delete inside the key; one argument deletes the key
        // itself.
        bool value = command.args.size() == 2;
        bool ok = value ? registry.DeleteValue(key, command.args[1], root)
                        : registry.DeleteKey(key, root);
        if (!ok) {
            std::fprintf(err, "tamberlo: no such %s in the registry store\n",
                         value ? "value" : "key");
            return 1;
        }
        return 0;
    }
    // Reached for kNone or any other kind not handled above.
    return 1;
}

}  // namespace tb
