// Font resources at run time: properties, fonts rasterised from system fonts or made from
// sprites, replacing and deleting them.
#include <memory>

#include "functions/register.h"
#include "functions/resource_rules.h"
#include "graphics/fonts.h"
#include "resources/font.h"
#include "resources/sprite.h"

namespace tb {

namespace {

using namespace resource_rules;

// A font made from a sprite (SpriteIndex of 0 or more) reports an empty name, whatever FontName
// holds.
std::string FontNameOf(const CFont& f) {
    return f.SpriteIndex >= 0 ? std::string() : f.FontName;
}
// The numeric getters pass the fields through as doubles; NumberGetter returns -1 for a missing
// font.
double SizeOf(const CFont& f) {
    return f.Size;
}
double BoldOf(const CFont& f) {
    return f.Bold;
}
double ItalicOf(const CFont& f) {
    return f.Italic;
}
double FirstOf(const CFont& f) {
    return f.First;
}
double LastOf(const CFont& f) {
    return f.Last;
}

// (name, size, bold, italic, first, last)
std::unique_ptr<CFont> Rendered(const RValue* a) {
    // Size and range bounds are rounded, and bold and italic are flags from 0.5. A string given
    // for a number counts as 0, and a non-string name counts as "".
    auto f = std::make_unique<CFont>();
    // A font that no system font matches still gets its fields; it draws nothing.
    RasterizeFont(*f, TextArg(a[0]), IntArg(a[1]), FlagArg(a[2]), FlagArg(a[3]), IntArg(a[4]),
                  IntArg(a[5]));
    return f;
}

// (first, prop, sep) of the sprite font of sprite `spr`.
std::unique_ptr<CFont> FromSprite(Runner& r, int32_t sprite, const RValue* a) {
    // Takes the sprite list and an index that callers have already checked with Require. The first
    // and sep arguments are rounded, and prop is a flag from 0.5.
    auto f = std::make_unique<CFont>();
    CreateFontFromSprite(*f, r.game.sprites, sprite, IntArg(a[0]), FlagArg(a[1]), IntArg(a[2]));
    return f;
}

// Textures are made before Append takes ownership of the pointer.
int32_t AppendFont(Runner& r, std::unique_ptr<CFont> f) {
    MakeTextures(r, *f);
    return Append(r.game, std::move(f));
}

// The new font is moved into the existing object between freeing and remaking textures, so the
// slot's index and name stay the same.
void Replace(Runner& r, CFont& to, std::unique_ptr<CFont> from) {
    ChangeImages(r, to, [&] { to = std::move(*from); });
}

void font_add(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    result.SetReal(-1);
    // Rendering has no failure path here, so a new slot is always appended, even for a font that
    // no system font matches.
    result.SetReal(AppendFont(r, Rendered(args)));
}

void font_replace(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    CFont* f = Require<CFont>(r, args[0], "Trying to replace non-existing font.");
    if (!f) return;
    Replace(r, *f, Rendered(args + 1));
    result.SetReal(1);
}

void font_add_sprite(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    result.SetReal(-1);
    // The sprite is checked before any font is built, so a missing sprite appends nothing and
    // leaves -1.
    if (!Require<CSprite>(r, args[0], "Trying to create font from non-existing sprite.")) return;
    result.SetReal(AppendFont(r, FromSprite(r, IndexArg(args[0]), args + 1)));
}

void font_replace_sprite(Runner& r, CInstance*, CInstance*, int, RValue& result,
                         const RValue* args) {
    CFont* f = Require<CFont>(r, args[0], "Trying to replace non-existing font.");
    if (!f) return;
    // The font is checked before the sprite, so when both are missing only the font error is
    // shown.
    if (!Require<CSprite>(r, args[1], "Trying to replace font from non-existing sprite.")) return;
    Replace(r, *f, FromSprite(r, IndexArg(args[1]), args + 2));
    result.SetReal(1);
}

void font_delete(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    CFont* f = Require<CFont>(r, args[0], "Trying to delete non-existing font.");
    if (!f) return;
    // Textures go first, while the font is still in its slot; Retire then empties the slot.
    FreeTextures(r, *f);
    Retire<CFont>(r.game, IndexArg(args[0]));
    result.SetReal(1);
}

}  // namespace

// font_replace and font_replace_sprite take the target index in front of the arguments of their
// add counterparts, hence one more argument each.
void RegisterFontResourceFunctions(FunctionRegistry& r) {
    RegisterNameFunctions(r, "font", &ExistsFunction<CFont>, &NameFunction<CFont>);
    r.Register("font_get_fontname", &TextGetter<CFont, &FontNameOf>, 1);
    r.Register("font_get_size", &NumberGetter<CFont, &SizeOf>, 1);
    r.Register("font_get_bold", &NumberGetter<CFont, &BoldOf>, 1);
    r.Register("font_get_italic", &NumberGetter<CFont, &ItalicOf>, 1);
    r.Register("font_get_first", &NumberGetter<CFont, &FirstOf>, 1);
    r.Register("font_get_last", &NumberGetter<CFont, &LastOf>, 1);
    r.Register("font_add", &font_add, 6);
    r.Register("font_replace", &font_replace, 7);
    r.Register("font_add_sprite", &font_add_sprite, 4);
    r.Register("font_replace_sprite", &font_replace_sprite, 5);
    r.Register("font_delete", &font_delete, 1);
}

}  // namespace tb
