// Sprite resources at run time: properties, frames from files, the screen and surfaces,
// copies, merges, deletion and saving frames.
#include <memory>

#include "functions/register.h"
#include "functions/resource_rules.h"
#include "functions/shared_handlers.h"
#include "graphics/graphics.h"
#include "image/bmp.h"
#include "resources/sprite.h"
#include "system/file_gate.h"

namespace tb {

namespace {

using namespace resource_rules;

// Each ...Of returns one sprite field, or the frame count, as a double for NumberGetter.
double FrameCountOf(const CSprite& s) {
    return s.FrameCount();
}
double WidthOf(const CSprite& s) {
    return s.Width;
}
double HeightOf(const CSprite& s) {
    return s.Height;
}
double TransparentOf(const CSprite& s) {
    return s.Transparent;
}
double SmoothOf(const CSprite& s) {
    return s.SmoothEdges;
}
double PreloadOf(const CSprite& s) {
    return s.Preload;
}
double PreciseOf(const CSprite& s) {
    return s.Precise;
}
double XOffsetOf(const CSprite& s) {
    return s.XOrigin;
}
double YOffsetOf(const CSprite& s) {
    return s.YOrigin;
}
double BBoxModeOf(const CSprite& s) {
    return s.BBoxMode;
}
double BBoxLeftOf(const CSprite& s) {
    return s.BBoxLeft;
}
double BBoxRightOf(const CSprite& s) {
    return s.BBoxRight;
}
double BBoxTopOf(const CSprite& s) {
    return s.BBoxTop;
}
double BBoxBottomOf(const CSprite& s) {
    return s.BBoxBottom;
}

// The origin takes two values, a[0] for x and a[1] for y.
void SetOffset(Runner&, CSprite& s, const RValue* a) {
    s.XOrigin = IntArg(a[0]);
    s.YOrigin = IntArg(a[1]);
}

// Bounding box mode, box and precision go through CSprite methods rather than fields.
void SetBBoxMode(Runner&, CSprite& s, const RValue* a) {
    s.SetBBoxMode(IntArg(a[0]));
}

void SetBBox(Runner&, CSprite& s, const RValue* a) {
    s.SetBBox(IntArg(a[0]), IntArg(a[1]), IntArg(a[2]), IntArg(a[3]));
}

void SetPrecise(Runner&, CSprite& s, const RValue* a) {
    s.SetPrecise(FlagArg(a[0]));
}

void sprite_set_alpha_from_sprite(Runner& r, CInstance*, CInstance*, int, RValue&,
                                  const RValue* args) {
    CSprite* s = Lookup<CSprite>(r, args[0]);
    const CSprite* from = Lookup<CSprite>(r, args[1]);
    // Both sprites must exist; otherwise nothing happens and no error is shown.
    if (!s || !from) return;
    // Frame edits in this file go through ChangeImages, with the edit passed as a callback instead
    // of being made directly.
    ChangeImages(r, *s, [&] { s->SetAlphaFrom(*from); });
}

// --- new sprites

int32_t AppendSprite(Runner& r, std::unique_ptr<CSprite> s) {
    // Textures are made while the unique_ptr still holds the sprite, before Append hands out an
    // index; each new sprite in this file comes through here.
    MakeTextures(r, *s);
    return Append(r.game, std::move(s));
}

// (fname, imgnumb, precise, transparent, smooth, preload, xorig, yorig) of a file load.
struct FileLoad {
    // The fields are in the order the brace initialisers below fill them.
    std::string path;
    int32_t imgnumb = 1;
    // alpha is not a script argument: PlainLoad sets it false and AlphaLoad sets it true.
    bool alpha = false, precise = false, transparent = false, smooth = false, preload = false;
    int32_t xorig = 0, yorig = 0;

    bool Into(CSprite& s) const {
        // Returns what LoadFromFile reports, which AddFromFile and ReplaceFromFile read as true on
        // success.
        return s.LoadFromFile(path, imgnumb, alpha, precise, transparent, smooth, preload, xorig,
                              yorig);
    }
};

FileLoad PlainLoad(const RValue* a) {
    // The fields fill in this order: path a[0] through GamePath, frames a[1], alpha false, precise
    // a[2] and transparent a[3] through FlagArg, smooth a[4] and preload a[5] through FlagAbove,
    // then origin a[6] and a[7].
    return {GamePath(a[0]),  IntArg(a[1]),    false,        FlagArg(a[2]), FlagArg(a[3]),
            FlagAbove(a[4]), FlagAbove(a[5]), IntArg(a[6]), IntArg(a[7])};
}

// (fname, imgnumb, precise, preload, xorig, yorig): transparent set, smooth not.
FileLoad AlphaLoad(const RValue* a) {
    // Against the fields, alpha is true, precise is a[2], preload is a[3] through FlagAbove, and
    // the origin is a[4] and a[5].
    return {GamePath(a[0]), IntArg(a[1]),    true,         FlagArg(a[2]), true,
            false,          FlagAbove(a[3]), IntArg(a[4]), IntArg(a[5])};
}

void AddFromFile(Runner& r, RValue& result, const FileLoad& load) {
    result.SetReal(-1);
    auto s = std::make_unique<CSprite>();
    // A failed load drops the unfinished sprite and leaves -1; nothing is appended.
    if (!load.Into(*s)) return;
    result.SetReal(AppendSprite(r, std::move(s)));
}

void ReplaceFromFile(Runner& r, RValue& result, const RValue& index, const FileLoad& load) {
    CSprite* s = Require<CSprite>(r, index, "Trying to replace non-existing sprite.");
    if (!s) return;
    // The file goes into a separate sprite first, so a failed load leaves the existing sprite as
    // it was.
    CSprite loaded;
    if (!load.Into(loaded)) return;
    ChangeImages(r, *s, [&] { *s = std::move(loaded); });
    // Only success sets the result, to 1; a failure leaves it as the caller set it.
    result.SetReal(1);
}

void sprite_add(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    AddFromFile(r, result, PlainLoad(args));
}

void sprite_add_alpha(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    AddFromFile(r, result, AlphaLoad(args));
}

void sprite_replace(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    // args + 1 skips the sprite index, so the loaders see the same layout as in sprite_add; hence
    // 9 arguments here against 8 there.
    ReplaceFromFile(r, result, args[0], PlainLoad(args + 1));
}

void sprite_replace_alpha(Runner& r, CInstance*, CInstance*, int, RValue& result,
                          const RValue* args) {
    ReplaceFromFile(r, result, args[0], AlphaLoad(args + 1));
}

// The area of the back buffer (opaque) or of a surface (with its alpha); missing when
// nothing can be captured or the area could never be a picture.
CBitmap32 CaptureScreen(Runner& r, const RValue* a) {
    // a is (x, y, w, h); a width or height of 0 or less, or a size that PictureSizeAllowed
    // rejects, gives an empty bitmap before any capture.
    const int32_t w = IntArg(a[2]), h = IntArg(a[3]);
    if (!r.graphics.device.Exists() || w <= 0 || h <= 0 || !PictureSizeAllowed(w, h)) return {};
    CBitmap32 b = r.graphics.device.Capture(IntArg(a[0]), IntArg(a[1]), w, h);
    // Setting the top byte of every pixel makes the capture fully opaque, whatever alpha the back
    // buffer held.
    for (uint32_t& p : b.pixels) p |= 0xFF000000u;
    return b;
}

CBitmap32 CaptureSurface(Runner& r, const RValue& id, const RValue* a) {
    const int32_t w = IntArg(a[2]), h = IntArg(a[3]);
    if (!r.graphics.device.Exists() || w <= 0 || h <= 0 || !PictureSizeAllowed(w, h)) return {};
    const int32_t surface = IndexArg(id);
    // A surface id that does not exist also gives an empty bitmap; surface pixels keep their own
    // alpha.
    if (!r.graphics.surfaces.Exists(surface)) return {};
    return r.graphics.surfaces.Capture(surface, IntArg(a[0]), IntArg(a[1]), w, h);
}

// (precise, transparent, smooth, preload, xorig, yorig), flags above 0.5.
void CreateFromBitmap(Runner& r, RValue& result, const CBitmap32& b, bool with_alpha,
                      const RValue* a) {
    result.SetReal(-1);
    auto s = std::make_unique<CSprite>();
    // An empty capture still reaches LoadFromBitmap; -1 stays if it reports failure.
    if (!s->LoadFromBitmap(b, with_alpha, FlagAbove(a[0]), FlagAbove(a[1]), FlagAbove(a[2]),
                           FlagAbove(a[3]), IntArg(a[4]), IntArg(a[5])))
        return;
    result.SetReal(AppendSprite(r, std::move(s)));
}

void sprite_create_from_screen(Runner& r, CInstance*, CInstance*, int, RValue& result,
                               const RValue* args) {
    // Arguments 0 to 3 give the area and 4 to 9 the flags and origin, 10 in all.
    CreateFromBitmap(r, result, CaptureScreen(r, args), false, args + 4);
}

void sprite_create_from_surface(Runner& r, CInstance*, CInstance*, int, RValue& result,
                                const RValue* args) {
    // Here args[0] is the surface id, 1 to 4 the area and 5 to 10 the rest, 11 in all; with_alpha
    // is true.
    CreateFromBitmap(r, result, CaptureSurface(r, args[0], args + 1), true, args + 5);
}

void AddFrame(Runner& r, CSprite& s, const CBitmap32& b, bool with_alpha) {
    // An empty capture adds no frame and shows no error.
    if (!b.exists) return;
    ChangeImages(r, s, [&] { s.AddBitmap(b, with_alpha); });
}

void sprite_add_from_screen(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    // The area starts at args + 1, after the sprite index.
    if (CSprite* s = Require<CSprite>(r, args[0], "Trying to add to non-existing sprite."))
        AddFrame(r, *s, CaptureScreen(r, args + 1), false);
}

void sprite_add_from_surface(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    // The surface id is args[1], and the area starts at args + 2.
    if (CSprite* s = Require<CSprite>(r, args[0], "Trying to add to non-existing sprite."))
        AddFrame(r, *s, CaptureSurface(r, args[1], args + 2), true);
}

// --- copies, merges, deletion

void sprite_delete(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    CSprite* s = Require<CSprite>(r, args[0], "Trying to delete non-existing sprite.");
    if (!s) return;
    // Textures are freed while s still refers to the live sprite, before Retire takes it out of
    // the list.
    FreeTextures(r, *s);
    Retire<CSprite>(r.game, IndexArg(args[0]));
    result.SetReal(1);
}

void sprite_duplicate(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    // -1 stays when the source is missing; the copy gets its own textures through AppendSprite.
    result.SetReal(-1);
    const CSprite* s = Require<CSprite>(r, args[0], "Trying to duplicate non-existing sprite.");
    if (!s) return;
    auto copy = std::make_unique<CSprite>();
    copy->Assign(*s);
    result.SetReal(AppendSprite(r, std::move(copy)));
}

void sprite_assign(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    const int32_t target = IndexArg(args[0]);
    const CSprite* from = Lookup<CSprite>(r, args[1]);
    // The target rule is the same as in the other assigns: the target must lie inside 0 to Count()
    // - 1, and a deleted slot is refilled and named kNewName plus the index before the copy.
    if (!from || target < 0 || target >= r.game.sprites.Count()) {
        ShowRuntimeError(r.engine, "Error assigning a sprite.", false);
        return;
    }
    ResourceList<CSprite>& list = r.game.sprites;
    if (!list.Exists(target)) {
        list.items[size_t(target)] = std::make_unique<CSprite>();
        list.names[size_t(target)] = std::string(Kind<CSprite>::kNewName) + std::to_string(target);
    }
    CSprite& to = *list.items[size_t(target)];
    ChangeImages(r, to, [&] { to.Assign(*from); });
}

void sprite_merge(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    CSprite* to = Require<CSprite>(r, args[0], "Trying to merge to non-existing sprite.");
    if (!to) return;
    const CSprite* from = Require<CSprite>(r, args[1], "Trying to merge from non-existing sprite.");
    if (!from) return;
    // AddFramesFrom adds the frames of from to to; both sprites must exist, each checked with its
    // own message.
    ChangeImages(r, *to, [&] { to->AddFramesFrom(*from); });
}

void sprite_save(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    const CSprite* s = Require<CSprite>(r, args[0], "Trying to save non-existing sprite bitmap.");
    if (!s) return;
    const std::string name = TextArg(args[2]);
    // Checks run in this order: the sprite, then an empty name with an error, then a frame index
    // outside 0 to FrameCount() - 1 or a frame with no image, both of which return silently.
    if (name.empty()) {
        ShowRuntimeError(r.engine, "Trying to save sprite bitmap to empty image file name.", false);
        return;
    }
    const int32_t frame = IndexArg(args[1]);
    if (frame < 0 || frame >= s->FrameCount()) return;
    const CBitmap32& b = s->frames[size_t(frame)];
    if (!b.exists) return;
    // An error is shown only when FileGate refuses the write under secure_mode; other outcomes of
    // WriteWhole are not reported here.
    if (FileGate{r.engine.settings.secure_mode}.WriteWhole(name, EncodeBmp(b, false)) == GateResult::kRefused)
        ShowRuntimeError(r.engine, SecureWriteRefusal(name), false);
}

}  // namespace

// Called directly by the actions.
const BuiltinFunction kSpriteReplace = &sprite_replace;

void RegisterSpriteResourceFunctions(FunctionRegistry& r) {
    // The registered counts include the sprite index, so sprite_set_bbox takes 5: the index and
    // four box values.
    RegisterNameFunctions(r, "sprite", &ExistsFunction<CSprite>, &NameFunction<CSprite>);
    r.Register("sprite_get_number", &NumberGetter<CSprite, &FrameCountOf>, 1);
    r.Register("sprite_get_width", &NumberGetter<CSprite, &WidthOf>, 1);
    r.Register("sprite_get_height", &NumberGetter<CSprite, &HeightOf>, 1);
    r.Register("sprite_get_transparent", &NumberGetter<CSprite, &TransparentOf>, 1);
    r.Register("sprite_get_smooth", &NumberGetter<CSprite, &SmoothOf>, 1);
    r.Register("sprite_get_preload", &NumberGetter<CSprite, &PreloadOf>, 1);
    r.Register("sprite_get_precise", &NumberGetter<CSprite, &PreciseOf>, 1);
    r.Register("sprite_get_xoffset", &NumberGetter<CSprite, &XOffsetOf>, 1);
    r.Register("sprite_get_yoffset", &NumberGetter<CSprite, &YOffsetOf>, 1);
    r.Register("sprite_get_bbox_mode", &NumberGetter<CSprite, &BBoxModeOf>, 1);
    r.Register("sprite_get_bbox_left", &NumberGetter<CSprite, &BBoxLeftOf>, 1);
    r.Register("sprite_get_bbox_right", &NumberGetter<CSprite, &BBoxRightOf>, 1);
    r.Register("sprite_get_bbox_top", &NumberGetter<CSprite, &BBoxTopOf>, 1);
    r.Register("sprite_get_bbox_bottom", &NumberGetter<CSprite, &BBoxBottomOf>, 1);
    r.Register("sprite_set_offset", &Setter<CSprite, &SetOffset>, 3);
    r.Register("sprite_set_bbox_mode", &Setter<CSprite, &SetBBoxMode>, 2);
    r.Register("sprite_set_bbox", &Setter<CSprite, &SetBBox>, 5);
    r.Register("sprite_set_precise", &Setter<CSprite, &SetPrecise>, 2);
    r.Register("sprite_set_alpha_from_sprite", &sprite_set_alpha_from_sprite, 2);
    r.Register("sprite_create_from_screen", &sprite_create_from_screen, 10);
    r.Register("sprite_add_from_screen", &sprite_add_from_screen, 5);
    r.Register("sprite_create_from_surface", &sprite_create_from_surface, 11);
    r.Register("sprite_add_from_surface", &sprite_add_from_surface, 6);
    r.Register("sprite_add", &sprite_add, 8);
    r.Register("sprite_replace", &sprite_replace, 9);
    r.Register("sprite_add_alpha", &sprite_add_alpha, 6);
    r.Register("sprite_replace_alpha", &sprite_replace_alpha, 7);
    r.Register("sprite_delete", &sprite_delete, 1);
    r.Register("sprite_duplicate", &sprite_duplicate, 1);
    r.Register("sprite_assign", &sprite_assign, 2);
    r.Register("sprite_merge", &sprite_merge, 2);
    r.Register("sprite_save", &sprite_save, 3);
}

}  // namespace tb
