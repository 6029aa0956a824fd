// The graphics side of a desktop run: preparing the device and the window from the settings,
// showing each frame and the cursor of the game.
#pragma once

#include <string>

namespace tb {

struct Graphics;
class Runner;
class World;

// "Preparing graphics": the colour-depth question, the device, the window set up from the
// settings, texture filtering, the textures of every resource and the first scene. False
// after its message.
bool PrepareGraphics(Runner& r, Graphics& g);
// Ends the frame: the caption of the room, the frame written to `frames` (--frames; empty:
// none), shown, and the next scene begun.
void ShowFrame(World& w, Graphics& g, const std::string& frames);
// Game start: the cursor as the settings say (true); game end: the normal one (false).
void SetCursorForGame(Runner& r, Graphics& g, bool game);

}  // namespace tb
