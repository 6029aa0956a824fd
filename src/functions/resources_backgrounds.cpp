// Background resources at run time: properties, images from files, the screen, surfaces,
// colours and gradients, copies, deletion and saving.
#include <memory>

#include "functions/register.h"
#include "functions/resource_rules.h"
#include "functions/shared_handlers.h"
#include "graphics/graphics.h"
#include "image/bmp.h"
#include "resources/background.h"
#include "system/file_gate.h"

namespace tb {

namespace {

using namespace resource_rules;

// Each getter turns one field into a double for NumberGetter, which gives -1 when the background
// does not exist.
double WidthOf(const CBackground& b) {
    return b.Width;
}
double HeightOf(const CBackground& b) {
    return b.Height;
}
double TransparentOf(const CBackground& b) {
    return b.Transparent;
}
double SmoothOf(const CBackground& b) {
    return b.SmoothEdges;
}
double PreloadOf(const CBackground& b) {
    return b.Preload;
}

// Needs both backgrounds to exist and does nothing otherwise. Only the target's textures are freed
// and rebuilt around SetAlphaFrom; the source is left as it is.
void background_set_alpha_from_background(Runner& r, CInstance*, CInstance*, int, RValue&,
                                          const RValue* args) {
    CBackground* b = Lookup<CBackground>(r, args[0]);
    const CBackground* from = Lookup<CBackground>(r, args[1]);
    if (!b || !from) return;
    ChangeImages(r, *b, [&] { b->SetAlphaFrom(*from); });
}

// Textures are made while b still owns the background; Append then moves the pointer into the
// list, after which b is empty.
int32_t AppendBackground(Runner& r, std::unique_ptr<CBackground> b) {
    MakeTextures(r, *b);
    return Append(r.game, std::move(b));
}

// --- from files

struct FileLoad {
    // Carries the file path and the four load flags, so the add and replace handlers share one way
    // of reading arguments; Into reports LoadFromFile's success.
    std::string path;
    bool alpha = false, transparent = false, smooth = false, preload = false;
    bool Into(CBackground& b) const {
        return b.LoadFromFile(path, alpha, transparent, smooth, preload);
    }
};

// (fname, transparent, smooth, preload > 0.5)
FileLoad PlainLoad(const RValue* a) {
    // The flags read differently: smooth at 0.5 is true through FlagArg, while preload at 0.5 is
    // false because FlagAbove needs more than 0.5.
    return {GamePath(a[0]), false, FlagArg(a[1]), FlagArg(a[2]), FlagAbove(a[3])};
}

// (fname, preload)
FileLoad AlphaLoad(const RValue* a) {
    // The alpha variant always loads with alpha and transparency on and smoothing off; only
    // preload comes from the arguments, and it is true from 0.5.
    return {GamePath(a[0]), true, true, false, FlagArg(a[1])};
}

void AddFromFile(Runner& r, RValue& result, const FileLoad& load) {
    // Set first so that a failed load leaves -1 as the result and appends nothing.
    result.SetReal(-1);
    auto b = std::make_unique<CBackground>();
    if (!load.Into(*b)) return;
    result.SetReal(AppendBackground(r, std::move(b)));
}

void ReplaceFromFile(Runner& r, RValue& result, const RValue& index, const FileLoad& load) {
    // When the background is missing, the error is shown and result is not set here.
    CBackground* b = Require<CBackground>(r, index, "Trying to replace non-existing background.");
    if (!b) return;
    // Loading into a local first means a failed load leaves the existing background and its
    // textures untouched. Only a successful load frees, replaces and rebuilds them.
    CBackground loaded;
    if (!load.Into(loaded)) return;
    ChangeImages(r, *b, [&] { *b = std::move(loaded); });
    result.SetReal(1);
}

void background_add(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    AddFromFile(r, result, PlainLoad(args));
}

void background_add_alpha(Runner& r, CInstance*, CInstance*, int, RValue& result,
                          const RValue* args) {
    AddFromFile(r, result, AlphaLoad(args));
}

void background_replace(Runner& r, CInstance*, CInstance*, int, RValue& result,
                        const RValue* args) {
    // Shifting by one lines the file arguments up with PlainLoad, so args[1] of background_replace
    // is the file name and args[4] is the preload flag.
    ReplaceFromFile(r, result, args[0], PlainLoad(args + 1));
}

void background_replace_alpha(Runner& r, CInstance*, CInstance*, int, RValue& result,
                              const RValue* args) {
    ReplaceFromFile(r, result, args[0], AlphaLoad(args + 1));
}

// --- from the screen, surfaces, colours

void CreateFromBitmap(Runner& r, RValue& result, const CBitmap32& picture, bool with_alpha,
                      const RValue* flags) {
    result.SetReal(-1);
    auto b = std::make_unique<CBackground>();
    // All three flag arguments need more than 0.5 here, unlike the file loads. When no capture was
    // taken, the default bitmap goes to LoadFromBitmap, and the result stays -1 if that fails.
    if (!b->LoadFromBitmap(picture, with_alpha, FlagAbove(flags[0]), FlagAbove(flags[1]),
                           FlagAbove(flags[2])))
        return;
    result.SetReal(AppendBackground(r, std::move(b)));
}

// (x, y, w, h) checked before anything is captured.
bool AreaAllowed(Runner& r, const RValue* a) {
    // Only width and height are checked; x and y go to the capture as given. A width of 0 fails
    // here even though PictureSizeAllowed would treat it as 1.
    const int32_t w = IntArg(a[2]), h = IntArg(a[3]);
    return r.graphics.device.Exists() && w > 0 && h > 0 && PictureSizeAllowed(w, h);
}

void background_create_from_screen(Runner& r, CInstance*, CInstance*, int, RValue& result,
                                   const RValue* args) {
    CBitmap32 b;
    if (AreaAllowed(r, args)) {
        b = r.graphics.device.Capture(IntArg(args[0]), IntArg(args[1]), IntArg(args[2]),
                                      IntArg(args[3]));
        // Sets the top byte of each captured pixel; with_alpha is false for screen captures.
        for (uint32_t& p : b.pixels) p |= 0xFF000000u;
    }
    CreateFromBitmap(r, result, b, false, args + 4);
}

void background_create_from_surface(Runner& r, CInstance*, CInstance*, int, RValue& result,
                                    const RValue* args) {
    CBitmap32 b;
    const int32_t surface = IndexArg(args[0]);
    // The surface must exist as well as the area. Otherwise a default bitmap is passed on. Surface
    // captures keep alpha.
    if (AreaAllowed(r, args + 1) && r.graphics.surfaces.Exists(surface))
        b = r.graphics.surfaces.Capture(surface, IntArg(args[1]), IntArg(args[2]), IntArg(args[3]),
                                        IntArg(args[4]));
    CreateFromBitmap(r, result, b, true, args + 5);
}

void background_create_color(Runner& r, CInstance*, CInstance*, int, RValue& result,
                             const RValue* args) {
    result.SetReal(-1);
    const int32_t w = IntArg(args[0]), h = IntArg(args[1]);
    // Unlike the captures, no device is needed, and sizes below 1 pass as 1; for example, w = 0 is
    // checked as 1.
    if (!PictureSizeAllowed(w, h)) return;
    auto b = std::make_unique<CBackground>();
    // Only the low 24 bits of the colour are kept, so -1 becomes 0xFFFFFF. The last flag counts
    // only above 0.5.
    b->CreateColor(w, h, uint32_t(IntArg(args[2])) & 0xFFFFFF, FlagAbove(args[3]));
    result.SetReal(AppendBackground(r, std::move(b)));
}

void background_create_gradient(Runner& r, CInstance*, CInstance*, int, RValue& result,
                                const RValue* args) {
    result.SetReal(-1);
    const int32_t w = IntArg(args[0]), h = IntArg(args[1]);
    if (!PictureSizeAllowed(w, h)) return;
    auto b = std::make_unique<CBackground>();
    // Both colours are masked the same way; the fifth argument goes to CreateGradient rounded to
    // an integer.
    b->CreateGradient(w, h, uint32_t(IntArg(args[2])) & 0xFFFFFF,
                      uint32_t(IntArg(args[3])) & 0xFFFFFF, IntArg(args[4]), FlagAbove(args[5]));
    result.SetReal(AppendBackground(r, std::move(b)));
}

// --- copies, deletion, saving

void background_delete(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    CBackground* b = Require<CBackground>(r, args[0], "Trying to delete non-existing background.");
    if (!b) return;
    // Textures are freed while the background is still in its slot. Retire then moves it out, so
    // exists and Lookup find nothing there from now on.
    FreeTextures(r, *b);
    Retire<CBackground>(r.game, IndexArg(args[0]));
    result.SetReal(1);
}

void background_duplicate(Runner& r, CInstance*, CInstance*, int, RValue& result,
                          const RValue* args) {
    // -1 stays if the source is missing. A copy gets a new slot at the end, named __newbackground
    // plus its index.
    result.SetReal(-1);
    const CBackground* b =
        Require<CBackground>(r, args[0], "Trying to duplicate non-existing background.");
    if (!b) return;
    auto copy = std::make_unique<CBackground>();
    copy->Assign(*b);
    result.SetReal(AppendBackground(r, std::move(copy)));
}

void background_assign(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    const int32_t target = IndexArg(args[0]);
    const CBackground* from = Lookup<CBackground>(r, args[1]);
    // The target may be any index below Count(), existing or deleted, but not a new index past the
    // end. Either failure shows the same single error.
    if (!from || target < 0 || target >= r.game.backgrounds.Count()) {
        ShowRuntimeError(r.engine, "Error assigning a background.", false);
        return;
    }
    ResourceList<CBackground>& list = r.game.backgrounds;
    // A deleted slot is refilled with a fresh background and given a run-time name; for example,
    // target 3 becomes __newbackground3.
    if (!list.Exists(target)) {
        list.items[size_t(target)] = std::make_unique<CBackground>();
        list.names[size_t(target)] =
            std::string(Kind<CBackground>::kNewName) + std::to_string(target);
    }
    CBackground& to = *list.items[size_t(target)];
    ChangeImages(r, to, [&] { to.Assign(*from); });
}

void background_save(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    const CBackground* b =
        Require<CBackground>(r, args[0], "Trying to save non-existing background bitmap.");
    if (!b) return;
    const std::string name = TextArg(args[1]);
    // An empty name is an error, while a background with no image writes nothing and shows no
    // message.
    if (name.empty()) {
        ShowRuntimeError(r.engine, "Trying to save background bitmap to empty image file name.",
                         false);
        return;
    }
    if (!b->image.exists) return;
    // Only a kRefused outcome is reported; other outcomes of the write go unchecked.
    if (FileGate{r.engine.settings.secure_mode}.WriteWhole(name, EncodeBmp(b->image, false)) ==
        GateResult::kRefused)
        ShowRuntimeError(r.engine, SecureWriteRefusal(name), false);
}

}  // namespace

// Called directly by the actions.
const BuiltinFunction kBackgroundReplace = &background_replace;

// The counts match what each handler reads: create_from_screen takes x, y, w, h and three flags,
// and create_from_surface adds the surface id in front.
void RegisterBackgroundResourceFunctions(FunctionRegistry& r) {
    RegisterNameFunctions(r, "background", &ExistsFunction<CBackground>,
                          &NameFunction<CBackground>);
    r.Register("background_get_width", &NumberGetter<CBackground, &WidthOf>, 1);
    r.Register("background_get_height", &NumberGetter<CBackground, &HeightOf>, 1);
    r.Register("background_get_transparent", &NumberGetter<CBackground, &TransparentOf>, 1);
    r.Register("background_get_smooth", &NumberGetter<CBackground, &SmoothOf>, 1);
    r.Register("background_get_preload", &NumberGetter<CBackground, &PreloadOf>, 1);
    r.Register("background_set_alpha_from_background", &background_set_alpha_from_background, 2);
    r.Register("background_create_from_screen", &background_create_from_screen, 7);
    r.Register("background_create_from_surface", &background_create_from_surface, 8);
    r.Register("background_create_color", &background_create_color, 4);
    r.Register("background_create_gradient", &background_create_gradient, 6);
    r.Register("background_add", &background_add, 4);
    r.Register("background_replace", &background_replace, 5);
    r.Register("background_add_alpha", &background_add_alpha, 2);
    r.Register("background_replace_alpha", &background_replace_alpha, 3);
    r.Register("background_delete", &background_delete, 1);
    r.Register("background_duplicate", &background_duplicate, 1);
    r.Register("background_assign", &background_assign, 2);
    r.Register("background_save", &background_save, 2);
}

}  // namespace tb
