// The wasm build of the runner under node against the native runner: the same games, the same
// command lines, the same output. The wasm build is made by hand (README, "In a web browser");
// without it these tests skip and say how to make it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "resources/object.h"
#include "resources/room.h"
#include "resources/script.h"
#include "web/charconv_table.h"
#include "world/instance.h"

namespace tb {
namespace {

namespace fs = std::filesystem;

// The wasm program: TAMBERLO_WEB_BUILD/tamberlo.js, by default in build-web of the sources.
std::string WebProgram() {
    // An unset or empty TAMBERLO_WEB_BUILD falls back to build-web under TAMBERLO_SOURCE_DIR, a
    // path fixed when this test is compiled.
    const char* dir = std::getenv("TAMBERLO_WEB_BUILD");
    const fs::path build =
        dir && *dir ? fs::path(dir) : fs::path(TAMBERLO_SOURCE_DIR) / "build-web";
    return (build / "tamberlo.js").string();
}

// Programs built beside tamberlo.js, such as charconv_print.js, are found through the folder of
// WebProgram().
std::string WebBuildFile(const std::string& name) {
    return (fs::path(WebProgram()).parent_path() / name).string();
}

// Only these two fixed paths are checked, not PATH. The empty result is what
// SKIP_WITHOUT_WEB_BUILD tests for.
std::string Node() {
    for (const char* candidate : {"/usr/bin/node", "/usr/local/bin/node"})
        if (fs::exists(candidate)) return candidate;
    return "";
}

// This is a macro rather than a function because GTEST_SKIP returns from the function it is
// written in, which must be the test body. The do-while(0) makes it one statement.
#define SKIP_WITHOUT_WEB_BUILD()                                                                 \
    do {                                                                                         \
        if (Node().empty()) GTEST_SKIP() << "no node to run the wasm build";                     \
        if (!fs::exists(WebProgram()))                                                           \
            GTEST_SKIP() << "no wasm build at " << WebProgram()                                  \
                         << ": bash scripts/web_setup.sh, then emcmake cmake -S . -B build-web " \
                            "&& ninja -C build-web";                                             \
    } while (0)

test::ProcessResult RunWeb(const std::vector<std::string>& args, const fs::path& cwd) {
    // The flag goes to node itself, before the script path. Everything after the script path
    // reaches the wasm program as its command line.
    std::vector<std::string> all = {"--no-experimental-fetch", WebProgram()};
    all.insert(all.end(), args.begin(), args.end());
    // The command runs in cwd, so files the game writes land in that scratch folder.
    return test::RunProgram(Node(), all, cwd);
}

// One object whose creation runs `code` in the first room, placed once; the script `rec`
// calls itself up to its argument's depth.
Game CodeGame(const std::string& code) {
    Game g = test::MinimalGame();
    test::AddCodeObject(g, "runner", 0, 0, code);
    auto rec = std::make_unique<CScript>();
    // rec(n) returns n for any n of at least 0: rec(3) is 1 + rec(2) = 1 + 1 + 1 + rec(0) = 3. The
    // deep-calls case compares rec(1000) and rec(5000) across the two builds.
    rec->SetScriptText("if (argument0 <= 0) return 0; return 1 + rec(argument0 - 1);");
    g.scripts.Add(std::move(rec), "rec");
    auto inst = std::make_unique<CInstance>();
    // The pre-increment gives the instance an id past every id the game has already issued.
    inst->id = ++g.last_instance_id;
    inst->object_index = 0;
    // Placed in room 0, the instance is created, and its code run, when the first room starts.
    g.rooms.Get(0)->instances.push_back(std::move(inst));
    return g;
}

// The files under `dir`, by their paths in it.
std::vector<std::string> FilesIn(const fs::path& dir) {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) files.push_back(fs::relative(e.path(), dir).string());
    // Directory iteration order is unspecified, so the listing is sorted before two folders are
    // compared.
    std::sort(files.begin(), files.end());
    return files;
}

// Runs the game file with `args` natively and in wasm, each in a folder of its own with its
// own registry store, and expects the same exit status, output, error output and files left
// in the folder (the registry store among them).
void ExpectSameRun(const std::string& name, const fs::path& game, std::vector<std::string> args) {
    // Any failure below carries the case name, since all cases share these assertions.
    SCOPED_TRACE(name);
    test::ScratchDir native_dir, web_dir;
    // The game file goes last, after all options.
    args.push_back(game.string());
    // XDG_DATA_HOME is process-wide. Each run gets its own value before it starts, which puts its
    // registry store under its own folder where FilesIn sees it.
    setenv("XDG_DATA_HOME", (native_dir / "data").c_str(), 1);
    const test::ProcessResult native = test::RunTamberlo(args, native_dir.path);
    setenv("XDG_DATA_HOME", (web_dir / "data").c_str(), 1);
    const test::ProcessResult web = RunWeb(args, web_dir.path);
    // Unset afterwards so later tests do not inherit a path into a scratch folder.
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(web.exit_code, native.exit_code);
    EXPECT_EQ(web.out, native.out);
    EXPECT_EQ(web.err, native.err);
    // Without this, two runs that both fail with no output would still compare equal.
    EXPECT_FALSE(native.out.empty()) << native.err;
    EXPECT_EQ(FilesIn(web_dir.path), FilesIn(native_dir.path));
}

TEST(WebNode, ScriptProgramsPrintAsNatively) {
    SKIP_WITHOUT_WEB_BUILD();
    // This is 60 nested parentheses around 1, testing parser and evaluator nesting depth. The
    // expression is worth 2.
    const std::string deep = std::string(60, '(') + "1" + std::string(60, ')');
    struct Case {
        const char* name;
        std::string code;
    } cases[] = {
        {"reals as text",
         "var v, i; v[0] = 0.1 + 0.2; v[1] = 1 / 3; v[2] = -2.5; v[3] = 1000000000000000;"
         "v[4] = v[3] * 10; v[5] = 123456789.125; v[6] = 0.00001; v[7] = pi * 10000000000;"
         "v[8] = -0.005; v[9] = 2 * power(10, -300);"
         "for (i = 0; i < 10; i += 1) show_debug_message(string(v[i]) + ' '"
         " + string_format(v[i], 0, 12) + ' ' + string_format(v[i], 25, 3));"
         "show_debug_message(string(real('12.5e2')) + ' ' + string(real(' -7.25')));"
         "game_end();"},
        {"math",
         "var t; for (t = -3.7; t < 4; t += 0.9) show_debug_message("
         "string_format(sin(t), 0, 15) + ' ' + string_format(exp(t), 0, 15) + ' '"
         " + string_format(power(abs(t), 1.7), 0, 15) + ' ' + string_format(ln(abs(t)), 0, 15)"
         " + ' ' + string_format(arctan2(t, 2), 0, 15) + ' ' + string(round(t)) + ' '"
         " + string(frac(t)) + ' ' + string(sqrt(abs(t))));"
         "game_end();"},
        {"strings",
         "var s; s = 'Hello, World'; show_debug_message(string_upper(s) + string_lower(s));"
         "show_debug_message(string(string_pos('World', s)) + string_copy(s, 3, 4));"
         "show_debug_message(string_replace_all(s, 'l', 'LL') + string_repeat('ab', 3));"
         "show_debug_message(string_digits('a1b2.3') + string_letters('a1b2.3') + chr(65) +"
         " string(ord('z')) + string(string_length(s)) + string_insert('!', s, 6));"
         "game_end();"},
        {"data structures",
         "var l, m, g, q; l = ds_list_create(); ds_list_add(l, 5); ds_list_add(l, 'x');"
         "ds_list_add(l, 2.5); ds_list_sort(l, true); show_debug_message(ds_list_write(l));"
         "m = ds_map_create(); ds_map_add(m, 'b', 2); ds_map_add(m, 'a', 'one');"
         "show_debug_message(ds_map_write(m) + string(ds_map_find_value(m, 'b')));"
         "g = ds_grid_create(3, 2); ds_grid_set_region(g, 0, 0, 2, 1, 7); ds_grid_add(g, 1, 1, 3);"
         "show_debug_message(ds_grid_write(g) + string(ds_grid_get_sum(g, 0, 0, 2, 1)));"
         "q = ds_priority_create(); ds_priority_add(q, 'lo', 1); ds_priority_add(q, 'hi', 9);"
         "show_debug_message(ds_priority_delete_max(q) + ds_priority_write(q));"
         "game_end();"},
        {"seeded random",
         "var i, t; t = ''; for (i = 0; i < 8; i += 1) t += string(floor(random(1000))) + ' ';"
         "show_debug_message(t + string(floor(random(5)) + 5) + choose('a', 'b', 'c'));"
         "game_end();"},
        {"dynamic code and errors",
         "execute_string('global.made = 40 + 2;'); show_debug_message(string(global.made));"
         "show_debug_message(string(execute_string('return argument0 * 3;', 5)));"
         "show_debug_message(string(variable_global_exists('made')) + "
         "string(variable_local_exists('zz')));"
         "execute_string('x = ;'); show_debug_message(string(undefined_thing));"
         "game_end();"},
        {"files and registry",
         "var f; f = file_text_open_write('notes.txt'); file_text_write_string(f, 'line one');"
         "file_text_writeln(f); file_text_write_real(f, 2.5); file_text_close(f);"
         "f = file_text_open_read('notes.txt'); show_debug_message(file_text_read_string(f));"
         "file_text_readln(f); show_debug_message(string(file_text_read_real(f))); "
         "file_text_close(f);"
         "ini_open('s.ini'); ini_write_real('a', 'b', 3.25); ini_write_string('a', 'c', 'x y');"
         "ini_close(); ini_open('s.ini'); show_debug_message(ini_read_string('a', 'c', '?') +"
         " string(ini_read_real('a', 'b', 0))); ini_close();"
         "registry_write_string('name', 'ada'); show_debug_message(registry_read_string('name'));"
         "show_debug_message(string(file_exists('s.ini')) + string(file_exists('none.txt')));"
         "game_end();"},
        {"what the browser cannot do fails as a missing one does",
         "show_debug_message(string(external_define('nolib.dll', 'f', dll_cdecl, ty_real, 0)));"
         "show_debug_message(string(execute_program('no-such-program-here', '', true)));"
         "game_end();"},
        {"deep calls and nesting",
         "show_debug_message(string(rec(1000))); show_debug_message(string(rec(5000)));"
         "show_debug_message(string(" +
             deep +
             " * 2));"
             "game_end();"},
        {"instances made by instances",
         "show_debug_message('made ' + string(instance_number(object_index)) + ' at ' + string(x));"
         "if (instance_number(object_index) < 4) instance_create(x + 10.5, 0, object_index);"},
    };
    // Each case is packed into a game file of its own in a fresh scratch folder.
    for (const Case& c : cases) {
        test::ScratchDir dir;
        test::WriteBytes(dir.path / "g.bin", pack::WriteGameFile(CodeGame(c.code)));
        // The fixed seed 7 makes the random case's sequence reproducible on both sides. --steps 20
        // ends runs that never call game_end, such as the instances case.
        ExpectSameRun(c.name, dir.path / "g.bin", {"--headless", "--seed", "7", "--steps", "20"});
    }
}

// The wasm C++ library's floating-point conversions are the build's own; they read and write
// as the native library's do.
TEST(WebNode, NumbersToTextAndBackAsNatively) {
    SKIP_WITHOUT_WEB_BUILD();
    // charconv_print.js exists only in the wasm build. Its output must match the native
    // CharconvTable byte for byte.
    const test::ProcessResult r =
        test::RunProgram(Node(), {"--no-experimental-fetch", WebBuildFile("charconv_print.js")});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, test::CharconvTable());
}

TEST(WebNode, ExampleGamesPlayAsNatively) {
    SKIP_WITHOUT_WEB_BUILD();
    const fs::path examples = fs::path(TAMBERLO_SOURCE_DIR) / "examples";
    test::ScratchDir dir;
    for (const char* name : {"hello", "room3d", "catch"}) {
        const fs::path game = dir.path / (std::string(name) + ".game");
        // ASSERT stops the whole test if an example fails to pack, since no run could follow.
        ASSERT_EQ(test::RunPack({"build", (examples / name).string(), game.string()}).exit_code, 0);
        std::vector<std::string> args = {"--headless", "--seed", "11", "--steps", "3000"};
        // When an example folder holds replay.txt, both runs get it with --replay, so an
        // input-driven game sees the same inputs on each side.
        if (fs::exists(examples / name / "replay.txt")) {
            args.push_back("--replay");
            args.push_back((examples / name / "replay.txt").string());
        }
        ExpectSameRun(name, game, args);
    }
}

}  // namespace
}  // namespace tb
