// The clipboard of a run without the system's: the text the game put there, for the game to
// read back. The page's own clipboard needs a person's gesture and answers later, so a script
// that asks now reads this one.
#include "system/clipboard.h"

#include <string>

namespace tb {

namespace {
std::string& Held() {
    static std::string text;
    return text;
}
}  // namespace

bool ClipboardHasText() {
    return !Held().empty();
}

std::string ClipboardText() {
    return Held();
}

void SetClipboardText(std::string_view text) {
    Held().assign(text);
}

}  // namespace tb
