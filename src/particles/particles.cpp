/*
 * Keeps particle types and systems in tables indexed by id, where destroyed ids are handed out
 * again; it updates systems in index order and lists the systems drawn with the room by depth.
 * Drawing one system builds a shape atlas when first needed for each Graphics. It then walks the
 * particles and takes each one's image from its type's sprite or from the atlas. The resulting
 * triangles collect in quads_, and a batch goes to the device whenever the texture or the additive
 * blending changes, or the batch grows long. Systems sit behind unique_ptr, so a pointer from
 * System stays valid while the table grows.
 */
#include "particles/particles.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

#include "graphics/graphics.h"
#include "particles/effects.h"
#include "resources/game.h"
#include "resources/sprite.h"
#include "script/engine.h"

namespace tb {

namespace {

// Converts degrees to radians, since particle angles are kept in degrees.
constexpr double kRad = std::numbers::pi / 180;
// Systems at this depth or below are never reached by the room's depth pass.
constexpr double kDeepestParticleLayer = -1e8;
constexpr int32_t kCell = kShapeSize + 2;  // a shape and its border in the atlas
constexpr int32_t kAtlasColumns = 4;
// With 4 columns of 66-pixel cells the atlas is 264 pixels square, which leaves room for up to 16
// cells in 4 rows.
constexpr int32_t kAtlasSize = kCell * kAtlasColumns;
// A long run goes to the device in pieces of this many vertices (the device joins them).
constexpr size_t kRunVertices = 6 * 8192;

// A triangle wave over f in [0, 4): it rises from -1 at 0 to 1 at 2 and falls back towards -1; for
// example f = 3 gives 4 - 3 - 1 = 0.
double Wave(double f) {
    return (f > 2 ? 4 - f : f) - 1;
}

}  // namespace

// --- types

int32_t ParticleState::CreateType() {
    // Takes the lowest released id, or types_.size() when none is free, in which case the table
    // grows by one slot.
    const size_t slot = free_types_.Take(types_.size());
    if (slot == types_.size()) types_.emplace_back();
    const int32_t id = int32_t(slot);
    // A reused slot is reset to a default type, so no settings of its previous owner survive.
    types_[size_t(id)] = CParticleType{};
    types_[size_t(id)].exists = true;
    return id;
}

void ParticleState::DestroyType(int32_t id) {
    // Unknown or already destroyed ids are ignored, so an id is never released twice.
    if (CParticleType* t = Type(id)) {
        t->exists = false;
        free_types_.Release(size_t(id));
    }
}

bool ParticleState::TypeExists(int32_t id) const {
    return id >= 0 && size_t(id) < types_.size() && types_[size_t(id)].exists;
}

CParticleType* ParticleState::Type(int32_t id) {
    return TypeExists(id) ? &types_[size_t(id)] : nullptr;
}

// --- systems

int32_t ParticleState::CreateSystem() {
    // Takes the lowest released id, or a new slot at the end when none is free.
    const size_t id = free_systems_.Take(systems_.size());
    if (id == systems_.size()) systems_.push_back(std::make_unique<RParticleSystem>());
    RParticleSystem& s = *systems_[id];
    // A reused system is emptied before it is marked live.
    s.Clear();
    s.exists = true;
    return int32_t(id);
}

void ParticleState::DestroySystem(int32_t id) {
    if (RParticleSystem* s = System(id)) {
        // The system is emptied at once, so a destroyed slot holds no particles while it waits for
        // reuse.
        s->Clear();
        s->exists = false;
        free_systems_.Release(size_t(id));
    }
}

RParticleSystem* ParticleState::System(int32_t id) {
    if (id < 0 || size_t(id) >= systems_.size() || !systems_[size_t(id)]->exists) return nullptr;
    return systems_[size_t(id)].get();
}

void ParticleState::UpdateAll(RandomGenerator& random) {
    for (size_t i = 0; i < systems_.size(); ++i) {
        RParticleSystem& s = *systems_[i];
        // Systems with auto_update off are left for Update(id) to advance.
        if (s.exists && s.auto_update) s.Update(types_, random);
    }
}

void ParticleState::Update(int32_t id, RandomGenerator& random) {
    if (RParticleSystem* s = System(id)) s->Update(types_, random);
}

void ParticleState::Layers(std::vector<std::pair<double, int32_t>>& out) const {
    out.clear();
    for (size_t i = 0; i < systems_.size(); ++i) {
        const RParticleSystem& s = *systems_[i];
        // Lists only live systems with auto_draw on and a depth above the sentinel.
        if (s.exists && s.auto_draw && s.depth > kDeepestParticleLayer)
            out.emplace_back(s.depth, int32_t(i));
    }
    // Equal depths in index order (std::sort: no buffer to allocate per frame).
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        // Higher depth comes first, and equal depths sort by ascending id. Ids are unique, so the
        // order is total and the unstable sort still gives one result.
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
}

// --- drawing

bool ParticleState::MakeShapes(Graphics& g) {
    // The atlas is rebuilt only when a different Graphics asks or its texture no longer exists;
    // otherwise the cached texture id is used.
    if (shape_owner_ == &g && g.textures.Exists(shape_texture_)) return true;
    std::vector<uint8_t> atlas(size_t(kAtlasSize) * kAtlasSize, 0);
    for (int32_t k = 0; k < kBuiltinShapes; ++k) {
        const std::vector<uint8_t> image = BuiltinShapeImage(k);
        // Shape k sits at column k % 4 and row k / 4; for example shape 5 starts at (66, 66).
        const int32_t ox = (k % kAtlasColumns) * kCell, oy = (k / kAtlasColumns) * kCell;
        // x and y run one pixel past each edge, and clamping the source coordinate copies the
        // nearest edge pixel into that border.
        for (int32_t y = -1; y <= kShapeSize; ++y)
            for (int32_t x = -1; x <= kShapeSize; ++x) {
                const int32_t sx = std::clamp(x, 0, kShapeSize - 1);
                const int32_t sy = std::clamp(y, 0, kShapeSize - 1);
                atlas[size_t(oy + 1 + y) * kAtlasSize + size_t(ox + 1 + x)] =
                    image[size_t(sy) * kShapeSize + size_t(sx)];
            }
    }
    // A failed upload leaves shape_texture_ negative, so the next call tries again and shape
    // particles are skipped meanwhile.
    shape_texture_ = g.textures.FromAlpha(kAtlasSize, kAtlasSize, atlas.data());
    shape_owner_ = &g;
    return shape_texture_ >= 0;
}

void ParticleState::Emit(Graphics& g, DeviceTexture texture, bool additive) {
    // An empty batch makes no state changes and no draw call.
    if (quads_.empty()) return;
    GraphicsDevice& d = g.device;
    // Additive blending is switched on only for this batch and set back to mode 0 after it.
    if (additive) d.SetBlendMode(1);
    d.SetTextureRepeat(false);
    d.SelectTexture(texture);
    d.Draw(Primitive::TriangleList, std::span<const TexVertex>(quads_));
    if (additive) d.SetBlendMode(0);
    // clear keeps the vector's capacity, so the next batch reuses the buffer.
    quads_.clear();
}

void ParticleState::Draw(Graphics& g, const Game* game, int32_t id) {
    const RParticleSystem* s = System(id);
    // Nothing is drawn for a missing or empty system, or when there is no device.
    if (!s || s->particles.empty() || !g.device.Exists()) return;
    // Interpolation is forced on for the particles, and the caller's setting is restored
    // afterwards.
    const bool interpolation = g.device.Interpolation();
    g.device.SetInterpolation(true);
    DrawParticles(g, game, *s);
    g.device.SetInterpolation(interpolation);
}

void ParticleState::DrawParticles(Graphics& g, const Game* game, const RParticleSystem& s) {
    // Without an atlas, shapes is null: shape particles are then skipped while sprite particles
    // still draw.
    const RTexture* shapes = MakeShapes(g) ? g.textures.Get(shape_texture_) : nullptr;
    // Every vertex takes the device's current depth.
    const float z = float(g.device.Depth());
    // These hold the texture and blend of the current batch. Emit does nothing on an empty batch,
    // so the first switch away from these values costs nothing.
    DeviceTexture run_texture = 0;
    bool run_additive = false;
    quads_.clear();
    const size_t n = s.particles.size();
    for (size_t k = 0; k < n; ++k) {
        // With old_to_new the particles go in stored order, otherwise from the last to the first.
        const Particle& p = s.particles[s.old_to_new ? k : n - 1 - k];
        // Skips dead particles and those whose type id is out of range or destroyed.
        if (p.life <= 0 || p.type < 0 || size_t(p.type) >= types_.size()) continue;
        const CParticleType& t = types_[size_t(p.type)];
        if (!t.exists) continue;
        // The image: the type's sprite when it exists, else the built-in shape.
        const RTexture* tex = nullptr;
        double xo, yo, u0, v0, u1, v1;
        const CSprite* sprite = game && t.sprite >= 0 ? game->sprites.Get(t.sprite) : nullptr;
        if (sprite) {
            const int32_t frames = sprite->FrameCount();
            // A sprite with no frames draws nothing; the particle does not fall back to a shape.
            if (frames == 0) continue;
            int64_t frame = p.image;
            // With stretch the animation spans the particle's life: 8 frames, age 30 and life 60
            // give frame 4 plus image. Without stretch the frame advances one per unit of age.
            if (t.animate)
                frame = t.stretch && p.life > 0
                            ? int64_t(std::floor(double(frames) * p.age / p.life)) + p.image
                            : int64_t(p.image) + p.age;
            tex = g.textures.Get(sprite->GetTexture(frame));
            if (!tex) continue;
            xo = sprite->XOrigin;
            yo = sprite->YOrigin;
            u0 = v0 = 0;
            // A frame may fill only part of its texture, so u1 and v1 cover just the used area;
            // for example a 48-pixel frame in a 64-pixel texture gives u1 = 0.75.
            u1 = double(tex->width) / tex->texture_width;
            v1 = double(tex->height) / tex->texture_height;
        } else {
            // An out-of-range shape, or a missing atlas, skips the particle.
            if (t.shape < 0 || t.shape >= kBuiltinShapes || !shapes) continue;
            tex = shapes;
            // Shapes use their centre as the origin.
            xo = yo = kShapeSize / 2;
            // The +1 steps past the border, so the UVs cover the 64 image pixels and not the
            // repeated edge.
            const int32_t cx = (t.shape % kAtlasColumns) * kCell + 1;
            const int32_t cy = (t.shape / kAtlasColumns) * kCell + 1;
            u0 = double(cx) / tex->texture_width;
            v0 = double(cy) / tex->texture_height;
            u1 = double(cx + kShapeSize) / tex->texture_width;
            v1 = double(cy + kShapeSize) / tex->texture_height;
        }
        const double width = sprite ? tex->width : kShapeSize;
        const double height = sprite ? tex->height : kShapeSize;
        // A change of texture or blend sends the current batch and starts a new one.
        if (tex->texture != run_texture || t.additive != run_additive) {
            Emit(g, run_texture, run_additive);
            run_texture = tex->texture;
            run_additive = t.additive;
        }
        // Like draw_sprite_ext at the particle's room position.
        double size = p.size;
        if (t.size_wiggle != 0)
            size += t.size_wiggle * Wave(double((int64_t(p.age) + int64_t(p.seed)) % 16) / 4);
        double angle = p.orientation + (t.ang_relative ? p.Direction() : 0);
        if (t.ang_wiggle != 0)
            angle += t.ang_wiggle * Wave(double((int64_t(p.age) + 2 * int64_t(p.seed)) % 16) / 4);
        const double xs = t.xscale * size, ys = t.yscale * size;
        // These are the corners relative to the origin after scaling, shifted by half a pixel.
        const double left = -xs * xo - 0.5, top = -ys * yo - 0.5;
        const double right = left + width * xs, bottom = top + height * ys;
        const double px = p.x + s.x, py = p.y + s.y;
        const double a = angle * kRad;
        // Below 0.01 radians the corners use cos 1 and sin 0, so they stay exactly unrotated.
        const bool turn = std::abs(a) >= 0.01;
        const double ca = turn ? std::cos(a) : 1, sa = turn ? std::sin(a) : 0;
        const uint32_t argb = DeviceColor(p.color, p.alpha);
        const double cx[4] = {left, right, right, left}, cy[4] = {top, top, bottom, bottom};
        const double cu[4] = {u0, u1, u1, u0}, cv[4] = {v0, v0, v1, v1};
        TexVertex v[4];
        for (int i = 0; i < 4; ++i) {
            // Rotates each corner about the particle's position, with y growing downward: x' = x
            // cos + y sin, y' = -x sin + y cos.
            const double vx = px + cx[i] * ca + cy[i] * sa;
            const double vy = py - cx[i] * sa + cy[i] * ca;
            v[i] = {float(vx), float(vy), z, argb, float(cu[i]), float(cv[i])};
        }
        // Two triangles per particle, from corners 0-1-2 and 0-2-3.
        for (int i : {0, 1, 2, 0, 2, 3}) quads_.push_back(v[i]);
        // A long run goes out in pieces, and the next piece keeps the same texture and blend.
        if (quads_.size() >= kRunVertices) Emit(g, run_texture, run_additive);
    }
    // Sends the last batch.
    Emit(g, run_texture, run_additive);
}

}  // namespace tb
