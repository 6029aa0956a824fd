// The platform's key codes and typed characters.
#include "platform/sdl_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tb {
namespace {

// Each case gives a scancode name and a numlock state, and expects the game's key code, 0 when the
// name is unknown. Keypad keys change with numlock: "Keypad 7" gives 103 with numlock on but 36
// with it off, the same code as "Home". Likewise "Keypad 0" off gives 45 like "Insert", "Keypad ."
// off gives 46 like "Delete", and "Keypad Enter" gives 13 like "Return".
TEST(SdlInput, KeysAsTheVirtualKeyCodesOfTheGames) {
    struct Case {
        const char* scancode;
        bool numlock;
        int32_t key;
    } cases[] = {
        {"A", false, 65},           {"Z", false, 90},
        {"1", false, 49},           {"0", false, 48},
        {"F1", false, 112},         {"F12", false, 123},
        {"Left", false, 37},        {"Up", false, 38},
        {"Right", false, 39},       {"Down", false, 40},
        {"Return", false, 13},      {"Escape", false, 27},
        {"Backspace", false, 8},    {"Tab", false, 9},
        {"Space", false, 32},       {"Keypad 0", true, 96},
        {"Keypad 7", true, 103},    {"Keypad 9", true, 105},
        {"Keypad 7", false, 36},    {"Keypad 5", false, 12},
        {"Keypad 0", false, 45},    {"Keypad .", true, 110},
        {"Keypad .", false, 46},    {"Keypad *", false, 106},
        {"Keypad +", false, 107},   {"Keypad -", false, 109},
        {"Keypad /", false, 111},   {"Keypad Enter", false, 13},
        {"Left Shift", false, 160}, {"Right Shift", false, 161},
        {"Left Ctrl", false, 162},  {"Right Ctrl", false, 163},
        {"Left Alt", false, 164},   {"Right Alt", false, 165},
        {"Numlock", false, 144},    {";", false, 186},
        {"=", false, 187},          {",", false, 188},
        {"-", false, 189},          {".", false, 190},
        {"/", false, 191},          {"`", false, 192},
        {"[", false, 219},          {"\\", false, 220},
        {"]", false, 221},          {"'", false, 222},
        {"Delete", false, 46},      {"Insert", false, 45},
        {"Home", false, 36},        {"End", false, 35},
        {"PageUp", false, 33},      {"PageDown", false, 34},
        {"Pause", false, 19},       {"CapsLock", false, 20},
        {"no such key", false, 0},
    };
    // The scancode name is streamed into each failure so a bad row can be found among the many
    // cases.
    for (const Case& c : cases)
        EXPECT_EQ(VirtualKeyOfScancodeName(c.scancode, c.numlock), c.key) << c.scancode;
}

// Each case decodes a UTF-8 string into the characters the game receives as typed text. Characters
// the code page cannot hold are dropped, and so are bytes that form no valid character. Control
// characters such as tab and DEL are dropped too, so only printable characters are delivered as
// text.
TEST(SdlInput, TypedTextInTheGamesCodePage) {
    // The expected output is a list of codes, so an empty list means the whole input yields
    // nothing.
    struct Case {
        std::string utf8;
        std::vector<int32_t> chars;
    } cases[] = {
        {"ab", {'a', 'b'}},
        {"\xC3\xA9", {0xE9}},          // é
        {"\xE2\x82\xAC", {0x80}},      // the euro sign
        {"\xE2\x80\x9C", {0x93}},      // a left double quote
        {"\xE4\xB8\xAD", {}},          // not in the code page
        {"\xF0\x9F\x98\x80x", {'x'}},  // nor outside the basic plane
        {"\x80z", {'z'}},              // a stray continuation byte
        {"\xC3", {}},                  // cut short
        {"\xC1\x81", {}},              // an overlong form of "A" is no character
        {"a\tb\x7F", {'a', 'b'}},      // control characters come as keys
    };
    for (const Case& c : cases) {
        // A fresh vector per case, because GameCharacters writes into the one passed in.
        std::vector<int32_t> out;
        GameCharacters(c.utf8, out);
        // The raw input is streamed on failure; it may show as unreadable bytes but still
        // identifies the case.
        EXPECT_EQ(out, c.chars) << c.utf8;
    }
}

}  // namespace
}  // namespace tb
