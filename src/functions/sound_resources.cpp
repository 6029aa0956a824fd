// The resource functions of sounds: inspecting, discarding, restoring, adding, replacing and
// deleting sound resources.
#include "functions/arguments.h"
#include "functions/register.h"
#include "functions/shared_handlers.h"
#include "resources/game.h"
#include "runner/runner.h"
#include "script/errors.h"
#include "script/registry.h"
#include "sound/sound_system.h"

namespace tb {

namespace {

// The same uniform handler signature as the one used by the sound functions, with the parameters
// that are often unused marked maybe_unused.
#define TB_SOUND_RESOURCE_HANDLER(name)                                     \
    void name(Runner& r, CInstance*, CInstance*, [[maybe_unused]] int argc, \
              [[maybe_unused]] RValue& result, [[maybe_unused]] const RValue* args)

const RValue kNoArgument;

const RValue& Arg(int argc, const RValue* args, int i) {
    return i < argc ? args[i] : kNoArgument;
}
int32_t Whole(int argc, const RValue* args, int i) {
    return Int(Arg(argc, args, i));
}
// Anything but a text gives the empty text, so sound_add and sound_replace receive an empty file
// name rather than a number's text.
std::string Text(int argc, const RValue* args, int i) {
    const RValue& v = Arg(argc, args, i);
    return v.IsString() ? std::string(v.text.view()) : std::string();
}

ResourceList<CSound>* Sounds(Runner& r) {
    return &r.game.sounds;
}

// Null when the index names no sound; every handler here treats null as a missing sound.
CSound* SoundArg(Runner& r, int argc, const RValue* args) {
    ResourceList<CSound>* list = Sounds(r);
    return list ? list->Get(Whole(argc, args, 0)) : nullptr;
}

TB_SOUND_RESOURCE_HANDLER(sound_exists) {
    // Always 1 or 0, and never an error.
    result.SetReal(SoundArg(r, argc, args) ? 1 : 0);
}

TB_SOUND_RESOURCE_HANDLER(sound_get_name) {
    ResourceList<CSound>* list = Sounds(r);
    // The name is looked up by index in the list without an existence check; what Name gives for
    // an unknown index is left to the list.
    result.SetString(RString(list ? list->Name(Whole(argc, args, 0)) : kUndefinedName));
}

TB_SOUND_RESOURCE_HANDLER(sound_get_kind) {
    CSound* snd = SoundArg(r, argc, args);
    // -1 marks a missing sound; otherwise Kind is returned as it is.
    result.SetReal(snd ? snd->Kind : -1);
}

TB_SOUND_RESOURCE_HANDLER(sound_get_preload) {
    CSound* snd = SoundArg(r, argc, args);
    // Three possible values: 1 or 0 for the preload flag, and -1 for a missing sound.
    result.SetReal(snd ? (snd->Preload ? 1 : 0) : -1);
}

TB_SOUND_RESOURCE_HANDLER(sound_discard) {
    // Discarding and restoring both skip a missing sound silently, with no error.
    if (CSound* snd = SoundArg(r, argc, args)) DiscardSound(SoundOf(r), *snd);
}

TB_SOUND_RESOURCE_HANDLER(sound_restore) {
    if (CSound* snd = SoundArg(r, argc, args)) PrepareSound(SoundOf(r), *snd);
}

TB_SOUND_RESOURCE_HANDLER(sound_add) {
    ResourceList<CSound>* list = Sounds(r);
    if (!list) {
        result.SetReal(-1);
        return;
    }
    // Returns whatever AddSound gives. Argument 0 is the file name text, argument 1 is read as a
    // whole number and argument 2 as a flag.
    result.SetReal(AddSound(SoundOf(r), *list, Text(argc, args, 0), Whole(argc, args, 1),
                            Flag(Arg(argc, args, 2))));
}

TB_SOUND_RESOURCE_HANDLER(sound_replace) {
    ResourceList<CSound>* list = Sounds(r);
    int index = Whole(argc, args, 0);
    // An empty slot inside the list is filled; only an index outside it is an error.
    if (!list || index < 0 || index >= list->Count()) {
        ShowRuntimeError(r.engine, "Trying to replace non-existing sound.", false);
        return;
    }
    bool ok = ReplaceSound(SoundOf(r), *list, index, Text(argc, args, 1), Whole(argc, args, 2),
                           Flag(Arg(argc, args, 3)));
    // 1 or 0 from ReplaceSound; after the range error above, result stays untouched.
    result.SetReal(ok ? 1 : 0);
}

TB_SOUND_RESOURCE_HANDLER(sound_delete) {
    ResourceList<CSound>* list = Sounds(r);
    int index = Whole(argc, args, 0);
    // Stricter than sound_replace: the index must name an existing sound, so an empty slot inside
    // the list is an error here.
    if (!list || !list->Exists(index)) {
        ShowRuntimeError(r.engine, "Trying to delete non-existing sound.", false);
        return;
    }
    DeleteSound(SoundOf(r), *list, index);
}

}  // namespace

// Called directly by the actions.
const BuiltinFunction kSoundReplace = &sound_replace;

void RegisterSoundResourceFunctions(FunctionRegistry& r) {
    r.Register("sound_exists", sound_exists, 1);
    // sound_name and sound_get_name are two names for the same handler.
    r.Register("sound_name", sound_get_name, 1);
    r.Register("sound_get_name", sound_get_name, 1);
    r.Register("sound_get_kind", sound_get_kind, 1);
    r.Register("sound_get_preload", sound_get_preload, 1);
    r.Register("sound_discard", sound_discard, 1);
    r.Register("sound_restore", sound_restore, 1);
    r.Register("sound_add", sound_add, 3);
    r.Register("sound_replace", sound_replace, 4);
    r.Register("sound_delete", sound_delete, 1);
}

}  // namespace tb
