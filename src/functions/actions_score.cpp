// The code, score, lives, health and message actions.
#include <array>
#include <string>

#include "dialogs/dialogs.h"
#include "functions/actions_common.h"
#include "functions/dialog_requests.h"
#include "functions/register.h"
#include "functions/shared_handlers.h"
#include "graphics/colors.h"
#include "graphics/graphics.h"
#include "graphics/primitives.h"
#include "resources/game.h"
#include "resources/object.h"
#include "resources/sprite.h"
#include "script/errors.h"
#include "script/interpreter.h"
#include "system/programs.h"
#include "system/system_state.h"
#include "world/events.h"
#include "world/instance.h"

namespace tb {

namespace {

using namespace actions;

TB_ACTION(action_execute_script) {
    const int32_t script = Int(a[0]);
    // The pending error is cleared first so that only an error raised by this call is reported.
    r.engine.ClearPending();
    // a + 1 passes the five arguments after the script id; when the call fails with a pending
    // error, that error is shown as a non-fatal runtime error.
    if (!CallScript(r.engine, script, self, other, result, a + 1, 5) && r.engine.errors.pending) {
        // The message is copied out before ClearPending resets the pending error state.
        const std::string message = r.engine.errors.pending_message;
        r.engine.ClearPending();
        ShowRuntimeError(r.engine, message, false);
    }
}

TB_ACTION(action_inherited) {
    // The inherited-event builtin takes no arguments and its result is dropped.
    CallBuiltin<0>(kEventInherited, r, self, other, {});
}

TB_ACTION(action_set_score) {
    // Rel combines the argument with the current score when the action is relative, and the sum is
    // rounded to a whole score.
    r.world.score = RoundToInt32(Rel(r, r.world.score, a[0]));
}

// Lives and health falling from above 0 to 0 or less raise their event in every instance.
TB_ACTION(action_set_life) {
    World& w = r.world;
    const int32_t old = w.lives;
    w.lives = RoundToInt32(Rel(r, w.lives, a[0]));
    // The event fires only when lives cross from above 0, so 1 to 0 raises it while 0 to -1 does
    // not.
    if (old > 0 && w.lives <= 0) DispatchToAll(w, ev_other, ev_no_more_lives);
}

TB_ACTION(action_set_health) {
    World& w = r.world;
    const double old = w.health;
    w.health = Rel(r, w.health, a[0]);
    // The negated test also counts a NaN health as run out.
    if (old > 0 && !(w.health > 0)) DispatchToAll(w, ev_other, ev_no_more_health);
}

void DrawCaptioned(Runner& r, CInstance* self, CInstance* other, const RValue* a, int64_t value) {
    // The caption is followed by the number, so "Score: " with 120 draws "Score: 120".
    const std::string text = TextOf(a[2]) + std::to_string(value);
    CallBuiltin<3>(
        kDrawText, r, self, other,
        {Real(RelX(r, self, a[0])), Real(RelY(r, self, a[1])), RValue::String(RString(text))});
}

TB_ACTION(action_draw_score) {
    DrawCaptioned(r, self, other, a, r.world.score);
}

TB_ACTION(action_draw_life) {
    DrawCaptioned(r, self, other, a, r.world.lives);
}

TB_ACTION(action_draw_life_images) {
    const CSprite* sprite = r.game.sprites.Get(Int(a[2]));
    // With an unknown sprite nothing is drawn.
    if (!sprite) return;
    const double x = RelX(r, self, a[0]), y = RelY(r, self, a[1]);
    // The images are drawn at subimage 0, one sprite width apart: 3 lives with width 32 from x 10
    // land at 10, 42 and 74. Lives of 0 or less draw none.
    for (int32_t i = 0; i < r.world.lives; ++i)
        CallBuiltin<4>(kDrawSprite, r, self, other,
                       {a[2], Real(0), Real(x + double(i) * sprite->Width), Real(y)});
}

// The background and bar colour menus of the health bar.
constexpr std::array<uint32_t, 15> kMenuColors = {0x808080, 0xC0C0C0, 0xFFFFFF, 0x000080, 0x008000,
                                                  0x008080, 0x800000, 0x800080, 0x808000, 0x0000FF,
                                                  0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00};

// Codes 2 .. 16 name the menu colours, anything else black.
uint32_t MenuColor(int32_t code) {
    // Code 2 picks the first entry and code 16 the last.
    return code >= 2 && code <= 16 ? kMenuColors[size_t(code - 2)] : 0;
}

// Through a middle colour: from `low` at 0 to `mid` at 50 to `high` at 100.
uint32_t ThreeWay(uint32_t low, uint32_t mid, uint32_t high, double health) {
    // At health 75 this merges mid and high at 0.5, and at 25 it merges low and mid at 0.5.
    // Exactly 50 takes the lower branch at factor 1, which gives mid.
    return health > 50 ? MergeColor(mid, high, (health - 50) / 50)
                       : MergeColor(low, mid, health / 50);
}

uint32_t BarColor(int32_t code, double health) {
    // Health is clamped to 0 through 100 only for the colour; the bar itself gets the raw value.
    const double h = health < 0 ? 0 : health > 100 ? 100 : health;
    if (code == 0) return ThreeWay(0x0000FF, 0x00FFFF, 0x00FF00, h);
    if (code == 1) return ThreeWay(0x000000, 0x808080, 0xFFFFFF, h);
    // Codes 0 and 1 are gradients, while 3 through 17 are the menu colours shifted by one, so code
    // 3 gives the first entry.
    return code >= 3 && code <= 17 ? MenuColor(code - 1) : 0;
}

TB_ACTION(action_draw_health) {
    // Without a graphics device nothing is drawn.
    if (!r.graphics.device.Exists()) return;
    const double health = r.world.health;
    const uint32_t bar = BarColor(Int(a[5]), health);
    DrawHealthbar(r.graphics, RelX(r, self, a[0]), RelY(r, self, a[1]), RelX(r, self, a[2]),
                  RelY(r, self, a[3]), health, MenuColor(Int(a[4])), bar, bar, 0, true, true);
}

TB_ACTION(action_draw_variable) {
    CallBuiltin<3>(kDrawText, r, self, other,
                   {Real(RelX(r, self, a[1])), Real(RelY(r, self, a[2])),
                    RValue::String(RString(TextOf(a[0])))});
}

TB_ACTION(action_set_caption) {
    World& w = r.world;
    // Only exactly 1 turns a caption part on; show_score_set records that the caption has been set
    // at all.
    w.show_score = Int(a[0]) == 1;
    w.show_score_set = true;
    w.caption_score = TextOf(a[1]);
    w.show_lives = Int(a[2]) == 1;
    w.caption_lives = TextOf(a[3]);
    w.show_health = Int(a[4]) == 1;
    w.caption_health = TextOf(a[5]);
}

TB_ACTION(action_message) {
    CallBuiltin<1>(kShowMessage, r, self, other, {a[0]});
}

TB_ACTION(action_show_info) {
    ShowGameInformation(r);
}

TB_ACTION(action_show_video) {
    CallBuiltin<3>(kShowVideo, r, self, other, {a[0], a[1], a[2]});
}

TB_ACTION(action_webpage) {
    // In secure mode the shell is never asked.
    if (r.engine.settings.secure_mode) {
        ShowRuntimeError(r.engine, "In secure mode you cannot open webpages.", false);
        return;
    }
    // A false return from OpenWithShell is reported as a non-fatal error.
    if (!OpenWithShell(TextOf(a[0]), "", r.system.programs))
        ShowRuntimeError(r.engine, "Failed to open the webpage.", false);
}

// The font argument is a font description "name,size,..."; a missing size keeps the current
// one.
TB_ACTION(action_highscore_show) {
    const std::string font = TextOf(a[4]);
    // For "Arial,12,0" the name is "Arial" and the size is 12. For "Arial" alone, substr up to
    // npos keeps the whole string as the name.
    const size_t comma = font.find(',');
    const std::string name = font.substr(0, comma);
    int32_t size = r.dialogs.highscore.font.size;
    if (comma != std::string::npos) {
        const int parsed = std::atoi(font.c_str() + comma + 1);
        // A size that is missing, unparsable or not above 0 keeps the current highscore font size.
        if (parsed > 0) size = parsed;
    }
    // The current score comes first, then the four action arguments, then the split font name and
    // size.
    CallBuiltin<7>(
        kHighscoreShowExt, r, self, other,
        {Real(r.world.score), a[0], a[1], a[2], a[3], RValue::String(RString(name)), Real(size)});
}

TB_ACTION(action_highscore_clear) {
    CallBuiltin<0>(kHighscoreClear, r, self, other, {});
}

// This action does nothing.
TB_ACTION(action_highscore) {}

}  // namespace

void RegisterScoreActions(FunctionRegistry& r) {
    r.Register("action_execute_script", &action_execute_script, 6);
    r.Register("action_inherited", &action_inherited, 0);
    r.Register("action_set_score", &action_set_score, 1);
    r.Register("action_set_life", &action_set_life, 1);
    r.Register("action_set_health", &action_set_health, 1);
    r.Register("action_draw_score", &action_draw_score, 3);
    r.Register("action_draw_life", &action_draw_life, 3);
    r.Register("action_draw_life_images", &action_draw_life_images, 3);
    r.Register("action_draw_health", &action_draw_health, 6);
    r.Register("action_draw_variable", &action_draw_variable, 3);
    r.Register("action_set_caption", &action_set_caption, 6);
    r.Register("action_message", &action_message, 1);
    r.Register("action_show_info", &action_show_info, 0);
    r.Register("action_show_video", &action_show_video, 3);
    r.Register("action_webpage", &action_webpage, 1);
    r.Register("action_highscore_show", &action_highscore_show, 5);
    r.Register("action_highscore_clear", &action_highscore_clear, 0);
    r.Register("action_highscore", &action_highscore, 0);
}

}  // namespace tb
