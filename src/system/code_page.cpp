/*
 * Converts text between the game's single-byte code page and UTF-8. Only bytes 0x80..0x9F differ
 * from Latin-1, so a 32-entry table covers them and every other byte equals its code point.
 * GameTextToUtf8 keeps runs that are already well-formed UTF-8 and maps every other byte through
 * the table. Utf8ToGameText decodes each sequence and narrows it to a code-page byte where one
 * exists.
 */
#include "system/code_page.h"

namespace tb {

namespace {

// Windows-1252 0x80..0x9F as code points; 0 marks the holes.
constexpr uint16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

}  // namespace

uint32_t CodePointOfByte(uint8_t byte, CodePageHoles holes) {
    // Below 0x80 and from 0xA0 the byte is its own code point.
    if (byte < 0x80 || byte >= 0xA0) return byte;
    const uint32_t cp = kHigh[byte - 0x80];
    // Holes are 0 in the table; with kLatin1, 0x81 yields U+0081, with kNone it yields 0.
    return cp == 0 && holes == CodePageHoles::kLatin1 ? byte : cp;
}

int ByteOfCodePoint(uint32_t cp) {
    // Code points 0x80..0x9F are not taken directly: U+0081 finds no table entry and gives -1.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return int(cp);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] != 0 && kHigh[i] == cp) return 0x80 + i;
    return -1;
}

size_t DecodeUtf8(std::string_view s, size_t i, uint32_t& cp) {
    auto b = [&](size_t k) { return uint32_t(static_cast<unsigned char>(s[k])); };
    // The bounds test makes a sequence cut at the end of the string give 0 instead of reading past
    // it.
    auto cont = [&](size_t k) { return k < s.size() && (b(k) & 0xC0) == 0x80; };
    const uint32_t c = b(i);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    // Lead bytes 0xC0 and 0xC1 are left out because they can only form overlong encodings.
    if (c >= 0xC2 && c <= 0xDF && cont(i + 1)) {
        cp = ((c & 0x1F) << 6) | (b(i + 1) & 0x3F);
        return 2;
    }
    if (c >= 0xE0 && c <= 0xEF && cont(i + 1) && cont(i + 2)) {
        const uint32_t v = ((c & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F);
        // E0 80 80 gives v = 0, an overlong form; ED A0 80 gives 0xD800, a surrogate; both return
        // 0.
        if (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF)) return 0;
        cp = v;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
        const uint32_t v = ((c & 0x07) << 18) | ((b(i + 1) & 0x3F) << 12) |
                           ((b(i + 2) & 0x3F) << 6) | (b(i + 3) & 0x3F);
        // F4 90 80 80 gives 0x110000, past the Unicode range, so it returns 0.
        if (v < 0x10000 || v > 0x10FFFF) return 0;
        cp = v;
        return 4;
    }
    return 0;
}

void AppendUtf8(std::string& out, uint32_t cp) {
    // Invalid values fall to U+FFFD, which takes the three-byte branch.
    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::string GameTextToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        uint32_t cp = 0;
        // For "caf\xE9", E9 ends the string as a cut sequence, so it becomes U+00E9 and is
        // appended as C3 A9.
        if (const size_t n = DecodeUtf8(bytes, i, cp)) {
            out.append(bytes.substr(i, n));
            i += n;
            continue;
        }
        AppendUtf8(out, CodePointOfByte(uint8_t(bytes[i]), CodePageHoles::kLatin1));
        ++i;
    }
    return out;
}

std::string Utf8ToGameText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        uint32_t cp = 0;
        const size_t n = DecodeUtf8(utf8, i, cp);
        if (n == 0) {
            // A malformed byte is copied as it is.
            out += utf8[i++];
            continue;
        }
        const int byte = ByteOfCodePoint(cp);
        // "é" (C3 A9) becomes byte E9; U+4E2D has no byte and keeps its three UTF-8 bytes.
        if (byte >= 0)
            out += char(byte);
        else
            out.append(utf8.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace tb
