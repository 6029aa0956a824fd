// The display of a page: its mode is the browser's, never switched, and there is no vertical
// blank to wait for outside a page's animation frames.
#include "graphics/display.h"

#include "graphics/graphics.h"

namespace tb {

bool TestDisplayMode(int32_t, int32_t, int32_t, int32_t) {
    return false;
}

void WaitVerticalBlank(const Graphics&) {}

}  // namespace tb
