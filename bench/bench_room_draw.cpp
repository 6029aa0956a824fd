// The room redraw headless: N instances with sprites at random depths and N / 10 tiles in a
// 640 x 480 room, drawn through the room drawing (sorting, the merged depth pass, the Draw
// event lookup, the default drawing), against the same quads drawn straight through
// TextureTable::DrawExt. A frame ends with a one-pixel read-back so the device's work is
// counted. Prints milliseconds per frame and the ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "frame_timer.h"
#include "graphics/graphics.h"
#include "resources/background.h"
#include "resources/game.h"
#include "resources/object.h"
#include "resources/room.h"
#include "resources/sprite.h"
#include "runner/runner.h"
#include "world/instance.h"
#include "world/instance_ops.h"
#include "world/room_draw.h"
#include "world/world.h"

namespace {

using namespace tb;

// These are the room size, the number of sprites (one object each), and the side of each square
// sprite, whose origin is set to its centre.
constexpr int kWidth = 640, kHeight = 480, kSprites = 4, kSize = 16;

using bench::TimeFrames;

// Owns a full runner and its device. Init must succeed before either frame is drawn. `state` is
// handed to RedrawRoom on every room frame, so it carries over between frames.
struct Bench {
    Runner runner;
    Graphics& g = runner.graphics;
    Game& game = runner.game;
    ScriptEngine& engine = runner.engine;
    World& world = runner.world;
    RoomDrawing state;

    bool Init(int n) {
        DeviceOptions o;
        o.headless = true;
        o.window_width = kWidth;
        o.window_height = kHeight;
        // Init fails only when no headless device can be made; main then reports the device's last
        // error.
        if (!InitDevice(g, o, kWidth, kHeight)) return false;
        engine.game = &game;
        game.last_instance_id = 100000;
        for (int i = 0; i < kSprites; ++i) {
            auto s = std::make_unique<CSprite>();
            s->Width = s->Height = kSize;
            s->XOrigin = s->YOrigin = kSize / 2;
            // The colour 0x3F3F3F * (i + 1) gives four greys from 0x3F3F3F to 0xFCFCFC, none of
            // which overflows into the alpha byte.
            s->frames.emplace_back(kSize, kSize, 0xFF000000u | uint32_t(0x3F3F3F * (i + 1)));
            CreateSpriteTextures(g.textures, *s);
            game.sprites.Add(std::move(s), "spr");
            auto obj = std::make_unique<CObject>();
            obj->SpriteIndex = i;
            game.objects.Add(std::move(obj), "obj");
        }
        auto bg = std::make_unique<CBackground>();
        // A plain 64 x 64 grey background is the source image for every tile.
        bg->CreateColor(64, 64, 0x808080, false);
        CreateBackgroundTexture(g.textures, *bg);
        game.backgrounds.Add(std::move(bg), "tiles");
        world.rooms.push_back(std::make_unique<CRoom>());
        world.room = 0;
        CRoom& r = *world.Room();
        engine.room = &r;
        r.Width = kWidth;
        r.Height = kHeight;
        uint32_t seed = 12345;
        // This linear congruential generator uses a fixed seed, so every size gets repeatable
        // positions. The top 24 bits are divided by 2^24, giving a value in [0, 1).
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return double(seed >> 8) / double(1 << 24);
        };
        for (int i = 0; i < n; ++i) {
            // The object index i * kSprites / n splits the instances into four equal runs. For n =
            // 1000, instances 0 to 249 are object 0 and 250 to 499 are object 1.
            CInstance& inst =
                CreateInstance(r, game, i * kSprites / n, next() * kWidth, next() * kHeight);
            inst.visible = true;
            // Depths are whole numbers from 0 to 99, so many instances share a depth, and the
            // stable sorts below keep their creation order.
            inst.depth = double(int(next() * 100));
            // About half the instances are rotated. Each rotated instance draws one extra number,
            // which shifts the sequence for the instances after it.
            if (next() < 0.5) inst.image_angle = next() * 360;
        }
        for (int i = 0; i < n / 10; ++i) {
            CTile t;
            t.X = next() * kWidth;
            t.Y = next() * kHeight;
            t.Width = t.Height = 16;
            t.Depth = double(int(next() * 100));
            r.AddTile(t, game.last_tile_id);
        }
        // In depth order already: the timed frames measure drawing, not the first sort.
        std::stable_sort(r.instances.begin(), r.instances.end(),
                         [](const auto& a, const auto& b) { return a->depth > b->depth; });
        std::stable_sort(r.tiles.begin(), r.tiles.end(),
                         [](const CTile& a, const CTile& b) { return a.Depth > b.Depth; });
        return true;
    }

    // Both kinds of frame end here, so each pays the same one-pixel read-back.
    void Finish() { g.device.Capture(0, 0, 1, 1); }

    void RoomFrame() {
        RedrawRoom(world, g, state);
        Finish();
    }

    // The same instance quads and tiles, without the room's walk.
    void DirectFrame() {
        const CRoom& r = *world.Room();
        // All tiles are drawn before all instances, not merged by depth. The quad count matches
        // the room drawing, but the stacking order does not.
        g.device.Clear(0xFFC0C0C0);
        const CBackground& bg = *game.backgrounds.Get(0);
        for (const CTile& t : r.tiles)
            g.textures.DrawPart(bg.texture, 0, 0, t.Width, t.Height, t.X, t.Y, 1, 1, 0, 0xFFFFFF,
                                1);
        for (const auto& inst : r.instances) {
            const CSprite& s = *game.sprites.Get(inst->sprite_index);
            // Frame 0 of the instance's sprite is drawn about the sprite's origin, at unit scale
            // and the instance's angle.
            g.textures.DrawExt(s.textures[0], s.XOrigin, s.YOrigin, inst->x, inst->y, 1, 1,
                               inst->image_angle, 0xFFFFFF, 1);
        }
        Finish();
    }
};

}  // namespace

int main() {
    std::printf("%10s %14s %14s %8s\n", "instances", "room ms/frame", "quads ms/frame", "ratio");
    for (int n : {1000, 10000, 100000}) {
        // A fresh Bench for each size means no device, room or drawing state carries over from the
        // previous size.
        Bench b;
        if (!b.Init(n)) {
            std::fprintf(stderr, "no headless device: %s\n", b.g.device.LastError());
            return 1;
        }
        const double room = TimeFrames([&] { b.RoomFrame(); });
        const double direct = TimeFrames([&] { b.DirectFrame(); });
        // A ratio above 1 is how many times longer the room's walk takes than drawing the same
        // quads directly.
        std::printf("%10d %14.3f %14.3f %8.2f\n", n, room, direct, room / direct);
    }
    return 0;
}
