// The browser's platform. Under node, where there is no page, it is the headless runner: no
// canvas (nothing is drawn), the mix rendered on the clock by the loopback device, every
// dialog answered as the headless contract says.
#pragma once

#include "runner/platform.h"
#include "world/input_system.h"

namespace tb {

class WebPlatform : public Platform {
  public:
    // `input`: the recording and the replay named on the command line.
    explicit WebPlatform(InputOptions input = {});

    void Attach(Runner& r) override;
    void Message(std::string_view text) override;
    void Fail(std::string_view text) override;
    void AttachWorld(Runner& r, World& w) override;

  protected:
    // Called wherever the runner takes in the player's input (every frame, every wait).
    virtual void Pump() {}

  private:
    InputOptions input_options_;
};

}  // namespace tb
