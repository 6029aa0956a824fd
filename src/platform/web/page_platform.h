// The platform of the page: the browser's platform with the GL device on the page's canvas.
// The runner runs on the browser's main thread; wherever it takes in input it yields to the
// browser (Asyncify unwinds and rewinds the stack), so the page shows the frame and stays
// responsive while a game runs.
#pragma once

#include <string>

#include "platform/web/web_platform.h"

namespace tb {

class PagePlatform : public WebPlatform {
  public:
    using WebPlatform::WebPlatform;

    bool PrepareGraphics(Runner& r) override;
    void AttachWorld(Runner& r, World& w) override;

  protected:
    void Pump() override;
};

}  // namespace tb
