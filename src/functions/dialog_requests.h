// The built-ins' side of the runner's own windows: where an answer comes from, and the
// message, input and game-information windows as the functions and actions ask for them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "dialogs/dialogs.h"

namespace tb {

class Runner;

// Where answers come from: the next replayed answer when there is one, else the frontend,
// else `headless` (after writing "[message] TEXT" for a dialog shown headless). The answer is
// recorded, and afterwards the game's keyboard and mouse state is cleared.
DialogAnswer AskDialog(Runner& r, DialogKind kind, std::string_view headline, DialogAnswer headless,
                       const std::function<std::optional<DialogAnswer>(DialogFrontend&)>& live);

// ShowMessageBox of the message window: the button pressed (0 Esc). `text` is shown as it
// is (the show functions convert "#" before).
int32_t ShowMessageBox(Runner& r, std::string_view text, std::string_view caption1,
                       std::string_view caption2, std::string_view caption3);
// ShowInputBox: the text in the box, however the window was closed.
std::string ShowInputBox(Runner& r, std::string_view text, std::string_view def);

// The game information (F1, show_info, the information action); clears the input.
void ShowGameInformation(Runner& r);

}  // namespace tb
