// The question actions: each answers 1 or 0; the action list applies the "not" box.
#include <cstring>

#include "functions/actions_common.h"
#include "functions/register.h"
#include "functions/shared_handlers.h"
#include "resources/game.h"
#include "resources/sound.h"
#include "script/errors.h"
#include "sound/sound_system.h"
#include "world/collision.h"
#include "world/instance.h"
#include "world/instance_sets.h"

namespace tb {

namespace {

using namespace actions;

// Free of solid instances (objects 0) or of every instance (anything else).
bool PlaceIsEmpty(Runner& r, CInstance& self, const RValue* a) {
    // The tried position comes from the first two arguments through RelX and RelY, which take self
    // into account; a[2] then picks the solid-only check or the check against every instance.
    const double x = RelX(r, &self, a[0]), y = RelY(r, &self, a[1]);
    return Int(a[2]) == 0 ? PlaceFree(r.engine, self, x, y) : PlaceEmpty(r.engine, self, x, y);
}

// With no self instance there is nothing to place, so the answer is 0.
TB_ACTION(action_if_empty) {
    SetAnswer(result, self && PlaceIsEmpty(r, *self, a));
}

// This is the negation of the empty test with the same arguments, but with no self the
// short-circuit still answers 0, not 1.
TB_ACTION(action_if_collision) {
    SetAnswer(result, self && !PlaceIsEmpty(r, *self, a));
}

TB_ACTION(action_if_object) {
    // With no self the result is left as it was rather than set to 0.
    if (!self) return;
    // ResolveSelfOther turns a self or other target into the instances at hand before the meeting
    // test at the tried position.
    const int64_t target = ResolveSelfOther(TargetOf(a[0]), self, other);
    SetAnswer(result,
              PlaceMeeting(r.engine, *self, RelX(r, self, a[1]), RelY(r, self, a[2]), target));
}

TB_ACTION(action_if_number) {
    const int64_t target = ResolveSelfOther(TargetOf(a[0]), self, other);
    // This counts the target's instances in the current room and compares the count with a[1]
    // under the comparison code a[2]; it needs no self.
    SetAnswer(result,
              Compare<double>(CountInTarget(r.engine, r.engine.room, target), Number(a[1]), a[2]));
}

// True with probability 1001 / (1000 sides): one in `sides`, a hair generously.
TB_ACTION(action_if_dice) {
    const double sides = Number(a[0]);
    // Sides of 1 or less, and NaN through the negated test, always answer 1.
    if (!(sides > 1)) {
        SetAnswer(result, true);
        return;
    }
    // For example, 6 sides gives a range of 6000, and the answer is 1 when the draw from
    // Below(6000) is under 1001.
    const int64_t range = RoundToInt64(sides * 1000);
    // This clamp keeps very large side counts within the 32-bit bound that Below takes.
    const uint32_t below = range > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(range);
    SetAnswer(result, r.engine.random.Below(below) < 1001);
}

TB_ACTION(action_if_question) {
    // Whatever the question builtin returns becomes the answer as it stands.
    result = CallBuiltin<1>(kShowQuestion, r, self, other, {a[0]});
}

TB_ACTION(action_if) {
    // The expression argument is the answer unchanged, whether string or real.
    result = a[0];
}

// 1 .. 3: that button is held or was released this step; anything else: no button is held.
TB_ACTION(action_if_mouse) {
    const InputState& in = r.world.input;
    const int32_t button = Int(a[0]);
    // Button codes index the held and released arrays directly, so codes 1 to 3 need entries at
    // those positions.
    if (button >= 1 && button <= 3)
        SetAnswer(result, in.mouse_held[size_t(button)] || in.mouse_released[size_t(button)]);
    else
        SetAnswer(result, in.mouse_button == 0);
}

TB_ACTION(action_if_aligned) {
    // place_snapped answers 1 when self's x and y each lie within 0.001 of a multiple of their
    // snap; a snap of 0 or less always passes.
    result = CallBuiltin<2>(kPlaceSnapped, r, self, other, {a[0], a[1]});
}

// Strings compare by their character codes, reals by value; a string and a real do not
// compare at all.
TB_ACTION(action_if_variable) {
    // When one argument is a string and the other is not, an error is shown and the answer is 0.
    if (a[0].IsString() != a[1].IsString()) {
        ShowRuntimeError(r.engine, "Cannot compare arguments.", false);
        SetAnswer(result, false);
        return;
    }
    if (a[0].IsString())
        SetAnswer(result, Compare(a[0].text.view(), a[1].text.view(), a[2]));
    else
        SetAnswer(result, Compare(a[0].real, a[1].real, a[2]));
}

TB_ACTION(action_if_score) {
    SetAnswer(result, Compare<double>(r.world.score, Number(a[0]), a[1]));
}

TB_ACTION(action_if_life) {
    SetAnswer(result, Compare<double>(r.world.lives, Number(a[0]), a[1]));
}

TB_ACTION(action_if_health) {
    SetAnswer(result, Compare<double>(r.world.health, Number(a[0]), a[1]));
}

TB_ACTION(action_if_sound) {
    // An unknown sound leaves the result untouched.
    CSound* sound = r.game.sounds.Get(Int(a[0]));
    if (!sound) return;
    SoundSystem& sys = SoundOf(r);
    // A negative sample means the sound has none, and the answer is then 0 without asking the
    // engine.
    const int sample = SoundSample(sys, *sound);
    SetAnswer(result, sample >= 0 && sys.engine.IsPlaying(sample));
}

TB_ACTION(action_cd_present) {
    result = CallBuiltin<0>(kCdPresent, r, self, other, {});
}

TB_ACTION(action_cd_playing) {
    result = CallBuiltin<0>(kCdPlaying, r, self, other, {});
}

}  // namespace

// Each count is the number of arguments the handler reads through a.
void RegisterQuestionActions(FunctionRegistry& r) {
    r.Register("action_if_empty", &action_if_empty, 3);
    r.Register("action_if_collision", &action_if_collision, 3);
    r.Register("action_if_object", &action_if_object, 3);
    r.Register("action_if_number", &action_if_number, 3);
    r.Register("action_if_dice", &action_if_dice, 1);
    r.Register("action_if_question", &action_if_question, 1);
    r.Register("action_if", &action_if, 1);
    r.Register("action_if_mouse", &action_if_mouse, 1);
    r.Register("action_if_aligned", &action_if_aligned, 2);
    r.Register("action_if_variable", &action_if_variable, 3);
    r.Register("action_if_score", &action_if_score, 2);
    r.Register("action_if_life", &action_if_life, 2);
    r.Register("action_if_health", &action_if_health, 2);
    r.Register("action_if_sound", &action_if_sound, 1);
    r.Register("action_cd_present", &action_cd_present, 0);
    r.Register("action_cd_playing", &action_cd_playing, 0);
}

}  // namespace tb
