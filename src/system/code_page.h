// Game text is bytes in the game's single-byte code page, Windows-1252; the desktop, the
// dialogs and the fonts speak Unicode. Every conversion between the two goes through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tb {

// What the five bytes Windows-1252 leaves unused (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for.
enum class CodePageHoles {
    kNone,    // no character: code point 0
    kLatin1,  // the C1 control of the same value, so that no byte is lost
};

// The Unicode code point of a game byte.
uint32_t CodePointOfByte(uint8_t byte, CodePageHoles holes);
// The game byte of a code point, or -1 where the code page has none (the C1 controls
// included: the holes are not characters of the code page).
int ByteOfCodePoint(uint32_t code_point);

// Length and code point of the well-formed UTF-8 sequence at i, or 0 where the bytes there
// are not one (a stray continuation byte, a cut sequence, an overlong form, a surrogate, a
// value past U+10FFFF).
size_t DecodeUtf8(std::string_view s, size_t i, uint32_t& code_point);
// NUL, surrogates and values past U+10FFFF become U+FFFD: a NUL would end the text where it
// is handed on as a C string.
void AppendUtf8(std::string& out, uint32_t code_point);

// Game text as UTF-8. Well-formed UTF-8 already in it passes unchanged; every other byte is
// taken as Windows-1252, the holes as Latin-1, so that no byte is lost or shown as garbage.
std::string GameTextToUtf8(std::string_view bytes);
// UTF-8 as game text. Characters the code page has become its bytes; others keep their UTF-8
// bytes (which still display as themselves); malformed bytes pass as they are.
std::string Utf8ToGameText(std::string_view utf8);

}  // namespace tb
