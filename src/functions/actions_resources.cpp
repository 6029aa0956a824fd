// The actions that reload a sprite, sound or background from a file, keeping its settings.
#include <filesystem>
#include <string>
#include <system_error>

#include "functions/actions_common.h"
#include "functions/register.h"
#include "functions/resource_rules.h"
#include "functions/shared_handlers.h"
#include "resources/background.h"
#include "resources/game.h"
#include "resources/sound.h"
#include "resources/sprite.h"
#include "script/errors.h"
#include "sound/sound_system.h"

namespace tb {

namespace {

using namespace actions;

// Both errors of the three actions: a missing resource, then a missing file.
template <class T>
T* ToReplace(Runner& r, ResourceList<T>* list, const RValue* a) {
    // A null list counts the same as a missing resource.
    T* item = list ? list->Get(Int(a[0])) : nullptr;
    if (!item) {
        ShowRuntimeError(r.engine, "Trying to replace non-existing resource.", false);
        return nullptr;
    }
    // The error_code overload keeps a failing check from throwing; a path that cannot be checked
    // counts as a missing file.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(resource_rules::GamePath(a[1]), ec)) {
        ShowRuntimeError(r.engine, "File does not exist.", false);
        return nullptr;
    }
    return item;
}

// The settings flags are passed to the replace builtins as reals 1 or 0.
RValue Bool(bool b) {
    return Real(b ? 1 : 0);
}

TB_ACTION(action_replace_sprite) {
    // The current settings are read before the replace so the new image is loaded with the same
    // flags and origin; a[2] goes through unchanged.
    const CSprite* s = ToReplace(r, &r.game.sprites, a);
    if (!s) return;
    CallBuiltin<9>(kSpriteReplace, r, self, other,
                   {a[0], a[1], a[2], Bool(s->Precise), Bool(s->Transparent), Bool(s->SmoothEdges),
                    Bool(s->Preload), Real(s->XOrigin), Real(s->YOrigin)});
}

TB_ACTION(action_replace_background) {
    const CBackground* b = ToReplace(r, &r.game.backgrounds, a);
    if (!b) return;
    CallBuiltin<5>(kBackgroundReplace, r, self, other,
                   {a[0], a[1], Bool(b->Transparent), Bool(b->SmoothEdges), Bool(b->Preload)});
}

// The sound keeps its kind, preloading, effects, volume and pan.
TB_ACTION(action_replace_sound) {
    const CSound* s = ToReplace(r, &r.game.sounds, a);
    if (!s) return;
    // The copy holds the settings across the replace, and afterwards the sound is looked up again
    // instead of reusing s.
    const CSound kept = *s;
    CallBuiltin<4>(kSoundReplace, r, self, other,
                   {a[0], a[1], Real(kept.Kind), Bool(kept.Preload)});
    CSound* now = r.game.sounds.Get(Int(a[0]));
    if (!now) return;
    // Effects, volume and pan are not arguments of the replace, so they are written back onto the
    // fresh entry.
    now->Effects = kept.Effects;
    now->Volume = kept.Volume;
    now->Pan = kept.Pan;
    // When the sound has a sample, it is discarded and prepared again so the sound system uses the
    // restored settings.
    if (now->sample >= 0) {
        SoundSystem& sys = SoundOf(r);
        DiscardSound(sys, *now);
        PrepareSound(sys, *now);
    }
}

}  // namespace

// The counts match the arguments each action reads.
void RegisterResourceActions(FunctionRegistry& r) {
    r.Register("action_replace_sprite", &action_replace_sprite, 3);
    r.Register("action_replace_sound", &action_replace_sound, 2);
    r.Register("action_replace_background", &action_replace_background, 2);
}

}  // namespace tb
