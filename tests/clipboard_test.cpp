// The clipboard with the window system up is the desktop's, which holds UTF-8: game text goes
// there converted and comes back in the game's code page.
#include "system/clipboard.h"

#include <gtest/gtest.h>

#include "gfx_harness.h"

namespace tb {
namespace {

// The headless device brings up the offscreen video driver.
using DesktopClipboard = test::GraphicsTest;

TEST_F(DesktopClipboard, GameTextGoesThroughUtf8) {
    SetClipboardText("caf\xE9 \x80");
    EXPECT_TRUE(ClipboardHasText());
    EXPECT_EQ(ClipboardText(), "caf\xE9 \x80");
    // Game bytes that happen to be well-formed UTF-8 go there as they are and come back as
    // the character they spell (the in-process stand-in would keep the two bytes).
    SetClipboardText("\xC3\xA9");
    EXPECT_EQ(ClipboardText(), "\xE9");
    SetClipboardText("");
    EXPECT_FALSE(ClipboardHasText());
}

}  // namespace
}  // namespace tb
