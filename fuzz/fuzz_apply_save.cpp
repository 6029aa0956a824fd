// libFuzzer target over applying a saved game to a running world: the bytes replace the run
// state of a game in its room as game_load does, and the world then runs steps with what was
// loaded (instances of any object, position, speed, path, sprite, alarm and timeline values)
// and ends the game.
#include <cstdint>
#include <memory>
#include <vector>

#include "resources/object.h"
#include "resources/room.h"
#include "runner/runner.h"
#include "world/instance.h"
#include "world/saved_game.h"
#include "world/world.h"

namespace {

// The seed's game (id 777, objects hero, coin and wall) with two rooms.
void MakeFuzzGame(tb::Game& g) {
    g.game_id = 777;
    for (const char* name : {"hero", "coin", "wall"})
        g.objects.Add(std::make_unique<tb::CObject>(), name);
    for (const char* name : {"first", "second"}) g.rooms.Add(std::make_unique<tb::CRoom>(), name);
    g.room_order = {0, 1};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A fresh runner for every input: nothing one input loads may reach the next.
    tb::Runner runner;
    tb::Game& game = runner.game;
    MakeFuzzGame(game);
    game.last_instance_id = 100000;
    game.last_tile_id = 10000000;
    tb::ScriptEngine& engine = runner.engine;
    tb::World& world = runner.world;
    world.clock.virtual_time = true;
    world.rooms.resize(2);
    world.rooms[0] = std::make_unique<tb::CRoom>();
    world.rooms[0]->AddInstance(game.objects, game.last_instance_id, 1, 8, 8);
    world.room = 0;
    engine.room = world.Room();
    if (!tb::ApplySavedGame(world, std::vector<uint8_t>(data, data + size), "failed")) return 0;
    if (!world.Room() || engine.room != world.Room()) __builtin_trap();
    for (int i = 0; i < 3 && !world.stopped; ++i) tb::Step(world);
    return 0;
}
