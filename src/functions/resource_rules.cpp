/*
 * Implements the non-template helpers of resource_rules: registration of the name functions,
 * freeing and making textures for sprites, backgrounds and fonts, the picture size limit, and game
 * path resolution. The texture helpers touch the texture table only when a graphics device exists,
 * but the Free helpers always reset the resource's texture ids to -1.
 */
#include "functions/resource_rules.h"

#include "graphics/fonts.h"
#include "graphics/graphics.h"
#include "image/pictures.h"
#include "system/paths.h"

namespace tb::resource_rules {

void RegisterNameFunctions(FunctionRegistry& r, std::string_view prefix, Handler exists,
                           Handler name) {
    // _name and _get_name share one handler, so both give the same result.
    const std::string p(prefix);
    r.Register(p + "_exists", exists, 1);
    r.Register(p + "_name", name, 1);
    r.Register(p + "_get_name", name, 1);
}

TextureTable* Textures(Runner& r) {
    return r.graphics.device.Exists() ? &r.graphics.textures : nullptr;
}

void FreeTextures(Runner& r, CSprite& s) {
    if (TextureTable* t = Textures(r)) FreeSpriteTextures(*t, s);
    s.textures.assign(s.frames.size(), -1);
}

void MakeTextures(Runner& r, CSprite& s) {
    if (TextureTable* t = Textures(r)) CreateSpriteTextures(*t, s);
}

void FreeTextures(Runner& r, CBackground& b) {
    if (TextureTable* t = Textures(r)) FreeBackgroundTexture(*t, b);
    b.texture = -1;
}

void MakeTextures(Runner& r, CBackground& b) {
    if (TextureTable* t = Textures(r)) CreateBackgroundTexture(*t, b);
}

void FreeTextures(Runner& r, CFont& f) {
    if (TextureTable* t = Textures(r)) FreeFontTexture(*t, f);
    f.texture = -1;
}

void MakeTextures(Runner& r, CFont& f) {
    if (TextureTable* t = Textures(r)) CreateFontTexture(*t, f);
}

bool PictureSizeAllowed(int64_t w, int64_t h) {
    // Sides below 1 count as 1, so w = -5 and h = 10 is checked as 1 by 10, and a 0 by 0 request
    // passes.
    w = std::max<int64_t>(w, 1);
    h = std::max<int64_t>(h, 1);
    return w <= kMaxPictureSide && h <= kMaxPictureSide && w * h <= kMaxPicturePixels;
}

std::string GamePath(const RValue& name) {
    return HostPath(TextArg(name));
}

}  // namespace tb::resource_rules
