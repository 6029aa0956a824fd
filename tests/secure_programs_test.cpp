// Secure mode's refusals (the table of hostile names) and allowed cases, starting programs,
// the runner's parameters and the environment, and the registry from the command line.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "harness.h"
#include "runner/command_line.h"
#include "script_harness.h"
#include "system/programs.h"
#include "system/registry.h"
#include "system/secure_names.h"
#include "system/system_state.h"

namespace tb {
namespace {

namespace fs = std::filesystem;
using test::IsReal;
using test::IsText;

// The working directory is "work" inside a scratch folder; beside it lies "outside" with a
// file a hostile game would like to reach.
struct Secure : test::FunctionTest {
    // Declared before the paths that use it, so the scratch folder exists when work is computed
    // from it.
    test::ScratchDir dir;
    // Captured before the constructor changes directory, so the destructor can put the process
    // back.
    fs::path saved = fs::current_path();
    fs::path work = dir.path / "work";
    Secure() {
        fs::create_directories(work / "sub");
        fs::create_directories(dir.path / "outside");
        test::WriteText(dir.path / "outside/secret.txt", "secret");
        test::WriteText(work / "plain.txt", "plain");
        // A link inside the working folder whose target lies in "outside", so writing through it
        // would escape the folder.
        fs::create_symlink("../outside/secret.txt", work / "link.txt");
        // A directory link to "outside", so creating or writing under it would leave the working
        // folder.
        fs::create_symlink("../outside", work / "dirlink");
        // A link whose target stays in the same folder; the allowed-case test expects it to be
        // accepted.
        fs::create_symlink("plain.txt", work / "samefolder.txt");
        // The scripts use relative names, so secure checks are judged against this folder.
        fs::current_path(work);
        w.runner.engine.settings.secure_mode = true;
    }
    // The current directory belongs to the whole process, so it is restored for the tests that
    // follow.
    ~Secure() override { fs::current_path(saved); }
};

TEST_F(Secure, RefusesEveryHostileName) {
    // Covers subfolders with either slash, the current and parent folder, drive prefixes, both
    // links in other letter cases (so matching ignores case), and a backslash path that climbs out
    // of the folder.
    const char* const hostile[] = {
        "sub\\x.txt",
        "sub/x.txt",
        "..",
        ".",
        "C:x.txt",
        "c:\\x.txt",
        "link.txt",
        "LINK.TXT",
        "dirlink",
        "DirLink",
        "..\\outside\\secret.txt",
    };
    // Every operation either writes or creates something; reads are not listed because they are
    // not confined.
    struct Operation {
        std::string code;     // NAME stands for the hostile name
        std::string message;  // likewise
    } const operations[] = {
        {"file_text_open_write('NAME')", "In secure mode you cannot write file NAME"},
        {"file_text_open_append('NAME')", "In secure mode you cannot append to file NAME"},
        {"file_open_write('NAME')", "In secure mode you cannot write file NAME"},
        {"file_open_append('NAME')", "In secure mode you cannot append to file NAME"},
        {"file_bin_open('NAME', 1)", "In secure mode you cannot write file NAME"},
        {"file_bin_open('NAME', 2)", "In secure mode you cannot write file NAME"},
        {"file_delete('NAME')", "In Secure mode you cannot delete file NAME"},
        {"file_rename('NAME', 'ok.txt')", "In Secure mode you cannot rename file NAME into ok.txt"},
        {"file_rename('plain.txt', 'NAME')",
         "In Secure mode you cannot rename file plain.txt into NAME"},
        {"file_copy('plain.txt', 'NAME')", "In Secure mode you cannot copy file plain.txt to NAME"},
        {"file_copy('NAME', 'ok.txt')", "In Secure mode you cannot copy file NAME to ok.txt"},
        {"directory_create('NAME')", "In Secure mode you cannot create directory NAME"},
        {"ini_open('NAME')", "INI files must be located in the same directory as the program"},
    };
    // Fills each NAME placeholder in a code or message template with the hostile name.
    auto with = [](std::string text, const std::string& name) {
        // The search restarts from the beginning after each replacement, so it ends only while no
        // substituted name itself contains NAME, which holds for all names in the table.
        for (size_t at; (at = text.find("NAME")) != text.npos;) text.replace(at, 4, name);
        return text;
    };
    for (const char* name : hostile) {
        for (const Operation& op : operations) {
            errors.clear();
            RValue r = Eval(with(op.code, name));
            // ASSERT stops the test at the first combination that does not give exactly one error,
            // so no misaligned errors[0] is read.
            ASSERT_EQ(errors.size(), 1u) << with(op.code, name);
            EXPECT_EQ(errors[0], with(op.message, name));
            // Only file_text_open_write, file_text_open_append and file_bin_open pass this filter;
            // for these a refusal must also return -1.
            if (op.code.find("open") != std::string::npos && op.code.find("ini") == op.code.npos &&
                op.code.find("file_open") == op.code.npos) {
                EXPECT_TRUE(IsReal(r, -1)) << with(op.code, name);
            }
        }
    }
    // After every refusal, nothing outside or in the working folder has changed, the link is still
    // a link, and neither a rename nor a copy left ok.txt behind.
    EXPECT_EQ(test::ReadText(dir.path / "outside/secret.txt"), "secret");
    EXPECT_EQ(test::ReadText(work / "plain.txt"), "plain");
    EXPECT_TRUE(fs::is_symlink(work / "link.txt"));
    EXPECT_FALSE(fs::exists(work / "ok.txt"));
    EXPECT_FALSE(fs::exists(work / "sub/x.txt"));
}

// Plain names inside the working folder may be written, and any name may be read, including ones
// reached by ".." or through a link leading outside.
TEST_F(Secure, KeepsEveryAllowedCase) {
    Run(R"(f = file_text_open_write('new.txt'); file_text_write_string(f, 'a'); file_text_close(f);
           f = file_text_open_append('new.txt'); file_text_write_string(f, 'b'); file_text_close(f);
           file_open_write('legacy.txt'); file_close();
           b = file_bin_open('bin.dat', 1); file_bin_close(b);
           r = file_bin_open('..\outside\secret.txt', 0); c = file_bin_read_byte(r); file_bin_close(r);
           t = file_text_open_read('link.txt'); s = file_text_read_string(t); file_text_close(t);
           file_copy('new.txt', 'copy.txt'); file_rename('copy.txt', 'renamed.txt');
           file_delete('legacy.txt'); directory_create('made');
           file_copy('samefolder.txt', 'fromlink.txt');
           ini_open('game.ini'); ini_write_string('a', 'b', 'c'); ini_close();
           registry_write_string('Own', 'yes'); own = registry_read_string('Own');)");
    // gtest evaluates the streamed message only when the check fails, so errors[0] is read only
    // when there is an error.
    EXPECT_TRUE(errors.empty()) << errors[0];
    EXPECT_EQ(test::ReadText(work / "new.txt"), "ab");
    // The byte read through "..\outside\secret.txt" is 's', the first letter of "secret".
    EXPECT_TRUE(IsReal(Eval("c"), 's'));
    EXPECT_TRUE(IsText(Eval("s"), "secret"));  // reading is never confined
    EXPECT_EQ(test::ReadText(work / "renamed.txt"), "ab");
    EXPECT_EQ(test::ReadText(work / "fromlink.txt"), "plain");
    EXPECT_FALSE(fs::exists(work / "legacy.txt"));
    EXPECT_TRUE(fs::is_directory(work / "made"));
    // The INI file is written with CRLF line ends.
    EXPECT_EQ(test::ReadText(work / "game.ini"), "[a]\r\nb=c\r\n");
    EXPECT_TRUE(IsText(Eval("own"), "yes"));
    // A link whose target stays in the same folder counts as a confined name, which is why the
    // copy from it was allowed.
    EXPECT_TRUE(IsConfinedName("samefolder.txt"));
    // Reading a name outside creates no file there.
    EXPECT_TRUE(IsReal(Eval("file_bin_open('..\\outside\\new.bin', 0)"), -1));
    EXPECT_FALSE(fs::exists(dir.path / "outside/new.bin"));
    // This single error also shows that the whole script above reported none.
    EXPECT_EQ(errors, std::vector<std::string>{"Error opening binary file."});
}

TEST_F(Secure, RefusesProgramsAndForeignRegistryKeys) {
    // Both forms of the foreign key, with and without a leading backslash, are refused.
    // registry_exists_ext only reads, so it adds no error.
    Run(R"(execute_program('/bin/true', '', 1); execute_shell('plain.txt', '');
           registry_write_string_ext('\Software\Other', 'a', 'b');
           registry_write_real_ext('Software\Other', 'a', 1);
           e = registry_exists_ext('\Software\Other', 'a');)");
    // Each message repeats the key exactly as the script wrote it.
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "In Secure mode you cannot execute program /bin/true",
                          "In Secure mode you cannot execute program plain.txt",
                          "In Secure mode you cannot write registry entries in \\Software\\Other",
                          "In Secure mode you cannot write registry entries in Software\\Other"}));
    // The refused writes left no key behind.
    EXPECT_FALSE(w.runner.system.registry.KeyExists("Software\\Other"));
    EXPECT_TRUE(IsReal(Eval("secure_mode"), 1));
}

// Each test runs inside its own scratch folder, and the previous directory comes back afterwards.
struct Programs : test::FunctionTest {
    test::ScratchDir dir;
    fs::path saved = fs::current_path();
    Programs() { fs::current_path(dir.path); }
    ~Programs() override { fs::current_path(saved); }
    // Waits up to 5 s for a file a started program writes.
    bool Appears(const fs::path& file) {
        // Polls 500 times at 10 ms, giving the five seconds, and stops early once the file exists.
        for (int i = 0; i < 500 && !fs::exists(file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Checked once more so a file appearing during the last sleep still counts.
        return fs::exists(file);
    }
};

TEST(ProgramArguments, SplitAtBlanksWithQuotes) {
    using V = std::vector<std::string>;
    // Spaces and tabs both separate arguments, and leading, trailing or repeated blanks give no
    // empty arguments.
    EXPECT_EQ(SplitArguments("  a  b\tc "), (V{"a", "b", "c"}));
    EXPECT_EQ(SplitArguments("-c \"echo hi > x\" last"), (V{"-c", "echo hi > x", "last"}));
    // A pair of quotes on its own is an empty argument, and quoted text joins the text touching
    // it, so a"b c"d becomes one argument "ab cd".
    EXPECT_EQ(SplitArguments("\"\" a\"b c\"d"), (V{"", "ab cd"}));
    EXPECT_EQ(SplitArguments(""), V{});
}

TEST_F(Programs, WaitingAndNotWaiting) {
    // Waiting: the program has run when the call returns, in the working directory.
    Run(R"(execute_program('sh', '-c "pwd > out.txt"', 1))");
    // pwd ends its output with a newline, hence the added "\n".
    EXPECT_EQ(test::ReadText(dir.path / "out.txt"), fs::current_path().string() + "\n");
    // Not waiting: the call returns at once and the program goes on.
    auto start = std::chrono::steady_clock::now();
    Run(R"(execute_program('sh', '-c "sleep 0.3; echo late > late.txt"', 0))");
    // The program sleeps 300 ms, so returning within 250 ms shows the call did not wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    EXPECT_FALSE(fs::exists(dir.path / "late.txt"));
    EXPECT_TRUE(Appears(dir.path / "late.txt"));
    // A program found by a game path.
    fs::create_directory(dir.path / "Tools");
    test::WriteText(dir.path / "Tools/run.sh", "#!/bin/sh\necho \"$1\" > ran.txt\n");
    fs::permissions(dir.path / "Tools/run.sh", fs::perms::owner_all);
    // The game path uses a backslash and other letter case yet finds Tools/run.sh, and the quoted
    // argument arrives as one word.
    Run(R"(execute_program('tools\RUN.SH', '"two words"', 1))");
    EXPECT_EQ(test::ReadText(dir.path / "ran.txt"), "two words\n");
    EXPECT_TRUE(errors.empty());
    Run("execute_program('no_such_program_tb', '', 1); execute_program('no_such_program_tb', '', "
        "0);"
        "execute_program('', 'x', 0)");
    EXPECT_EQ(errors,
              (std::vector<std::string>{"Cannot execute no_such_program_tb",
                                        "Cannot execute no_such_program_tb", "Cannot execute "}));
    // While it waits, the window's messages are handled every 50 ms.
    int pumped = 0;
    StartedPrograms started;
    // A 300 ms wait pumped every 50 ms would give about six calls; expecting at least three leaves
    // room for timing.
    ASSERT_TRUE(StartProgram(
        "sleep", "0.3", true, [&] { ++pumped; }, started));
    EXPECT_GE(pumped, 3);
    // A program that was waited for is not left in the running list.
    EXPECT_TRUE(started.running.empty());
}

TEST_F(Programs, ShellOpensWithTheDesktopOpener) {
    // A stand-in for the desktop's opener, first on PATH, records what it was asked to open.
    fs::create_directory(dir.path / "bin");
    // The stub writes its arguments into a file beside itself, so the test can read what was
    // opened.
    test::WriteText(dir.path / "bin/xdg-open",
                    "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/opened\"\n");
    fs::permissions(dir.path / "bin/xdg-open", fs::perms::owner_all);
    std::string path = getenv("PATH") ? getenv("PATH") : "";
    // Prepending the stub's folder makes it the first xdg-open on PATH.
    setenv("PATH", ((dir.path / "bin").string() + ":" + path).c_str(), 1);
    test::WriteText(dir.path / "Readme.TXT", "x");
    Run("execute_shell('readme.txt', '')");
    EXPECT_TRUE(Appears(dir.path / "bin/opened"));
    // The name asked for was readme.txt, but the opener receives the file's real name, so the
    // lookup ignores case.
    EXPECT_EQ(test::ReadText(dir.path / "bin/opened"), "Readme.TXT\n");
    fs::remove(dir.path / "bin/opened");
    Run("execute_shell('https://example.invalid/page', '')");
    EXPECT_TRUE(Appears(dir.path / "bin/opened"));
    // A URL is handed to the opener unchanged.
    EXPECT_EQ(test::ReadText(dir.path / "bin/opened"), "https://example.invalid/page\n");
    // An executable file runs with the arguments.
    test::WriteText(dir.path / "tool.sh", "#!/bin/sh\necho \"$1\" > tool.out\n");
    fs::permissions(dir.path / "tool.sh", fs::perms::owner_all);
    // An executable file is run with its arguments instead of going to the opener.
    Run("execute_shell('tool.sh', 'arg')");
    EXPECT_TRUE(Appears(dir.path / "tool.out"));
    Run("execute_shell('missing.doc', '')");
    // PATH is restored before the final check; a failed EXPECT does not end the test, so this line
    // always runs.
    setenv("PATH", path.c_str(), 1);
    // Only the missing file was reported; the earlier calls gave no error.
    EXPECT_EQ(errors, std::vector<std::string>{"Cannot execute missing.doc"});
}

TEST_F(Programs, ParametersAndEnvironment) {
    // With no parameters set, the count is 0.
    EXPECT_TRUE(IsReal(Eval("parameter_count()"), 0));
    w.runner.system.parameters = {"--headless", "My", "Game.bin"};
    EXPECT_TRUE(IsReal(Eval("parameter_count()"), 3));
    EXPECT_TRUE(
        IsText(Eval("parameter_string(1) + '|' + parameter_string(3)"), "--headless|Game.bin"));
    // Parameters are numbered from 1, and indexes out of range give an empty string.
    EXPECT_TRUE(IsText(Eval("parameter_string(4) + parameter_string(-1)"), ""));
    // Index 0 gives the running executable's path, as read from /proc/self/exe.
    EXPECT_TRUE(IsText(Eval("parameter_string(0)"), fs::read_symlink("/proc/self/exe").string()));
    EXPECT_TRUE(
        IsText(Eval("filename_dir(parameter_string(0))"), Eval("program_directory").text.str()));
    setenv("TB_TEST_VARIABLE", "some value", 1);
    EXPECT_TRUE(IsText(Eval("environment_get_variable('TB_TEST_VARIABLE')"), "some value"));
    unsetenv("TB_TEST_VARIABLE");
    // An unset variable reads as an empty string.
    EXPECT_TRUE(IsText(Eval("environment_get_variable('TB_TEST_VARIABLE')"), ""));
    ParsedCommandLine cl = ParseCommandLine({"--secure", "--headless", "g.bin"});
    EXPECT_TRUE(cl.options.secure);
    // --secure sets the option but stays in the argument list together with the others.
    EXPECT_EQ(cl.options.arguments, (std::vector<std::string>{"--secure", "--headless", "g.bin"}));
}

}  // namespace
}  // namespace tb
