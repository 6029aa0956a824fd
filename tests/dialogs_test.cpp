// The runner's dialogs through their answer path: headless answers, replayed answers and
// their recording, the message window's key rules, menus, integer answers and file filters.
#include "dialogs/dialogs.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "harness.h"
#include "script_harness.h"
#include "world/replay.h"

namespace tb {
namespace {

using test::IsReal;
using test::IsText;

// ConvertHashes turns each unescaped '#' into a carriage return. The cases are written with C++
// escapes: "a\\#b" is a, backslash, #, b, and it becomes a#b. A lone backslash at the end stays,
// and the empty text stays empty.
TEST(DialogText, HashesBecomeLineBreaks) {
    // In "\\#" the second backslash escapes the "#".
    const std::pair<const char*, const char*> cases[] = {
        {"one#two", "one\rtwo"}, {"a\\#b", "a#b"},   {"##", "\r\r"},
        {"\\\\#", "\\#"},        {"end\\", "end\\"}, {"", ""},
    };
    for (auto [in, out] : cases) EXPECT_EQ(ConvertHashes(in), out) << in;
}

// MessageKeyResult answers 0 for Esc, 1 to 3 for a button, and -1 for a key the window ignores.
// For example, 'c' matches the '&' letter of "&Cancel", the third caption, so the result is 3.
// Enter and Space give 1 even with no captions. With an edit box, plain letters and Space are
// typing, and only Ctrl+letter still reaches the shortcuts.
TEST(DialogText, MessageKeysCloseWithTheirResult) {
    const std::array<std::string, 3> retry = {"&Retry", "", "&Cancel"};
    const std::array<std::string, 3> none = {"", "", ""};
    // The captions are held by pointer, so each case refers to one of the two arrays above without
    // copying it.
    struct Case {
        const std::array<std::string, 3>* captions;
        bool edit;
        MessageKey key;
        int32_t result;
    } const cases[] = {
        {&retry, false, {27, 0, false}, 0},    // Esc
        {&retry, false, {13, 0, false}, 1},    // Enter
        {&retry, false, {32, ' ', false}, 1},  // Space
        {&retry, false, {0, 'r', false}, 1},   // shortcut, either case
        {&retry, false, {0, 'R', false}, 1},
        {&retry, false, {0, 'c', false}, 3},
        {&retry, false, {0, 'x', false}, -1},
        {&retry, false, {0, 'r', true}, 1},   // Ctrl+R
        {&retry, true, {0, 'r', false}, -1},  // typed into the edit box
        {&retry, true, {32, ' ', false}, -1},
        {&retry, true, {0, 'c', true}, 3},  // Ctrl+letter also with the edit box
        {&retry, true, {27, 0, false}, 0},
        {&none, false, {0, 'r', false}, -1},  // no buttons: only Esc, Enter and Space
        {&none, false, {32, ' ', false}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageKeyResult(*c.captions, c.edit, c.key), c.result)
            << c.key.key << " '" << c.key.character << "' ctrl " << c.key.ctrl << " edit "
            << c.edit;
}

// The fraction is scaled to 0..255 and rounded. 0.5 * 255 = 127.5 becomes 128, and 0.25 * 255 =
// 63.75 becomes 64. Values outside 0..1 are clamped to 0 or 255.
TEST(DialogText, AlphaRoundsHalvesToEvenAndClamps) {
    EXPECT_EQ(MessageAlpha(0.5), 128);
    EXPECT_EQ(MessageAlpha(2), 255);
    EXPECT_EQ(MessageAlpha(-1), 0);
    EXPECT_EQ(MessageAlpha(0.25), 64);
}

// LayoutMessage is given a text height of 30 here, as the expected heights show. With every
// setting automatic, the width is the 300-pixel label plus 24 on each side (348), and the height
// is 30 + 25 for the buttons + 48. The three buttons sit at 24, centred at (348 - 80) / 2 = 134,
// and at 348 - 80 - 24 = 244. The window is centred at (1000 - 348) / 2 = 326. An input box adds
// its height of 20 plus a 16-pixel gap. A set w, h or x is taken as given, and zero makes it
// automatic again.
TEST(DialogText, LayoutFollowsTheTextAndTheSetSize) {
    MessageSettings s;
    MessageLayout l = LayoutMessage(s, 30, false, 0, 1000, 800);
    EXPECT_EQ(l.client_w, 348);
    EXPECT_EQ(l.label_w, 300);
    EXPECT_EQ(l.client_h, 30 + 25 + 48);
    EXPECT_EQ(l.button_top, l.client_h - 25 - 16);
    EXPECT_EQ(l.button_left[0], 24);
    EXPECT_EQ(l.button_left[1], (348 - 80) / 2);
    EXPECT_EQ(l.button_left[2], 348 - 80 - 24);
    EXPECT_EQ(l.window_x, (1000 - 348) / 2);
    MessageLayout input = LayoutMessage(s, 30, true, 20, 1000, 800);
    EXPECT_EQ(input.client_h, 30 + 25 + 48 + 20 + 16);
    EXPECT_EQ(input.edit_y, input.button_top - 20 - 16);
    s.w = 500;
    s.h = 200;
    s.x = 7;
    l = LayoutMessage(s, 30, false, 0, 1000, 800);
    EXPECT_EQ(l.client_w, 500);
    EXPECT_EQ(l.client_h, 200);
    EXPECT_EQ(l.window_x, 7);
    s.w = s.h = 0;  // automatic again
    EXPECT_EQ(LayoutMessage(s, 30, false, 0, 1000, 800).client_w, 348);
}

// An empty name and -1 for size and colour keep those fields, so the font stays Arial 10. A style
// of 7 leaves the style at 0, while 3 sets bold and italic.
TEST(DialogText, FontChangesKeepWhatIsNotGiven) {
    MessageFont f;
    ChangeFont(f, "", -1, -1, 7);
    EXPECT_EQ(f.name, "Arial");
    EXPECT_EQ(f.size, 10);
    EXPECT_EQ(f.style, 0);
    ChangeFont(f, "Courier", 14, 255, 3);
    EXPECT_EQ(f.name, "Courier");
    EXPECT_EQ(f.size, 14);
    EXPECT_EQ(f.color, 255);
    EXPECT_EQ(f.style, kFontBold | kFontItalic);
}

// A "-" item is a separator numbered -1 and takes no number, so B is item 1. Unmarked items take
// their first letter that is not already in use: Start claims 's', so Save takes 'a' and Stop
// takes 't'. MenuCaptionText drops the '&' markers and turns "&&" into a single '&'.
TEST(DialogMenus, ItemsSeparatorsAndShortcuts) {
    std::vector<MenuItem> m = ParseMenu("A|-|B");
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].number, 0);
    EXPECT_TRUE(m[1].separator);
    EXPECT_EQ(m[1].number, -1);
    EXPECT_EQ(m[2].number, 1);
    EXPECT_TRUE(ParseMenu("").empty());
    m = ParseMenu("one||two|");  // an empty item between, no item after the last bar
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[1].caption, "");
    EXPECT_EQ(m[1].number, 1);
    EXPECT_EQ(m[2].number, 2);
    m = ParseMenu("Save|&Start|Stop");  // S is marked by Start; Save takes a, Stop t
    EXPECT_EQ(m[1].shortcut, 's');
    EXPECT_EQ(m[0].shortcut, 'a');
    EXPECT_EQ(m[2].shortcut, 't');
    EXPECT_EQ(MenuCaptionText("&Save && go"), "Save & go");
}

// The accepted forms are an optional sign, then decimal digits or '$' with hex digits, with no
// blanks and no fraction. "$FFFFFFFF" wraps to -1 as 32 bits, while a decimal value past INT32_MAX
// gives no answer.
TEST(DialogMenus, IntegerAnswers) {
    const std::pair<const char*, std::optional<int32_t>> cases[] = {
        {"-7", -7},         {"12", 12},
        {"+3", 3},          {"12abc", {}},
        {"", {}},           {" 5", {}},
        {"$1F", 31},        {"-$10", -16},
        {"$FFFFFFFF", -1},  {"2147483647", INT32_MAX},
        {"2147483648", {}}, {"-2147483648", INT32_MIN},
        {"$", {}},          {"1.5", {}},
    };
    for (auto [text, v] : cases) EXPECT_EQ(ParseIntegerAnswer(text), v) << text;
}

// The filter alternates description and patterns at each '|', and a pattern list splits at ';'.
// The cases show that matching ignores case, '*' does not stop at dots, "*.*" matches a name with
// no dot, and '?' is exactly one character.
TEST(DialogMenus, FileFiltersAndPatterns) {
    std::vector<FileFilter> f = ParseFileFilter("Text Files|*.txt;*.log|All Files|*.*");
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].description, "Text Files");
    EXPECT_EQ(f[0].patterns, (std::vector<std::string>{"*.txt", "*.log"}));
    EXPECT_TRUE(MatchesPattern("README.TXT", "*.txt"));
    EXPECT_FALSE(MatchesPattern("a.txt.bak", "*.txt"));
    EXPECT_TRUE(MatchesPattern("noext", "*.*"));
    EXPECT_TRUE(MatchesPattern("level1.dat", "level?.dat"));
    EXPECT_FALSE(MatchesPattern("level10.dat", "level?.dat"));
}

// Each line starts with "dialog " (7 characters), which is stripped before parsing. Blanks at the
// ends, backslashes and CR LF in the text must come back unchanged through the escapes, as the
// leading blank written as \x20 shows.
TEST(DialogAnswers, LinesReadBackAsWritten) {
    const DialogAnswer answers[] = {
        {DialogKind::Message, 0, ""},
        {DialogKind::Message, 3, ""},
        {DialogKind::Input, 1, "two words"},
        {DialogKind::Input, 0, ""},
        {DialogKind::Input, 1, " edge\\blank \r\n"},
        {DialogKind::Menu, -1, ""},
        {DialogKind::Color, 65280, ""},
        {DialogKind::File, 0, "/tmp/a b.txt"},
        {DialogKind::File, 0, ""},
        {DialogKind::Highscore, 0, "Ann"},
    };
    for (const DialogAnswer& a : answers) {
        std::string line = FormatDialogAnswer(a);
        ASSERT_EQ(line.rfind("dialog ", 0), 0u);
        DialogAnswer back;
        std::string error;
        ASSERT_TRUE(ParseDialogAnswer(line.substr(7), back, error)) << line << ": " << error;
        EXPECT_EQ(back, a) << line;
    }
    EXPECT_EQ(FormatDialogAnswer({DialogKind::Input, 1, " x"}), "dialog input 1 \\x20x");
}

TEST(DialogAnswers, ReplayFilesCarryThemBesideTheEvents) {
    std::vector<ReplayEvent> events;
    std::vector<ReplayDialog> dialogs;
    std::string error;
    ASSERT_TRUE(
        ParseReplay("tamberlo-input 1\n1 1 0 down 65\n2 0 0 dialog input 1 hi there\n"
                    "3 0 0 dialog menu 2\n",
                    events, error, &dialogs))
        << error;
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].step, 2);
    EXPECT_EQ(dialogs[0].answer, (DialogAnswer{DialogKind::Input, 1, "hi there"}));
    EXPECT_EQ(dialogs[1].answer.number, 2);
    const std::pair<const char*, const char*> bad[] = {
        {"1 0 0 dialog nod 1", "line 2: unknown dialog \"nod\""},
        {"1 0 0 dialog message 4", "line 2: expected the button 0 to 3, got \"4\""},
        {"1 0 0 dialog message 1 2", "line 2: \"dialog message\" takes only the button"},
        {"1 0 0 dialog input 1 a\\q", "line 2: a bad escape"},
        {"1 0 0 dialog color 16777216", "line 2: expected a colour or -1"},
    };
    // Each bad line must fail with a message starting with the expected text, and it must leave
    // the dialogs vector empty.
    for (auto [line, message] : bad) {
        EXPECT_FALSE(ParseReplay(std::string("tamberlo-input 1\n") + line, events, error, &dialogs))
            << line;
        EXPECT_EQ(error.rfind(message, 0), 0u) << error;
        EXPECT_TRUE(dialogs.empty());
    }
}

// Built-in functions answered headless (no frontend) or from replayed answers.
struct DialogFunctions : test::FunctionTest {
    // Every line the headless dialogs print, in order.
    std::vector<std::string> lines;
    DialogState& d = w.runner.dialogs;
    int cleared = 0;  // dialogs after which the input was clear
    DialogFunctions() {
        d.print = [this](const std::string& l) { lines.push_back(l); };
    }
    // Queues a replayed answer at step 0, to be taken by the next dialog of its kind.
    void Answer(DialogAnswer a) { d.answers.push_back({0, std::move(a)}); }
    // One dialog, with a key held before it.
    RValue Dialog(const std::string& call) {
        // Key 65 is held before each dialog, so the count below shows whether the dialog cleared
        // the input.
        InputState& in = w.runner.world.input;
        in.key_held[65] = true;
        RValue result = Eval(call);
        if (!in.key_held[65]) ++cleared;
        return result;
    }
};

// With no frontend, each dialog answers as if Enter was pressed at once. This gives the default
// text, the default integer rounded (7.6 becomes 8), the menu's default, -1 for the colour and ""
// for a file. Each dialog prints one "[message]" line, with '#' shown as \n and "\#" as '#'.
TEST_F(DialogFunctions, HeadlessAnswersAreEnterAtOnce) {
    Dialog("show_message('Hello#world \\# 1')");
    EXPECT_TRUE(IsReal(Dialog("show_question('Again?')"), 1));
    EXPECT_TRUE(IsReal(Dialog("show_message_ext('Pick', '', '', '')"), 1));
    EXPECT_TRUE(IsText(Dialog("get_string('Name?', 'player')"), "player"));
    EXPECT_TRUE(IsReal(Dialog("get_integer('How many?', 7.6)"), 8));
    EXPECT_TRUE(IsReal(Dialog("show_menu('A|-|B', 42)"), 42));
    EXPECT_TRUE(IsText(Dialog("show_menu_pos(10, 10, 'A|B', 'none')"), "none"));
    EXPECT_TRUE(IsReal(Dialog("get_color(c_red)"), -1));
    EXPECT_TRUE(IsText(Dialog("get_open_filename('Text|*.txt', 'a.txt')"), ""));
    EXPECT_TRUE(IsText(Dialog("get_directory_alt('Where?', '')"), ""));
    EXPECT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "[message] Hello\\nworld # 1");
    EXPECT_EQ(lines[1], "[message] Again?");
    EXPECT_EQ(lines[5], "[message] A|-|B");
    EXPECT_EQ(cleared, 10);  // the input state is cleared after every dialog
}

// A number where text is wanted is the empty text, not the number written out.
TEST_F(DialogFunctions, NumbersGivenForTextAreTheEmptyText) {
    // A number given for text is the empty text, so each of the six dialogs below prints
    // "[message] " with nothing after it.
    Run("show_message(42)");
    Run("show_message_ext(42, 'a', 'b', 'c')");
    EXPECT_TRUE(IsReal(Eval("show_question(7)"), 1));
    EXPECT_TRUE(IsText(Eval("get_string(3, 5)"), ""));
    EXPECT_TRUE(IsReal(Eval("get_integer(3, 5)"), 5));
    EXPECT_TRUE(IsReal(Eval("show_menu(12, -1)"), -1));
    Run("highscore_set_strings(1, 2, 3); highscore_clear(); highscore_add(9, 100)");
    EXPECT_TRUE(IsText(Eval("highscore_name(1)"), ""));
    EXPECT_TRUE(IsText(Eval("highscore_name(2)"), ""));
    Run("splash_set_caption(5)");
    EXPECT_EQ(d.splash.caption, "");
    ASSERT_EQ(lines.size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(lines[size_t(i)], "[message] ") << i;
}

// For show_question, Esc (0) and button 3 both give 0. An integer text that does not parse falls
// back to the default 5, and a dismissed menu (-1) gives its default -5.
TEST_F(DialogFunctions, ReplayedAnswersForEveryWayOfClosing) {
    struct Case {
        DialogAnswer answer;
        const char* code;
        RValue expected;
    } const cases[] = {
        {{DialogKind::Message, 0, ""}, "show_question('Quit?')", RValue::Real(0)},
        {{DialogKind::Message, 3, ""}, "show_question('Quit?')", RValue::Real(0)},
        {{DialogKind::Message, 1, ""}, "show_question('Quit?')", RValue::Real(1)},
        {{DialogKind::Message, 2, ""}, "show_message_ext('x', 'a', 'b', 'c')", RValue::Real(2)},
        {{DialogKind::Message, 0, ""}, "show_message_ext('x', 'a', 'b', 'c')", RValue::Real(0)},
        {{DialogKind::Input, 0, "typed"}, "get_string('x', 'def')", RValue::String("typed")},
        {{DialogKind::Input, 1, "12abc"}, "get_integer('x', 5)", RValue::Real(5)},
        {{DialogKind::Input, 1, "-7"}, "get_integer('x', 5)", RValue::Real(-7)},
        {{DialogKind::Menu, 1, ""}, "show_menu('A|-|B', -5)", RValue::Real(1)},
        {{DialogKind::Menu, -1, ""}, "show_menu('A|-|B', -5)", RValue::Real(-5)},
        {{DialogKind::Color, 255, ""}, "get_color(0)", RValue::Real(255)},
        {{DialogKind::File, 0, "/x/y.txt"},
         "get_save_filename('', '')",
         RValue::String("/x/y.txt")},
        {{DialogKind::File, 0, "/x"}, "get_directory('')", RValue::String("/x")},
    };
    // Each case queues exactly one answer, and the next call consumes it.
    for (const Case& c : cases) {
        Answer(c.answer);
        RValue v = Eval(c.code);
        EXPECT_EQ(v.IsString(), c.expected.IsString()) << c.code;
        if (v.IsString())
            EXPECT_EQ(v.text.view(), c.expected.text.view()) << c.code;
        else
            EXPECT_EQ(v.real, c.expected.real) << c.code;
    }
    // next_answer counts the answers taken, one per case.
    EXPECT_EQ(d.next_answer, std::size(cases));
    // Answers written headless when nothing is shown: the replayed ones print the line too.
    EXPECT_EQ(lines.size(), std::size(cases));
}

// The menu answer does not fit a message dialog, so show_question gives the headless 1.
// next_answer still moves past the menu answer.
TEST_F(DialogFunctions, AnswerOfAnotherKindIsNotTaken) {
    Answer({DialogKind::Menu, 2, ""});
    EXPECT_TRUE(IsReal(Eval("show_question('Sure?')"), 1));
    EXPECT_EQ(d.next_answer, 1u);
}

// Two answers are queued, so show_menu has none and is answered headless. It is recorded as Menu
// -1, while the script gets the default 9.
TEST_F(DialogFunctions, RecordedAnswersReplayTheSameResults) {
    test::ScratchDir dir;
    auto recorder = std::make_shared<ReplayRecorder>();
    std::string error;
    ASSERT_TRUE(recorder->Open(dir / "rec.txt", error));
    d.recorder = recorder;
    Answer({DialogKind::Input, 1, "a b\\c"});
    Answer({DialogKind::Message, 3, ""});
    Run("global.s = get_string('s', ''); global.q = show_question('q'); "
        "global.m = show_menu('x|y', 9)");
    // Both owners are released, so the recorder is destroyed before its file is read back.
    recorder.reset();
    d.recorder.reset();
    std::vector<ReplayEvent> events;
    std::vector<ReplayDialog> again;
    ASSERT_TRUE(LoadReplay(dir / "rec.txt", events, error, &again)) << error;
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[0].answer, (DialogAnswer{DialogKind::Input, 1, "a b\\c"}));
    EXPECT_EQ(again[1].answer, (DialogAnswer{DialogKind::Message, 3, ""}));
    EXPECT_EQ(again[2].answer, (DialogAnswer{DialogKind::Menu, -1, ""}));
}

// A directory chooser returns the chosen path and must leave the process's working directory as it
// was.
TEST_F(DialogFunctions, FileChoosersKeepTheWorkingDirectory) {
    test::ScratchDir dir;
    const auto before = std::filesystem::current_path();
    Answer({DialogKind::File, 0, dir.str()});
    EXPECT_TRUE(IsText(Eval("get_directory('')"), dir.str()));
    EXPECT_EQ(std::filesystem::current_path(), before);
}

// Alpha 0.5 becomes 128. The colours are BGR, so c_red is 255 and c_blue is 0xFF0000. Font style 1
// sets bold. A height of 0 in message_size means automatic.
TEST_F(DialogFunctions, CustomisationChangesTheSettings) {
    Run("message_alpha(0.5); message_position(-1, 20); message_size(400, 0); "
        "message_caption(1, 'Hi'); message_text_font('Courier', 12, c_red, 1); "
        "message_mouse_color(c_blue); message_input_color(c_green)");
    const MessageSettings& m = d.message;
    EXPECT_EQ(m.alpha, 128);
    EXPECT_EQ(m.y, 20);
    EXPECT_EQ(m.w, 400);
    EXPECT_TRUE(m.caption_shown);
    EXPECT_EQ(m.caption, "Hi");
    EXPECT_EQ(m.text_font.name, "Courier");
    EXPECT_EQ(m.text_font.color, 255);
    EXPECT_EQ(m.text_font.style, kFontBold);
    EXPECT_EQ(m.mouse_color, 0xFF0000);
    // Index 99 is out of range for both calls, and each one reports its own error.
    Run("message_background(99); message_button(99)");
    EXPECT_EQ(errors, (std::vector<std::string>{"Trying to set a non-existing message background",
                                                "Trying to set a non-existing message button"}));
}

// Each missing file reports an error, and the splash settings keep their defaults (not fullscreen,
// in the main window).
TEST_F(DialogFunctions, SplashFilesThatAreMissing) {
    Run("splash_show_image('no-such.png', 0); show_text('no-such.rtf', 0, 0, 0); "
        "show_video('no-such.avi', 0, 0)");
    EXPECT_EQ(errors, (std::vector<std::string>{"Image file not found.", "Text file not found.",
                                                "Video file not found (or name too long)."}));
    EXPECT_FALSE(d.splash.fullscreen);
    EXPECT_TRUE(d.splash.main);
    // splash_set_fullscreen rounds its argument, so 0.4 leaves fullscreen off.
    Run("splash_set_fullscreen(0.4); splash_set_scale(2); splash_set_size(320, 200)");
    EXPECT_FALSE(d.splash.fullscreen);  // 0.4 rounds to 0
    EXPECT_EQ(d.splash.scale, 2);
    EXPECT_EQ(d.splash.w, 320);
}

}  // namespace
}  // namespace tb
