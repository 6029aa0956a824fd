// Conversion between the game's code page (Windows-1252) and Unicode.
#include "system/code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace tb {
namespace {

// The code page's 0x80..0x9F as the characters themselves (this file is UTF-8); empty where
// the code page leaves the byte unused.
const char* const kHighCharacters[32] = {
    "€", "",  "‚", "ƒ", "„", "…", "†", "‡", "ˆ", "‰", "Š", "‹", "Œ", "", "Ž", "",
    "",  "‘", "’", "“", "”", "•", "–", "—", "˜", "™", "š", "›", "œ", "", "ž", "Ÿ",
};

std::string Latin1AsUtf8(unsigned b) {
    if (b < 0x80) return std::string(1, char(b));
    return {char(0xC0 | (b >> 6)), char(0x80 | (b & 0x3F))};
}

TEST(CodePage, EveryByteToUnicodeAndBack) {
    for (unsigned b = 0; b < 256; ++b) {
        const std::string byte(1, char(b));
        const bool high = b >= 0x80 && b < 0xA0;
        const bool hole = high && kHighCharacters[b - 0x80][0] == '\0';
        const std::string utf8 = high && !hole ? kHighCharacters[b - 0x80] : Latin1AsUtf8(b);
        uint32_t cp = 0;
        ASSERT_EQ(DecodeUtf8(utf8, 0, cp), utf8.size()) << b;
        EXPECT_EQ(CodePointOfByte(uint8_t(b), CodePageHoles::kLatin1), cp) << b;
        EXPECT_EQ(CodePointOfByte(uint8_t(b), CodePageHoles::kNone), hole ? 0 : cp) << b;
        EXPECT_EQ(GameTextToUtf8(byte), utf8) << b;
        // A hole's Latin-1 stand-in is no character of the code page: it stays UTF-8.
        EXPECT_EQ(ByteOfCodePoint(cp), hole ? -1 : int(b)) << b;
        EXPECT_EQ(Utf8ToGameText(utf8), hole ? utf8 : byte) << b;
    }
    EXPECT_EQ(ByteOfCodePoint(0x4E2D), -1);
    EXPECT_EQ(ByteOfCodePoint(0x1F600), -1);
}

TEST(CodePage, Utf8DecodeStep) {
    struct Case {
        std::string bytes;
        size_t length;
        uint32_t cp;
    } cases[] = {
        {"A", 1, 'A'},
        {"\xC2\x80", 2, 0x80},
        {"\xDF\xBF", 2, 0x7FF},
        {"\xE0\xA0\x80", 3, 0x800},
        {"\xED\x9F\xBF", 3, 0xD7FF},
        {"\xEE\x80\x80", 3, 0xE000},
        {"\xEF\xBF\xBF", 3, 0xFFFF},
        {"\xF0\x90\x80\x80", 4, 0x10000},
        {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
        {"\x80", 0, 0},  // a stray continuation byte
        {"\xC3", 0, 0},  // cut at the end
        {"\xE2\x82"
         "A",
         0, 0},              // cut by another character
        {"\xC0\xAF", 0, 0},  // overlong forms
        {"\xC1\xBF", 0, 0},
        {"\xE0\x9F\xBF", 0, 0},
        {"\xF0\x8F\xBF\xBF", 0, 0},
        {"\xED\xA0\x80", 0, 0},  // surrogates
        {"\xED\xBF\xBF", 0, 0},
        {"\xF4\x90\x80\x80", 0, 0},  // past U+10FFFF
        {"\xF5\x80\x80\x80", 0, 0},
        {"\xFF", 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t cp = 0;
        EXPECT_EQ(DecodeUtf8(c.bytes, 0, cp), c.length) << c.bytes;
        if (c.length) {
            EXPECT_EQ(cp, c.cp) << c.bytes;
        }
    }
}

TEST(CodePage, Utf8Encode) {
    const std::pair<uint32_t, std::string> cases[] = {
        {'A', "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0, "\xEF\xBF\xBD"},  // what cannot be carried becomes U+FFFD
        {0xD800, "\xEF\xBF\xBD"},
        {0xDFFF, "\xEF\xBF\xBD"},
        {0x110000, "\xEF\xBF\xBD"},
    };
    for (const auto& [cp, bytes] : cases) {
        std::string out;
        AppendUtf8(out, cp);
        EXPECT_EQ(out, bytes) << cp;
    }
}

TEST(CodePage, MixedText) {
    // Well-formed UTF-8 in game text passes; malformed bytes become characters one by one.
    EXPECT_EQ(GameTextToUtf8("a\xC3\xA9\xE2\x82"
                             "b\x80"),
              "a\xC3\xA9\xC3\xA2\xE2\x80\x9A"
              "b\xE2\x82\xAC");
    EXPECT_EQ(Utf8ToGameText("a\xC3\xA9\xE2\x82"
                             "b\xE2\x82\xAC\xE4\xB8\xAD"),
              "a\xE9\xE2\x82"
              "b\x80\xE4\xB8\xAD");
}

}  // namespace
}  // namespace tb
