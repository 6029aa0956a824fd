/*
 * Animates a room transition in two calls. CaptureTransition draws the old room into surface_old
 * and leaves surface_new as the render target, so the new room's first frame lands there.
 * PlayTransition then draws frames with f going from 0 to 1 through DrawTransitionFrame, presents
 * each one after the vertical blank, and frees both surfaces. TransitionState.current carries the
 * captured kind between the two calls; -1 marks a capture that failed. Built-in kinds are composed
 * from Whole, Part, Both, Wipe, Interlace and Spin. Any other kind calls the game's function
 * through CallUser.
 */
#include "world/transitions.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "graphics/display.h"
#include "graphics/graphics.h"
#include "resources/game.h"
#include "script/engine.h"
#include "script/errors.h"
#include "script/interpreter.h"
#include "world/instance.h"
#include "world/instance_ops.h"
#include "world/world.h"

namespace tb {

namespace {

// A white blend colour leaves a texture's own colours as they are.
constexpr uint32_t kWhite = 0xFFFFFF;

const UserTransition* UserEntry(const World& w, int32_t kind) {
    const auto it = w.transitions.user.find(kind);
    // An entry whose function is negative counts as no entry.
    return it != w.transitions.user.end() && it->second.function >= 0 ? &it->second : nullptr;
}

// Surface s drawn whole at (x, y), optionally with an alpha.
void Whole(Graphics& g, int32_t s, double x, double y, double alpha = 1) {
    g.textures.DrawExt(g.surfaces.Texture(s), 0, 0, x, y, 1, 1, 0, kWhite, alpha);
}

// The old picture at (ax, ay), then the new one at (bx, by) with an alpha.
void Both(Graphics& g, int32_t a, double ax, double ay, int32_t b, double bx, double by,
          double b_alpha = 1) {
    Whole(g, a, ax, ay);
    Whole(g, b, bx, by, b_alpha);
}

// The part (left, top, width, height) of surface s at the same place.
void Part(Graphics& g, int32_t s, double left, double top, double width, double height) {
    g.textures.DrawPart(g.surfaces.Texture(s), left, top, width, height, left, top, 1, 1, 0, kWhite,
                        1);
}

// Edges and strips land on whole pixels.
double Round(double v) {
    return double(RoundToInt64(v));
}

// Kinds 1 .. 4: the new picture uncovers the old one from the left, right, top or bottom.
void Wipe(Graphics& g, int32_t kind, double f, int32_t a, int32_t b, double w, double h) {
    // Example: w = 640, f = 0.25 gives rw = 160. Kind 1 shows columns 0 to 159 of the new picture,
    // and kind 2 shows columns 480 to 639.
    const double rw = Round(w * f), rh = Round(h * f);
    Whole(g, a, 0, 0);
    switch (kind) {
        case 1:
            Part(g, b, 0, 0, rw, h);
            break;
        case 2:
            Part(g, b, w - rw, 0, rw, h);
            break;
        case 3:
            Part(g, b, 0, 0, w, rh);
            break;
        default:
            Part(g, b, 0, h - rh, w, rh);
            break;
    }
}

// Kinds 10 .. 13: every second strip comes first, then the rest is wiped in. c and e give the
// direction of the vertical and the horizontal strips.
void Interlace(Graphics& g, int c, int e, double f, int32_t steps, int32_t a, int32_t b, double w,
               double h) {
    // n is at least 1. Because k == n returns early, half is at least 1 whenever the wipe below
    // divides by it.
    const int64_t n = std::max(steps, 1);
    const int64_t k = RoundToInt64(f * double(n));
    const int64_t half = n / 2;
    if (k == n) {
        Whole(g, b, 0, 0);
        return;
    }
    if (k > half) {
        // Vertical strips going right use wipe 1, going left wipe 2; horizontal strips going down
        // use 3, otherwise 4.
        const int32_t wipe = c == 1 ? 1 : c == -1 ? 2 : e == 1 ? 3 : 4;
        // Example: n = 80 and f = 0.75 give k = 60, so the wipe is at (60 - 40) / 40 = 0.5.
        Wipe(g, wipe, double(k - half) / double(half), a, b, w, h);
    } else {
        Whole(g, a, 0, 0);
    }
    const double sw = w / double(n), sh = h / double(n);
    // Strips sit at every second slot, 2 * i. With direction 1 strip i shows once k reaches i;
    // with -1 they fill from the far end. Example: n = 80, k = 10: strips 0 to 10, or strips 30 to
    // 40.
    for (int64_t i = 0; i <= half; ++i) {
        if ((c == 1 && k >= i) || (c == -1 && i >= half - k))
            Part(g, b, Round(sw * 2 * double(i)), 0, Round(sw), h);
        if ((e == 1 && k >= i) || (e == -1 && i >= half - k))
            Part(g, b, 0, Round(sh * 2 * double(i)), w, Round(sh));
    }
}

// Kinds 18 and 19: the new picture grows from the centre while it turns by angle degrees.
void Spin(Graphics& g, double f, double angle, int32_t a, int32_t b, double w, double h) {
    Whole(g, a, 0, 0);
    const double r = angle * std::numbers::pi / 180;
    // The texture origin is placed so that, after scaling by f and turning by the angle, the
    // picture's centre stays at the region's centre.
    const double x = w / 2 - (w * f / 2) * std::cos(r) - (h * f / 2) * std::sin(r);
    const double y = h / 2 + (w * f / 2) * std::sin(r) - (h * f / 2) * std::cos(r);
    g.textures.DrawExt(g.surfaces.Texture(b), 0, 0, x, y, f, f, angle, kWhite, 1);
}

// A kind the game defined: its function with the two surfaces, the size and the fraction.
void CallUser(World& w, int32_t kind, double f, int32_t a, int32_t b, int32_t width,
              int32_t height) {
    ScriptEngine& e = w.engine;
    const UserTransition* t = UserEntry(w, kind);
    const int32_t id = t ? t->function : -1;
    // Ids from kScriptIdBase up to kExtensionIdBase are scripts; ids at or above kExtensionIdBase
    // are extension functions.
    const bool script = id >= kScriptIdBase && id < kExtensionIdBase;
    // A script id whose script no longer exists gets the same error as a missing entry.
    if (!t || (script && !w.game.scripts.Exists(id - kScriptIdBase))) {
        ShowError(e, "Transition Function does not exist.", false);
        return;
    }
    const std::string name = t->name;
    // The game's function receives the old surface, the new surface, the width, the height and the
    // fraction, in that order.
    const RValue args[5] = {RValue::Real(a), RValue::Real(b), RValue::Real(width),
                            RValue::Real(height), RValue::Real(f)};
    // A fresh instance that belongs to no room serves as both self and other.
    CInstance self;
    InitInstance(self, w.game, 0, 0, 0, 0);
    RValue result;
    // Cleared first, so that an error left from before is not reported as this call's.
    e.ClearPending();
    bool ok = true;
    if (script)
        ok = CallScript(e, id - kScriptIdBase, &self, &self, result, args, 5);
    else
        ok = CallExtensionFunction(e, id - kExtensionIdBase, &self, &self, 5, args, result);
    if (ok) return;
    // The pending error's text, if any, follows the function name in the shown error.
    const std::string message = e.errors.pending ? e.errors.pending_message : std::string();
    e.ClearPending();
    ShowError(e, "ERROR in transition function " + name + "\r\n" + message, false);
}

void FreePictures(Graphics& g, TransitionState& t) {
    g.surfaces.Free(t.surface_old);
    g.surfaces.Free(t.surface_new);
    // -1 means no surface; both CaptureTransition and PlayTransition test for it.
    t.surface_old = t.surface_new = -1;
}

void Present(Graphics& g) {
    g.game_window.Present();
}

}  // namespace

bool TransitionExists(const World& w, int32_t kind) {
    return (kind >= 1 && kind <= kBuiltinTransitions) || UserEntry(w, kind) != nullptr;
}

bool DefineTransition(World& w, int32_t kind, std::string_view name) {
    const int32_t id = w.engine.FindFunction(name);
    // Other kinds still return true without storing anything.
    if (id < kScriptIdBase) return false;
    if (kind >= 1 && kind < kUserTransitionLimit)
        w.transitions.user[kind] = {id, std::string(name)};
    return true;
}

void CaptureTransition(World& w, Graphics& g) {
    TransitionState& t = w.transitions;
    // A capture whose play never came: its pictures go now.
    if (t.surface_old >= 0 || t.surface_new >= 0) {
        g.surfaces.ResetTarget();
        FreePictures(g, t);
    }
    // The kind is recorded even when it does not exist; PlayTransition then just presents.
    t.current = w.transition_kind;
    if (!TransitionExists(w, t.current)) return;
    const int32_t width = g.device.RegionWidth(), height = g.device.RegionHeight();
    t.surface_old = g.surfaces.Create(width, height);
    // When a surface cannot be made or targeted, the transition is dropped: current -1, so
    // PlayTransition only presents.
    if (t.surface_old < 0 || !g.surfaces.SetTarget(t.surface_old)) {
        FreePictures(g, t);
        t.current = -1;
        return;
    }
    // The old room is drawn as it is, even though the change to the new one is pending.
    const int32_t pending = w.pending_change;
    w.pending_change = kNoChange;
    DrawRoom(w);
    // Restored so that the room change is still carried out after the capture.
    w.pending_change = pending;
    // On success surface_new stays the render target, which is how the new room's first frame ends
    // up in it.
    t.surface_new = g.surfaces.Create(width, height);
    if (t.surface_new < 0 || !g.surfaces.SetTarget(t.surface_new)) {
        // The target may be surface_old, which is about to be freed.
        g.surfaces.ResetTarget();
        FreePictures(g, t);
        t.current = -1;
    }
}

void PlayTransition(World& w, Graphics& g) {
    TransitionState& t = w.transitions;
    // Without both pictures, the frame already drawn is shown as it is.
    const bool captured = t.surface_old >= 0 && t.surface_new >= 0;
    if (!captured || !TransitionExists(w, t.current)) {
        Present(g);
    } else {
        // Frames go to the back buffer again, not into surface_new.
        g.surfaces.ResetTarget();
        const int32_t steps = std::max(w.transition_steps, 1);
        const int32_t width = g.device.RegionWidth(), height = g.device.RegionHeight();
        // steps + 1 frames with f = 0, 1/steps, ..., 1. Example: 80 steps give 81 frames, the last
        // being the new picture whole.
        for (int32_t i = 0; i <= steps; ++i) {
            g.device.BeginScene();
            DrawTransitionFrame(w, g, t.current, double(i) / steps, steps, t.surface_old,
                                t.surface_new, width, height);
            WaitVerticalBlank(g);
            Present(g);
        }
        FreePictures(g, t);
    }
    t.current = 0;
    // Begins the next frame, since every path above ends with a present.
    g.device.BeginScene();
}

void DrawTransitionFrame(World& w, Graphics& g, int32_t kind, double f, int32_t steps, int32_t a,
                         int32_t b, int32_t width, int32_t height) {
    const double wd = width, ht = height;
    const double rw = Round(wd * f), rh = Round(ht * f);
    switch (kind) {
        case 1:
        case 2:
        case 3:
        case 4:
            Wipe(g, kind, f, a, b, wd, ht);
            break;
        case 5:
            Whole(g, a, 0, 0);
            // Kind 5 grows the new picture from the centre. Example: 640 x 480 at f = 0.5 shows
            // the part at (160, 120), 320 x 240.
            Part(g, b, Round((wd - wd * f) / 2), Round((ht - ht * f) / 2), rw, rh);
            break;
        case 6:
            // Kinds 6 to 9 slide the new picture over the old one. Here x = rw - wd goes from -640
            // to 0 for a width of 640.
            Both(g, a, 0, 0, b, rw - wd, 0);
            break;
        case 7:
            Both(g, a, 0, 0, b, wd - rw, 0);
            break;
        case 8:
            Both(g, a, 0, 0, b, 0, rh - ht);
            break;
        case 9:
            Both(g, a, 0, 0, b, 0, ht - rh);
            break;
        case 10:
            Interlace(g, 1, 0, f, steps, a, b, wd, ht);
            break;
        case 11:
            Interlace(g, -1, 0, f, steps, a, b, wd, ht);
            break;
        case 12:
            Interlace(g, 0, 1, f, steps, a, b, wd, ht);
            break;
        case 13:
            Interlace(g, 0, -1, f, steps, a, b, wd, ht);
            break;
        case 14:
            // Kinds 14 to 17 push: the old picture moves out by the same amount the new one moves
            // in.
            Both(g, a, rw, 0, b, rw - wd, 0);
            break;
        case 15:
            Both(g, a, -rw, 0, b, wd - rw, 0);
            break;
        case 16:
            Both(g, a, 0, rh, b, 0, rh - ht);
            break;
        case 17:
            Both(g, a, 0, -rh, b, 0, ht - rh);
            break;
        case 18:
            // The square root turns the picture fast at first and slows later; at f = 1 it has
            // made a full turn, so it ends upright.
            Spin(g, f, std::sqrt(f) * 360, a, b, wd, ht);
            break;
        case 19:
            Spin(g, f, -std::sqrt(f) * 360, a, b, wd, ht);
            break;
        case 20:
            Both(g, a, 0, 0, b, 0, 0, f);
            break;
        case 21:
            // Fades through black: the old picture with alpha 1 - 2f up to f = 0.5, then the new
            // one with 2f - 1, so f = 0.5 is a black frame.
            g.device.Clear(0xFF000000);
            if (f > 0.5)
                Whole(g, b, 0, 0, 2 * f - 1);
            else
                Whole(g, a, 0, 0, 1 - 2 * f);
            break;
        // The built-in cases come first, so a game entry stored for kinds 1 to 21 is never called.
        default:
            CallUser(w, kind, f, a, b, width, height);
            break;
    }
}

}  // namespace tb
