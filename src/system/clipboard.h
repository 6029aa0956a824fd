// The system clipboard for game text. The platform implements it: with the window system up
// it is the desktop's clipboard; before that (and in headless runs) a text held by this
// process stands in.
#pragma once

#include <string>
#include <string_view>

namespace tb {

bool ClipboardHasText();
// The clipboard's text in the game's single-byte code page; empty when it holds none.
std::string ClipboardText();
void SetClipboardText(std::string_view text);

}  // namespace tb
