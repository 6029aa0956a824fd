// Writes seed inputs for the fuzz targets: the example project and the test games, as whole
// game files (DIR/files) and as plain main data blocks (DIR/blocks); their scripts and object
// code as compiler inputs (DIR/code); and a saved game of rooms with instances, tiles and
// globals (DIR/saves); sound files of every format decoded (DIR/sounds); an extension package
// list (DIR/packages); and a session's packets as the transport target routes them
// (DIR/packets).
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gamefile/stream.h"
#include "pack/game_writer.h"
#include "pack/project.h"
#include "resources/extension_package.h"
#include "resources/object.h"
#include "resources/room.h"
#include "resources/script.h"
#include "runner/runner.h"
#include "sound/audio_decoder.h"
#include "world/instance.h"
#include "world/saved_game.h"
#include "world/world.h"

namespace fs = std::filesystem;

static void Write(const fs::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The game of the saved-game fuzz target (id 777, objects hero, coin and wall) in room 0 of
// two, with instances, a tile and globals.
static std::vector<uint8_t> SavedGameSeed() {
    tb::Runner runner;
    tb::Game& game = runner.game;
    tb::ScriptEngine& engine = runner.engine;
    game.game_id = 777;
    game.last_instance_id = 100000;
    game.last_tile_id = 10000000;
    for (const char* name : {"hero", "coin", "wall"})
        game.objects.Add(std::make_unique<tb::CObject>(), name);
    tb::World& world = runner.world;
    world.rooms.resize(2);
    world.rooms[0] = std::make_unique<tb::CRoom>();
    tb::CRoom& r = *world.rooms[0];
    tb::CInstance& a = r.AddInstance(game.objects, game.last_instance_id, 0, 10, 20);
    a.variables.Set(engine.VariableIdOf("hp"), 2, tb::RValue::Real(3));
    r.AddInstance(game.objects, game.last_instance_id, 2, 30, 40);
    tb::CTile tile;
    tile.Width = 16;
    r.AddTile(tile, game.last_tile_id);
    world.room = 0;
    const int32_t gold = engine.VariableIdOf("gold");
    engine.globals.Set(gold, 0, tb::RValue::String(tb::RString("chest")));
    engine.globalvar.Declare(gold);
    return tb::SavedGameBytes(world);
}

static void WriteText(const fs::path& file, char kind, const std::string& text) {
    std::vector<uint8_t> bytes{uint8_t(kind)};
    bytes.insert(bytes.end(), text.begin(), text.end());
    Write(file, bytes);
}

// A short tone in each format the sound file library writes here, with one, two and three
// channels; and standard MIDI files, bare and in a RIFF wrapper.
static void SoundSeeds(const fs::path& dir) {
    for (int channels : {1, 2, 3}) {
        std::vector<float> frames;
        for (int i = 0; i < 2205; ++i)
            for (int c = 0; c < channels; ++c)
                frames.push_back(float(0.5 * std::sin(i * 0.06 * (c + 1))));
        const std::string base = (dir / ("tone" + std::to_string(channels))).string();
        for (const char* ext : {".wav", ".ogg", ".flac", ".mp3"})
            if (!tb::WriteSoundFile(base + ext, frames, channels, 22050)) fs::remove(base + ext);
    }
    // Format 0, one track: tempo, program change, two notes, end of track.
    const std::vector<uint8_t> track{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xC0, 0x05,
                                     0x00, 0x90, 0x3C, 0x60, 0x30, 0x80, 0x3C, 0x40, 0x00, 0x90,
                                     0x40, 0x60, 0x30, 0x80, 0x40, 0x40, 0x00, 0xFF, 0x2F, 0x00};
    std::vector<uint8_t> smf{'M', 'T', 'h', 'd', 0,   0,   0,   6, 0, 0, 0,
                             1,   0,   96,  'M', 'T', 'r', 'k', 0, 0, 0, uint8_t(track.size())};
    smf.insert(smf.end(), track.begin(), track.end());
    Write(dir / "notes.mid", smf);
    std::vector<uint8_t> rmid{
        'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a', uint8_t(smf.size()),
        0,   0,   0};
    rmid[4] = uint8_t(rmid.size() - 8 + smf.size());
    rmid.insert(rmid.end(), smf.begin(), smf.end());
    Write(dir / "notes.rmi", rmid);
}

// One package with a library file, a script file of two functions and a plain file.
static std::vector<uint8_t> PackageSeed() {
    tb::CExtensionPackage p;
    p.name = "Tools";
    p.folder_name = "tools";
    tb::CExtensionFile lib;
    lib.file_name = "tools.so";
    lib.kind = tb::CExtensionFile::kLibrary;
    lib.init_function = "tools_init";
    tb::CExtensionFunction add;
    add.name = "tools_add";
    add.external_name = "add";
    add.id = 1;
    add.argument_count = 2;
    add.argument_types[0] = add.argument_types[1] = 2;
    lib.functions.push_back(add);
    tb::CExtensionConstant c;
    c.name = "tools_max";
    c.value = "10 * 2";
    lib.constants.push_back(c);
    lib.contents = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0};
    tb::CExtensionFile script;
    script.file_name = "tools.txt";
    script.kind = tb::CExtensionFile::kScript;
    for (const char* name : {"twice", "greet"}) {
        tb::CExtensionFunction f;
        f.name = std::string("tools_") + name;
        f.external_name = name;
        f.id = int32_t(script.functions.size()) + 2;
        f.argument_count = -1;
        f.result_type = 1;
        script.functions.push_back(f);
    }
    const std::string code =
        "#define twice\r\nreturn argument0 * 2;\r\n#define greet\r\nreturn 'hi';";
    script.contents.assign(code.begin(), code.end());
    tb::CExtensionFile other;
    other.file_name = "data/readme.txt";
    other.kind = tb::CExtensionFile::kOther;
    other.contents = {'h', 'i'};
    p.files = {lib, script, other};
    for (tb::CExtensionFile& f : p.files) tb::SplitScriptFile(f);
    tb::CStream s;
    tb::WriteExtensionPackages(s, {p});
    return std::move(s.data);
}

// Packets routed as the transport target reads them: route u8, length u16, bytes.
static std::vector<uint8_t> PacketsSeed() {
    std::vector<uint8_t> out;
    auto packet = [&](uint8_t route, const std::vector<uint8_t>& body) {
        out.push_back(route);
        out.push_back(uint8_t(body.size()));
        out.push_back(uint8_t(body.size() >> 8));
        out.insert(out.end(), body.begin(), body.end());
    };
    auto u32 = [](std::vector<uint8_t>& b, uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    auto name = [](std::vector<uint8_t>& b, const std::string& n) {
        b.push_back(uint8_t(n.size()));
        b.push_back(0);
        b.insert(b.end(), n.begin(), n.end());
    };
    const std::vector<uint8_t> game{7, 7, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> instance{1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // A message: kind 1, id 5, a text.
    const std::vector<uint8_t> message{1, 5, 0, 0, 0, 1, 2, 0, 0, 0, 'h', 'i'};
    for (uint8_t peer = 0; peer < 2; ++peer) {  // two players join the host
        std::vector<uint8_t> join{'J'};
        join.insert(join.end(), game.begin(), game.end());
        join.insert(join.end(), instance.begin(), instance.end());
        name(join, peer ? "bo" : "al");
        packet(0x80 | peer, join);
    }
    std::vector<uint8_t> data{'D'};
    u32(data, 0);
    u32(data, 0);
    data.insert(data.end(), message.begin(), message.end());
    packet(0x80, data);  // to everybody
    std::vector<uint8_t> rejoin{'B'};
    rejoin.insert(rejoin.end(), game.begin(), game.end());
    rejoin.insert(rejoin.end(), instance.begin(), instance.end());
    u32(rejoin, 4242);
    name(rejoin, "cy");
    packet(0x82, rejoin);
    packet(0x08 | 1, {});  // player 1 leaves
    std::vector<uint8_t> welcome{'W'};
    u32(welcome, 9);
    welcome.push_back(1);
    welcome.push_back(2);
    welcome.push_back(0);
    u32(welcome, 1);
    name(welcome, "host");
    u32(welcome, 0);
    u32(welcome, 3);
    name(welcome, "al");
    u32(welcome, 0x0100007F);
    packet(0x84, welcome);
    std::vector<uint8_t> added{'A'};
    u32(added, 5);
    name(added, "di");
    u32(added, 0x0200007F);
    packet(0x84, added);
    std::vector<uint8_t> left{'L'};
    u32(left, 3);
    packet(0x84, left);
    data = {'D'};
    u32(data, 9);
    u32(data, 1);
    data.insert(data.end(), message.begin(), message.end());
    packet(0x04, data);
    packet(0x84, {'R'});
    std::vector<uint8_t> reply{'T', 'B', 'M', 'P', 'R', 1};
    reply.insert(reply.end(), game.begin(), game.end());
    reply.insert(reply.end(), instance.begin(), instance.end());
    reply.push_back(0xC8);
    reply.push_back(0x87);
    name(reply, "Lobby");
    packet(0x0C, reply);
    packet(0x10, {});  // drain
    return out;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_seeds OUT_DIR PROJECT_DIR...\n");
        return 2;
    }
    fs::path out = argv[1];
    fs::create_directories(out / "files");
    fs::create_directories(out / "blocks");
    fs::create_directories(out / "code");
    fs::create_directories(out / "saves");
    fs::create_directories(out / "sounds");
    fs::create_directories(out / "packages");
    fs::create_directories(out / "packets");
    SoundSeeds(out / "sounds");
    Write(out / "packages" / "tools.packages", PackageSeed());
    Write(out / "packets" / "session.packets", PacketsSeed());
    Write(out / "saves" / "rooms.save", SavedGameSeed());
    WriteText(out / "code" / "sum.txt", 0,
              "var i, s; s = 0; for (i = 0; i < 10; i += 1) s += i * 2 - 1;");
    WriteText(out / "code" / "expr.txt", 1,
              "(1 + 2) * \"a\" + string(3 div 2) != 4 && !global.x[1, 2]");
    for (int i = 2; i < argc; ++i) {
        tb::Game g = tb::pack::LoadProject(argv[i]);
        tb::pack::WriteOptions o;
        o.level = 0;  // stored deflate blocks keep the records visible to mutations
        std::string name = fs::path(argv[i]).filename().string();
        Write(out / "files" / (name + ".game"), tb::pack::WriteGameFile(g, o));
        tb::CStream block(tb::pack::WriteMainBlock(g, o));
        Write(out / "blocks" / (name + ".block"), block.data);
        for (int s = 0; s < g.scripts.Count(); ++s)
            if (const tb::CScript* script = g.scripts.Get(s))
                WriteText(out / "code" / (name + "_script" + std::to_string(s) + ".txt"), 0,
                          script->GetScriptText());
    }
    return 0;
}
