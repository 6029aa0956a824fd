// The loading window: a borderless window centred on the screen with the game's loading image,
// its progress bar (a plain one where the game gives no bar images) and, in debug mode, the
// caption of the step being done.
#pragma once

#include <memory>
#include <string_view>

#include "image/bitmap32.h"

namespace tb {

struct Game;

class LoadWindow {
  public:
    LoadWindow();
    ~LoadWindow();
    LoadWindow(const LoadWindow&) = delete;
    LoadWindow& operator=(const LoadWindow&) = delete;

    // Builds the window from the settings and shows it. Does nothing without a display.
    void Show(const Game& game);
    void Progress(int percent, std::string_view caption);
    void Hide();

    bool Shown() const;
    // What the window shows now (no picture while it is not shown).
    CBitmap32 Picture() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tb
