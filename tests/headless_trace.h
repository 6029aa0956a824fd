// A game run headless for a number of steps, seen through what it says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "resources/game.h"

namespace tb::test {

// The show_debug_message texts of a headless run of `steps` steps, with "fail: " and
// "error: " lines for failures and script errors (which are ignored).
std::vector<std::string> HeadlessTrace(const Game& g, int64_t steps);

}  // namespace tb::test
