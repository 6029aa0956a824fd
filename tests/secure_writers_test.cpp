// Secure mode for every built-in that writes, creates, deletes, renames or copies a file: each
// one is called with every hostile name in a scratch working directory, and nothing outside
// it may change; the table is checked against the function registry, and the sources are
// scanned so that no writer opens a file without the file gate.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "room_draw_harness.h"
#include "runner/runner.h"
#include "script_harness.h"
#include "system/file_gate.h"

namespace tb {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

// One writing built-in. NAME stands for the name under test, SPR, BG, SURF and MODEL for
// resources the fixture makes.
struct Writer {
    const char* code;
    Texts refusal;         // the errors of a refused call
    bool opens = false;    // returns a handle: -1 when refused
    bool creates = false;  // with an allowed name, a file (or folder) of that name appears
    bool folders = true;   // without secure mode a name may have a folder part
};

const Writer kWriters[] = {
    {"r = file_text_open_write('NAME')", {"In secure mode you cannot write file NAME"}, true, true},
    {"r = file_text_open_append('NAME')",
     {"In secure mode you cannot append to file NAME"},
     true,
     true},
    {"file_open_write('NAME'); file_close()",
     {"In secure mode you cannot write file NAME"},
     false,
     true},
    {"file_open_append('NAME'); file_close()",
     {"In secure mode you cannot append to file NAME"},
     false,
     true},
    {"r = file_bin_open('NAME', 1)", {"In secure mode you cannot write file NAME"}, true, true},
    {"r = file_bin_open('NAME', 2)", {"In secure mode you cannot write file NAME"}, true, true},
    {"file_delete('NAME')", {"In Secure mode you cannot delete file NAME"}},
    {"file_rename('NAME', 'ok.txt')", {"In Secure mode you cannot rename file NAME into ok.txt"}},
    {"file_rename('plain.txt', 'NAME')",
     {"In Secure mode you cannot rename file plain.txt into NAME"},
     false,
     true},
    {"file_copy('plain.txt', 'NAME')",
     {"In Secure mode you cannot copy file plain.txt to NAME"},
     false,
     true},
    {"file_copy('NAME', 'ok.txt')", {"In Secure mode you cannot copy file NAME to ok.txt"}},
    {"directory_create('NAME')", {"In Secure mode you cannot create directory NAME"}, false, true},
    {"ini_close(); ini_open('NAME'); ini_write_string('s', 'k', 'v'); ini_write_real('s', 'r', "
     "1); ini_key_delete('s', 'k'); ini_section_delete('s'); ini_close()",
     {"INI files must be located in the same directory as the program",
      "Trying to write to undefined INI file", "Trying to write to undefined INI file",
      "Trying to change undefined INI file", "Trying to change undefined INI file"},
     false,
     true,
     false},
    {"sprite_save(SPR, 0, 'NAME')", {"In secure mode you cannot write file NAME"}, false, true},
    {"background_save(BG, 'NAME')", {"In secure mode you cannot write file NAME"}, false, true},
    {"screen_save('NAME')", {"In secure mode you cannot write file NAME"}, false, true},
    {"screen_save_part('NAME', 0, 0, 8, 8)",
     {"In secure mode you cannot write file NAME"},
     false,
     true},
    {"surface_save(SURF, 'NAME')", {"In secure mode you cannot write file NAME"}, false, true},
    {"surface_save_part(SURF, 'NAME', 0, 0, 4, 4)",
     {"In secure mode you cannot write file NAME"},
     false,
     true},
    {"d3d_model_save(MODEL, 'NAME')", {"In secure mode you cannot write file NAME"}, false, true},
    {"action_snapshot('NAME')", {"In secure mode you cannot write file NAME"}, false, true},
    {"game_save('NAME')", {"In secure mode you cannot save game to file NAME"}, false, true},
    {"action_save_game('NAME')", {"In secure mode you cannot save game to file NAME"}, false, true},
    // The fixture gives the game an included file of each name, exported to the working
    // directory.
    {"export_include_file('NAME')",
     {"In secure mode you cannot export a data file to NAME"},
     false,
     true},
    {"export_include_file_location('inc', 'NAME')",
     {"In secure mode you cannot export a file to a location."}},
};

// Built-ins whose names look like writers but that write no file: containers and resources
// in memory, surfaces, the registry store (the runner's own) and reading.
const std::set<std::string> kNoFileWriters = {
    "file_text_open_read",
    "file_open_read",
    "file_bin_rewrite",
    "file_bin_write_byte",
    "file_text_write_string",
    "file_text_write_real",
    "file_text_writeln",
    "file_write_string",
    "file_write_real",
    "file_writeln",
    "ini_write_string",
    "ini_write_real",
    "ini_key_delete",
    "ini_section_delete",
    "registry_write_string",
    "registry_write_real",
    "registry_write_string_ext",
    "registry_write_real_ext",
    "discard_include_file",
    "get_save_filename",
};

// The first identifier of each writer's code after any ini_close().
std::set<std::string> TableNames() {
    std::set<std::string> out;
    static const std::regex call(R"(([a-z_0-9]+)\()");
    for (const Writer& w : kWriters) {
        std::string code = w.code;
        for (std::sregex_iterator it(code.begin(), code.end(), call), end; it != end; ++it) {
            const std::string name = (*it)[1];
            if (name != "ini_close" && name != "file_close" && name != "r") out.insert(name);
        }
    }
    return out;
}

// A name that writes, creates, deletes, renames, copies or exports something, going by the
// words the built-ins use.
bool LooksLikeAFileWriter(const std::string& name) {
    static const std::regex pattern(
        R"(^(file_|directory_|ini_|export_|registry_write|discard_include)|_save(_|$)|snapshot)");
    return std::regex_search(name, pattern);
}

TEST(SecureWriters, TheTableCoversEveryWritingBuiltin) {
    Runner runner;
    ScriptEngine& engine = runner.engine;
    const std::set<std::string> table = TableNames();
    std::set<std::string> registered;
    for (int i = 0; i < engine.functions.Count(); ++i)
        registered.insert(engine.functions.At(i).name);
    for (const std::string& name : table) {
        EXPECT_TRUE(registered.count(name)) << name;
    }
    const std::regex readers(
        R"(^(file_(exists|attributes|find_|text_(close|eof|read)|bin_(close|size|position|seek|read)|close|eof|read)|directory_exists|ini_(open|close|read|key_exists|section_exists)|filename_))");
    for (const std::string& name : registered) {
        if (!LooksLikeAFileWriter(name) || table.count(name) || kNoFileWriters.count(name) ||
            std::regex_search(name, readers))
            continue;
        ADD_FAILURE() << name << " looks like a writer: add it to the hostile-name table (or to "
                      << "the list of built-ins that write no file)";
    }
}

// Every entry below `root` except the working directory: file contents and link targets.
std::map<std::string, std::string> Snapshot(const fs::path& root, const fs::path& skip) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path p = it->path();
        if (p == skip) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string key = fs::relative(p, root).string();
        if (it->is_symlink(ec))
            out[key] = "-> " + fs::read_symlink(p, ec).string();
        else if (it->is_directory(ec))
            out[key] = "dir";
        else
            out[key] = test::ReadText(p);
    }
    return out;
}

std::string With(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != text.npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// The working directory is "work" in a scratch folder. Outside it lie files a hostile game
// would like to overwrite or delete, and inside it links that lead out: one dangling, one to
// a file, one to a folder.
struct SecureWriters : test::RoomDrawTest, ::testing::WithParamInterface<bool> {
    test::ScratchDir dir;
    fs::path saved = fs::current_path();
    fs::path work = dir.path / "work";
    Texts errors;
    CInstance self;
    std::map<std::string, std::string> ids;

    void SetUp() override {
        RoomDrawTest::SetUp();
        UseOpenat2ForConfinedNames(GetParam());
        engine.host.show_error = [this](std::string_view t, bool) {
            const size_t at = t.find("\r\n\r\n");
            errors.emplace_back(at == std::string_view::npos ? t : t.substr(at + 4));
            return ErrorChoice::kIgnore;
        };
        fs::create_directories(work / "sub");
        Lay();
        fs::current_path(work);
        ids["SPR"] = std::to_string(AddSprite(4, 4, {0xFFFF0000}));
        ids["BG"] = std::to_string(AddBackground(4, 4, test::kRed));
        ids["SURF"] = Eval("surface_create(8, 8)");
        ids["MODEL"] = Eval("d3d_model_create()");
        Run("d3d_model_vertex(" + ids["MODEL"] + ", 1, 2, 3)");
        ASSERT_EQ(errors, Texts{});
    }
    // The files outside and the links, as at the start (each case starts from them).
    void Lay() {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir.path))
            if (entry.path() != work) fs::remove_all(entry.path(), ec);
        for (const char* link : {"dangling", "link", "dirlink"}) fs::remove_all(work / link, ec);
        fs::create_directories(dir.path / "outside");
        test::WriteText(dir.path / "up.out", "victim up");
        test::WriteText(dir.path / "outside/abs.out", "victim abs");
        test::WriteText(dir.path / "outside/victim.out", "victim link");
        fs::create_symlink("../outside/made.out", work / "dangling");
        fs::create_symlink("../outside/victim.out", work / "link");
        fs::create_symlink("../outside", work / "dirlink");
    }
    void TearDown() override {
        fs::current_path(saved);
        UseOpenat2ForConfinedNames(true);
        RoomDrawTest::TearDown();
    }
    std::string Eval(const std::string& source) {
        test::RunResult r = test::RunExpression(engine, source, &self);
        EXPECT_TRUE(r.ok) << source << "\n" << r.message;
        return std::to_string(int(r.result.real));
    }
    void Run(const std::string& source) {
        test::RunResult r = test::RunCode(engine, source, &self, &self);
        EXPECT_TRUE(r.ok) << source << "\n" << r.message;
    }
    // The writer's code for a name; the game gets an included file of that name.
    std::string Code(const Writer& w, const std::string& name) {
        CDataFile f;
        f.FileName = name;
        f.DataLoaded = true;
        f.data = {'i', 'n', 'c'};
        f.Overwrite = true;
        f.FreeAfterExport = false;
        game.included_files = {f, f};
        game.included_files[1].FileName = "inc";
        std::string code = With(w.code, "NAME", name);
        for (const auto& [key, id] : ids) code = With(code, key, id);
        return code;
    }
    // Runs the writer; the result variable r is -1 beforehand.
    double Call(const Writer& w, const std::string& name) {
        errors.clear();
        test::WriteText(work / "plain.txt", "plain");
        Run("r = -1; " + Code(w, name));
        test::RunResult r = test::RunExpression(engine, "r", &self);
        return r.result.real;
    }
};

TEST_P(SecureWriters, EveryWriterRefusesEveryHostileName) {
    runner.engine.settings.secure_mode = true;
    const std::string hostile[] = {
        (dir.path / "outside/abs.out").string(),
        "../up.out",
        "..\\up.out",
        "sub/../../up.out",
        "sub\\..\\..\\up.out",
        "C:up.out",
        "..",
        "dangling",
        "DANGLING",
        "link",
        "dirlink",
        "dirlink/in.out",
        "DirLink\\in.out",
    };
    const std::map<std::string, std::string> before = Snapshot(dir.path, work);
    const auto links = [&] {
        std::error_code ec;
        std::vector<std::string> out;
        for (const char* link : {"dangling", "link", "dirlink"})
            out.push_back(fs::read_symlink(work / link, ec).string() + ec.message());
        return out;
    };
    const std::vector<std::string> links_before = links();
    for (const Writer& w : kWriters) {
        for (const std::string& name : hostile) {
            Lay();
            const std::string what = Code(w, name);
            const double r = Call(w, name);
            Texts expected;
            for (const std::string& e : w.refusal) expected.push_back(With(e, "NAME", name));
            EXPECT_EQ(errors, expected) << what;
            if (w.opens) {
                EXPECT_EQ(r, -1) << what;
            }
            EXPECT_EQ(Snapshot(dir.path, work), before)
                << what << " changed something outside the working folder";
            EXPECT_EQ(links(), links_before) << what;
            Run("file_text_close(1); file_bin_close(1)");
        }
    }
}

TEST_P(SecureWriters, EveryWriterStillWritesWhatIsAllowed) {
    // Secure mode: a plain name in the working directory. Without it: an absolute name.
    for (const bool secure : {true, false}) {
        runner.engine.settings.secure_mode = secure;
        int n = 0;
        for (const Writer& w : kWriters) {
            if (!w.creates || (!secure && !w.folders)) continue;
            const std::string plain = "made" + std::to_string(n++) + (secure ? "s" : "o");
            const fs::path target = secure ? work / plain : dir.path / "outside" / plain;
            const std::string name = secure ? plain : target.string();
            const double r = Call(w, name);
            EXPECT_EQ(errors, Texts{}) << Code(w, name);
            EXPECT_TRUE(fs::exists(target)) << Code(w, name);
            if (w.opens) {
                EXPECT_GE(r, 1) << Code(w, name);
                Run("file_text_close(r); file_bin_close(r)");
                errors.clear();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Resolution, SecureWriters, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Openat2" : "NoFollowFallback";
                         });

// Direct ways to write, create, delete, rename or copy a file by its path. Only the gate and
// the runner's own writers below use them; a writer for a game goes through the gate.
TEST(FileGate, NoWriterOutsideTheGateOpensAFileForWriting) {
    // Each allowed file with why it may: none of them writes a name a game chose.
    const std::map<std::string, std::string> allowed = {
        {"src/system/file_gate.cpp", "the gate itself"},
        {"src/system/file_bytes.cpp", "the whole-file writer the gate calls"},
        {"src/system/file_bytes.h", "declares it"},
        {"src/system/registry.cpp", "the registry store's own folder"},
        {"src/system/writable_folder.cpp", "probes a folder the runner chose"},
        {"src/system/stop_signals.cpp", "removes the run's temporary directory"},
        {"src/runner/temp_dir.cpp", "the run's temporary directory"},
        {"src/world/replay.cpp", "the recording named on the command line"},
        {"src/platform/desktop.cpp", "the frames folder named on the command line"},
        {"src/platform/web/page_platform.cpp", "the frames folder named on the command line"},
        {"src/platform/debug_window.cpp", "files the person picks in the debug window"},
        {"src/resources/extension_package.cpp",
         "unpacks packages into the run's temporary directory"},
        {"src/sound/sounds.cpp", "media sounds in the run's temporary directory"},
    };
    // Calls by path; an `open` counts when the statement has a flag that writes or creates.
    const std::regex direct(
        R"(\b(ofstream|fstream|basic_ofstream|basic_fstream)(\s*[({]|\s+\w)|)"
        R"((^|[^\w.>:])(::)?(unlink|unlinkat|rename|renameat|renameat2|rmdir|mkdir|mkdirat|truncate|symlink|symlinkat|link|linkat|creat|mkstemp|mkdtemp|remove)\s*\(|)"
        R"(\b(fs|filesystem)::(remove|remove_all|rename|copy|copy_file|copy_symlink|create_directory|create_directories|create_symlink|create_directory_symlink|create_hard_link|resize_file)\b|)"
        R"(\bWriteFileAtomically(At)?\s*\(|)"
        R"(\b(png_init_io|SDL_RWFromFile|SDL_SaveBMP|SDL_SaveBMP_RW|IMG_Save\w*|stbi_write_\w+)\b)");
    const std::regex fopen_write(R"(\bfopen\s*\([^;]*"[^"]*[wa+][^"]*")");
    const std::regex open_call(R"((^|[^\w.>])(::)?(open|openat|open64)\s*\()");
    const std::regex write_flag(R"(\bO_(CREAT|WRONLY|RDWR|TRUNC|APPEND|TMPFILE)\b)");
    const fs::path root = TAMBERLO_SOURCE_DIR;
    std::set<std::string> used;
    for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        const std::string rel = fs::relative(entry.path(), root).generic_string();
        std::ifstream in(entry.path());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            // Comments do not count.
            const size_t comment = line.find("//");
            if (line.rfind("#include", 0) == 0) line.clear();
            lines.push_back(comment == std::string::npos ? line : line.substr(0, comment));
        }
        for (size_t i = 0; i < lines.size(); ++i) {
            // Only lines with one of the words below can match (the regular expressions are
            // slow in a sanitized build).
            static const char* const kWords[] = {"stream",   "unlink", "rename", "rmdir", "mkdir",
                                                 "truncate", "link",   "creat",  "mk",    "remove",
                                                 "fs::",     "system", "Write",  "png_",  "SDL_",
                                                 "IMG_",     "stbi_",  "open",   "copy"};
            bool maybe = false;
            for (const char* word : kWords) maybe = maybe || lines[i].find(word) != lines[i].npos;
            if (!maybe) continue;
            // A statement may go on over the next lines: up to its ";".
            std::string statement = lines[i];
            for (size_t j = i + 1;
                 j < lines.size() && statement.find(';') == statement.npos && j < i + 6; ++j)
                statement += " " + lines[j];
            const bool hit =
                std::regex_search(lines[i], direct) ||
                std::regex_search(statement.substr(0, statement.find(';') + 1), fopen_write) ||
                (std::regex_search(lines[i], open_call) &&
                 std::regex_search(statement.substr(0, statement.find(';') + 1), write_flag));
            if (!hit) continue;
            if (allowed.count(rel)) {
                used.insert(rel);
                continue;
            }
            ADD_FAILURE() << rel << ":" << i + 1 << " writes a file by its path: " << lines[i]
                          << "\n  open it through FileGate (system/file_gate.h) instead";
        }
    }
    for (const auto& [file, why] : allowed)
        EXPECT_TRUE(used.count(file)) << file << " (" << why << ") writes nothing any more: "
                                      << "take it off the list";
}

}  // namespace
}  // namespace tb
