// The action library through action lists: each row is a game whose first instance runs an
// action list in its Create event, then reports what it sees with show_debug_message.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "collision_fixtures.h"
#include "harness.h"
#include "image/bmp.h"
#include "recording_platform.h"
#include "resources/game.h"
#include "resources/object.h"
#include "resources/room.h"
#include "resources/script.h"
#include "runner/runner.h"
#include "script/registry.h"

namespace tb::test {
namespace {

// --- action lists

// A library action calling `function` with expression arguments.
CAction Act(const std::string& function, std::vector<std::string> args = {}) {
    CAction a;
    // ExecType 1 makes the action call FunctionName; Code switches a built action to ExecType 2 to
    // run its text as script instead.
    a.ExecType = 1;
    a.FunctionName = function;
    // Both options are switched on for every library action, so Rel can set Relative and To can
    // set AppliesTo on top of what Act builds.
    a.UseRelative = true;
    a.UseApplyTo = true;
    a.ArgumentCount = int32_t(args.size());
    // Kind 0 for every argument means each text is read as an expression, so string arguments must
    // carry their own quotes, as in "'abc'", while names such as obj_b or spr0 are read as script
    // constants.
    a.ArgumentKinds.assign(args.size(), 0);
    a.ArgumentTexts = std::move(args);
    return a;
}
// The same with the editor's argument kinds: 1 and 15 constant text, 2 text or (quoted) an
// expression, every other kind an expression.
CAction Kinds(const std::string& function, std::vector<std::string> args,
              std::vector<int32_t> kinds) {
    // The kinds replace the all-expression kinds Act gave. In the ArgumentKinds row, "'ab' + 'c'"
    // with kind 2 and abc with kind 1 compare equal, because a quoted kind-2 text is evaluated
    // while kind 1 is taken as it stands.
    CAction a = Act(function, std::move(args));
    a.ArgumentKinds = std::move(kinds);
    return a;
}
// Marks an action that is already built, such as one from Kinds, as a question. The next action,
// or the next begin/end block, then runs only when the answer holds.
CAction Question(CAction a) {
    a.IsQuestion = true;
    return a;
}
// Relative makes the action add to the current value instead of setting it. For example, hspeed 3
// followed by a relative 2 gives 5.
CAction Rel(const std::string& function, std::vector<std::string> args = {}) {
    CAction a = Act(function, std::move(args));
    a.Relative = true;
    return a;
}
// negate sets Not, which flips the answer, so Not("action_if_score", {"0", "0"}) skips what Ask
// with the same arguments would run.
CAction Ask(const std::string& function, std::vector<std::string> args = {}, bool negate = false) {
    CAction a = Act(function, std::move(args));
    a.IsQuestion = true;
    a.Not = negate;
    return a;
}
CAction Not(const std::string& function, std::vector<std::string> args = {}) {
    return Ask(function, std::move(args), true);
}
// The rows use 1, the index of obj_b, to act on obj_b's instances, and -2 inside a collision event
// to act on the other instance of the collision.
CAction To(int32_t applies_to, CAction a) {
    a.AppliesTo = applies_to;
    return a;
}
// Builds a structural action that calls no function. Only the kind code and its arguments are set,
// with every argument again kind 0.
CAction Kind(int32_t kind, std::vector<std::string> args = {}) {
    CAction a;
    a.Kind = kind;
    a.ArgumentCount = int32_t(args.size());
    a.ArgumentKinds.assign(args.size(), 0);
    a.ArgumentTexts = std::move(args);
    return a;
}
// Block start, block end and else markers, copied into any list that uses them. A begin/end pair
// after a question makes the whole block depend on it.
const CAction kBegin = Kind(1);
const CAction kEnd = Kind(2);
const CAction kElse = Kind(3);
// Repeats the action that follows n times. In the block row, a relative score step of 1 after
// Repeat("3") takes the score from 15 to 18.
CAction Repeat(const std::string& n) {
    return Kind(5, {n});
}
// Kind 7 with ExecType 2 carries its single argument as script code. Say and the room rows use it
// to run plain statements inside an action list.
CAction Code(const std::string& code) {
    CAction a = Kind(7, {code});
    a.ExecType = 2;
    return a;
}
// Reports the value of a script expression as text.
CAction Say(const std::string& expr) {
    // string() lets numbers and strings alike reach show_debug_message as text. Non-integral reals
    // come out with two decimals, which is why the gravity row expects "1.50".
    return Code("show_debug_message(string(" + expr + "));");
}

using Actions = std::vector<CAction>;
using Trace = std::vector<std::string>;

// --- the game of every row

// Object 0 "obj_a" (instance at 100, 100) runs the row's list in its Create event; object 1
// "obj_b" (solid, an instance at 200, 100 when `with_b`) reports its Create event. Both use
// the 8 x 8 sprite 0. Script 0 "scr_sum" sets and
// returns global.sum = argument0 + argument4.
struct Row {
    // Printed with every failed expectation so the failing row can be found.
    std::string name;
    // The list obj_a runs in its Create event, at the start of the first step.
    Actions create;
    // Every debug message expected, in order. The whole vector is compared, so any missing or
    // extra message fails the row.
    Trace trace;
    // The number of reports must match exactly, so an unexpected extra error fails the row even if
    // every listed text is found.
    std::vector<std::string> errors = {};  // texts the error reports contain, in order
    // Places obj_b at 200,100 before obj_a. The contact, bounce, collision, kill and
    // place-question rows need it.
    bool with_b = false;
    // Each key is an event type and number, such as {ev_alarm, 2} or {ev_collision, 1}, where 1 is
    // obj_b's index.
    std::vector<std::pair<std::pair<int, int>, Actions>> events = {};  // more events of obj_a
    // Rows whose effect shows up only later, such as alarms, collisions, loading or ending the
    // game, set 2 or more.
    int64_t steps = 1;
};

// Filled by the callbacks RunGame installs on the recording platform, then compared with a Row by
// Check.
struct Outcome {
    // Messages from show_debug_message, in the order they were emitted.
    Trace trace;
    // Fail reports and script error reports land here interleaved, in the order they arose.
    std::vector<std::string> errors;
    std::string out;  // standard output (headless dialogs)
};

// Builds the shared game for one row; the same layout is reused by the room tests, which add to
// it.
Game RowGame(const Row& row) {
    Game g = MinimalGame();
    // Ids count up from 100000, so the placed instances get 100001 onward, with obj_b first when
    // it is present.
    g.last_instance_id = 100000;
    // Sprite 0 is 8 by 8. This is why move_contact from 100 toward obj_b at 200 stops at 192, one
    // sprite width short.
    AddBlockSprite(g, 8, 8, false);
    auto script = std::make_unique<CScript>();
    // Only argument0 and argument4 are summed, so the five-argument call with 1, 2, 3, 4, 10
    // leaves global.sum at 1 + 10 = 11.
    script->SetScriptText("global.sum = argument0 + argument4; return global.sum;");
    g.scripts.Add(std::move(script), "scr_sum");
    auto bad = std::make_unique<CScript>();
    // Adding a string to a number raises "Wrong type of arguments to +.", which the script-error
    // row expects while its list goes on.
    bad->SetScriptText("return argument0 + 'a';");
    g.scripts.Add(std::move(bad), "scr_bad");
    auto a = std::make_unique<CObject>();
    a->SpriteIndex = 0;
    // obj_a is object 0 and scr_sum is script 0, so the numeric arguments in the rows (obj_a, 0,
    // 55 for a missing script) follow this insertion order.
    a->GetOrCreateEvent(ev_create, 0)->actions = row.create;
    // A later entry with the same type and number replaces the list GetOrCreateEvent returned,
    // including the Create list if a row named it.
    for (const auto& [event, list] : row.events)
        a->GetOrCreateEvent(event.first, event.second)->actions = list;
    g.objects.Add(std::move(a), "obj_a");
    auto b = std::make_unique<CObject>();
    b->SpriteIndex = 0;
    // Being solid is what move_contact, bounce and action_if_collision react to in the contact and
    // place-question rows.
    b->Solid = true;
    // Reports position and motion on creation, as "b 200 100 0 0". The create-with-motion row uses
    // this to show that speed 4 and direction 90 are set before the event runs.
    b->GetOrCreateEvent(ev_create, 0)->actions = {
        Say("'b ' + string(x) + ' ' + string(y) + ' ' + string(speed) + ' ' + string(direction)")};
    g.objects.Add(std::move(b), "obj_b");
    // Room 0 comes from MinimalGame; the placed instances go straight into its instance list.
    CRoom& room = *g.rooms.Get(0);
    // x, xstart and xprevious start equal, so action_move_start brings obj_a back to 100,100 after
    // earlier moves.
    auto place = [&](int object, double x, double y) {
        auto inst = std::make_unique<CInstance>();
        inst->id = ++g.last_instance_id;
        inst->object_index = object;
        inst->x = inst->xstart = inst->xprevious = x;
        inst->y = inst->ystart = inst->yprevious = y;
        room.instances.push_back(std::move(inst));
    };
    // obj_b is pushed before obj_a. As the expected traces show, its Create report comes first and
    // it already exists when obj_a's list looks for it.
    if (row.with_b) place(1, 200, 100);
    place(0, 100, 100);
    return g;
}

// `beside` writes files next to the game file before the run.
Outcome RunGame(const Game& g, int64_t steps, bool secure = false,
                const std::function<void(const ScratchDir&)>& beside = {}) {
    // Each run gets its own scratch directory for the game file and any files placed beside it.
    ScratchDir dir;
    WriteBytes(dir.path / "g.bin", pack::WriteGameFile(g));
    // Runs after the game file is written but before the runner starts, so files such as
    // cdaudio/track01.wav are there when the game looks for them.
    if (beside) beside(dir);
    Outcome out;
    RunnerOptions options;
    options.headless = true;
    options.steps = steps;
    // A fixed seed makes rows that use randomness, such as action_move_random, give the same
    // outcome on every run.
    options.seed = 7;
    // Secure mode is what makes action_webpage fail in SecureModeRefusesWebpages.
    options.secure = secure;
    options.game_path = (dir.path / "g.bin").string();
    test::RecordingPlatform host;
    // Platform failures and script errors share one vector, so Check sees them in the order they
    // happened.
    host.fail = [&](std::string_view t) { out.errors.emplace_back(t); };
    host.script.debug_message = [&](std::string_view t) { out.trace.emplace_back(t); };
    // Returning kIgnore lets execution continue after a script error. That is how the list after a
    // failing scr_bad still reaches Say("'after'").
    host.script.show_error = [&](std::string_view t, bool) {
        out.errors.emplace_back(t);
        return ErrorChoice::kIgnore;
    };
    ::testing::internal::CaptureStdout();
    {
        // The runner lives in its own scope and is destroyed before stdout is read back, so output
        // written during shutdown is captured too.
        Runner runner(options, &host);
        runner.StartRunner();
        runner.Shutdown();
    }
    // Headless dialogs print here; DialogsHeadless searches this text for its "[message]" lines.
    out.out = ::testing::internal::GetCapturedStdout();
    return out;
}

void Check(const Row& row, const Outcome& out) {
    EXPECT_EQ(out.trace, row.trace) << row.name;
    // ASSERT rather than EXPECT stops the row when the counts differ, before the loop below
    // indexes past the end of either vector.
    ASSERT_EQ(out.errors.size(), row.errors.size()) << row.name;
    // Each expected text only has to appear inside the report at the same position, so surrounding
    // wording in a report does not matter.
    for (size_t i = 0; i < row.errors.size(); ++i)
        EXPECT_NE(out.errors[i].find(row.errors[i]), std::string::npos)
            << row.name << ": " << out.errors[i];
}

void RunRows(const std::vector<Row>& rows) {
    // Each row gets a freshly built game and a separate runner, so score, lives, globals and
    // instances never carry over from one row to the next.
    for (const Row& row : rows) Check(row, RunGame(RowGame(row), row.steps));
}

// Drawing needs the graphics of the real program: it runs headless, its debug messages are
// the lines of its standard output and its script errors go to standard error.
void RunDrawingRows(const std::vector<Row>& rows) {
    // These rows run the program as a child process, because pixels read back with draw_getpixel
    // need real graphics.
    for (const Row& row : rows) {
        ScratchDir dir;
        WriteBytes(dir.path / "g.bin", pack::WriteGameFile(RowGame(row)));
        const ProcessResult r = RunTamberlo(
            {"--headless", "--steps", std::to_string(row.steps), (dir.path / "g.bin").string()});
        // A non-zero exit fails the row, and standard error is printed with it.
        EXPECT_EQ(r.exit_code, 0) << row.name << r.err;
        Trace trace;
        std::istringstream lines(r.out);
        // Every stdout line becomes one trace entry, so a message containing a newline would count
        // as two.
        for (std::string line; std::getline(lines, line);) trace.push_back(line);
        // The room is drawn for every step and once when it is entered: the first drawing
        // is compared.
        if (trace.size() > row.trace.size()) trace.resize(row.trace.size());
        EXPECT_EQ(trace, row.trace) << row.name;
        // Expected errors are searched in order in standard error, each search starting where the
        // previous text was found.
        size_t from = 0;
        for (const std::string& error : row.errors) {
            from = r.err.find(error, from);
            EXPECT_NE(from, std::string::npos) << row.name << ": " << error << " in " << r.err;
        }
        // With no expected errors, standard error must be entirely empty, not merely free of the
        // listed texts.
        if (row.errors.empty()) {
            EXPECT_EQ(r.err, "") << row.name;
        }
    }
}

// Reports a position as "x,y", for example "105,95" after a relative move of 5,-5 from 100,100.
const std::string kXY = "string(x) + ',' + string(y)";
const std::string kSpeeds = "string(hspeed) + ',' + string(vspeed)";

// Worked traces: hspeed 3 plus a relative 2 is 5, and vspeed -1 plus a relative -1 is -2, so
// "5,-2". A relative set_motion of direction 90 and speed 2 adds vspeed -2, since y grows
// downward. Gravity direction 270 turned by -90 gives 180, and strength 1 plus 0.5 gives "1.50".
TEST(Actions, MotionAbsoluteAndRelative) {
    // Snapping 13,27 to a 10 grid gives 10,30. A relative move_point of 0,-10 aims straight up,
    // giving direction 90. Path speed 2 plus 1 is 3, while path positions 0.5 plus 0.75 are
    // reported as 1, the held end of the path.
    RunRows({
        {"hspeed and vspeed",
         {Act("action_set_hspeed", {"3"}), Rel("action_set_hspeed", {"2"}),
          Act("action_set_vspeed", {"-1"}), Rel("action_set_vspeed", {"-1"}), Say(kSpeeds)},
         {"5,-2"}},
        {"set_motion: absolute sets, relative adds a vector",
         {Act("action_set_motion", {"0", "2"}), Rel("action_set_motion", {"90", "2"}),
          Say(kSpeeds)},
         {"2,-2"}},
        {"gravity and friction",
         {Act("action_set_gravity", {"270", "1"}), Rel("action_set_gravity", {"-90", "0.5"}),
          Rel("action_set_friction", {"0.25"}), Rel("action_set_friction", {"0.25"}),
          Say("string(gravity_direction) + ' ' + string(gravity) + ' ' + string(friction)")},
         {"180 1.50 0.50"}},
        {"move_to relative, move_start",
         {Rel("action_move_to", {"5", "-5"}), Say(kXY), Act("action_move_to", {"7", "8"}), Say(kXY),
          Act("action_move_start"), Say(kXY)},
         {"105,95", "7,8", "100,100"}},
        {"move_point relative target",
         {Rel("action_move_point", {"0", "-10", "3"}),
          Say("string(direction) + ' ' + string(speed)")},
         {"90 3"}},
        {"snap, reverse",
         {Act("action_move_to", {"13", "27"}), Act("action_snap", {"10", "10"}), Say(kXY),
          Act("action_set_hspeed", {"2"}), Act("action_set_vspeed", {"3"}),
          Act("action_reverse_xdir"), Act("action_reverse_ydir"), Say(kSpeeds)},
         {"10,30", "-2,-3"}},
        {"move with the middle key stops",
         {Act("action_set_hspeed", {"5"}), Act("action_move", {"'000010000'", "3"}),
          Say("string(direction) + ' ' + string(speed)")},
         {"0 0"}},
        {"move picks a marked key; relative speed adds",
         {Act("action_move", {"'101000000'", "4"}),
          Say("string(direction = 225 || direction = 315) + ' ' + string(speed)"),
          Rel("action_move", {"'101000000'", "1"}), Say("string(speed)")},
         {"1 4", "5"}},
        {"move without a marked key does nothing; a wrong string is an error",
         {Act("action_move", {"'000000000'", "4"}), Act("action_move", {"'0001'", "4"}),
          Say("speed")},
         {"0"},
         {"Wrong argument to action_move()."}},
        {"wrap follows the motion and uses the sprite as margin",
         {Act("action_move_to", {"-5", "-5"}), Act("action_wrap", {"2"}), Say(kXY),
          Act("action_set_hspeed", {"-1"}), Act("action_wrap", {"1"}), Say(kXY),
          Act("action_wrap", {"0"}), Say(kXY)},
         {"-5,-5", "-5,-5", "643,-5"}},
        {"random place on the grid; a path started and ended",
         {Act("action_move_random", {"8", "8"}), Say("x mod 8 == 0 && y mod 8 == 0"),
          Code("global.p = path_add(); path_add_point(global.p, 0, 0, 100); "
               "path_add_point(global.p, 100, 0, 100);"),
          Act("action_path", {"global.p", "2", "0", "1"}),
          Say("string(path_index == global.p) + ' ' + string(path_speed)"), Act("action_path_end"),
          Say("path_index")},
         {"1", "1 2", "-1"}},
        {"path actions",
         {Act("action_path_speed", {"2"}), Rel("action_path_speed", {"1"}),
          Rel("action_path_position", {"0.5"}), Rel("action_path_position", {"0.75"}),
          Act("action_path_old", {"0", "0", "0"}),
          Say("string(path_speed) + ' ' + string(path_position)")},
         {"3 1"}},
    });
}

// Contact stops at 192,100 against obj_b. For bounce, obj_a at 190 with hspeed 4 would overlap
// obj_b, so hspeed flips to -4. A relative linear step toward 110,100 at speed 4 moves only 4, to
// 104,100.
TEST(Actions, ContactBounceAndSteps) {
    RunRows({
        {"move_contact against solid stops at obj_b",
         {Act("action_move_contact", {"0", "200", "0"}), Say(kXY)},
         {"b 200 100 0 0", "192,100"},
         {},
         true},
        {"bounce reverses against solid",
         {Act("action_move_to", {"190", "100"}), Act("action_set_hspeed", {"4"}),
          Act("action_bounce", {"0", "0"}), Say(kSpeeds)},
         {"b 200 100 0 0", "-4,0"},
         {},
         true},
        {"linear step toward a point, relative",
         {Rel("action_linear_step", {"10", "0", "4", "0"}), Say(kXY)},
         {"104,100"}},
        {"potential step toward a point, relative: one step long",
         {Rel("action_potential_step", {"0", "-50", "5", "0"}),
          Say("abs(point_distance(100, 100, x, y) - 5) < 0.001 && y < 100")},
         {"1"}},
    });
}

// Creating relative 10,-10 from 100,100 puts obj_b at 110,90, and its Create report comes before
// the count. Random creation skips -1 and the missing 77. Killing at a relative 102,2 means
// 202,102, which lies inside obj_b. Sprite transform mode 3 negates both scales ("-2 -3"), while
// mode 2 negates only y ("2 -3").
TEST(Actions, Instances) {
    RunRows({
        {"create relative, then its Create event",
         {Rel("action_create_object", {"obj_b", "10", "-10"}), Say("instance_number(obj_b)")},
         {"b 110 90 0 0", "1"}},
        {"create with motion: speed and direction before the Create event",
         {Act("action_create_object_motion", {"obj_b", "5", "6", "4", "90"})},
         {"b 5 6 4 90"}},
        {"create random among the existing objects only",
         {Act("action_create_object_random", {"-1", "77", "-1", "obj_b", "1", "2"}),
          Act("action_create_object_random", {"-1", "-1", "-1", "-1", "1", "2"})},
         {"b 1 2 0 0"}},
        {"creating a missing object reports it",
         {Act("action_create_object", {"99", "0", "0"}),
          Act("action_create_object_motion", {"-3", "0", "0", "1", "1"}), Say("instance_count")},
         {"1"},
         {"Creating instance for non-existing object: 99",
          "Creating instance for non-existing object: -3"}},
        {"change object with events",
         {Act("action_change_object", {"obj_b", "1"}), Say("object_index")},
         {"b 100 100 0 0", "0"}},
        {"change object without events (0.6 rounds to 1, 0.4 to 0)",
         {Act("action_change_object", {"obj_b", "0.4"}), Say("instance_number(obj_b)")},
         {"1"}},
        {"kill self and at a position",
         {Rel("action_kill_position", {"102", "2"}), Say("instance_number(obj_b)"),
          Act("action_kill_object"), Say("instance_number(obj_a)")},
         {"b 200 100 0 0", "0", "0"},
         {},
         true},
        {"sprites: set with scale, subimage and speed, transform and mirror, colour",
         {Act("action_set_sprite", {"spr0", "2"}), Say("image_xscale + image_yscale"),
          Act("action_set_sprite", {"spr0", "0"}), Say("image_xscale"),
          Act("action_sprite_set", {"spr0", "-1", "0.5"}), Say("image_speed"),
          Act("action_sprite_transform", {"2", "3", "45", "3"}),
          Say("string(image_xscale) + ' ' + string(image_yscale) + ' ' + string(image_angle)"),
          Act("action_sprite_transform", {"2", "3", "0", "2"}),
          Say("string(image_xscale) + ' ' + string(image_yscale)"),
          Act("action_sprite_color", {"c_red", "0.5"}),
          Say("string(image_blend) + ' ' + string(image_alpha)"),
          Act("action_set_sprite", {"42", "1"})},
         {"4", "2", "0.50", "-2 -3 45", "2 -3", "255 0.50"},
         {"Setting instance to non-existing sprite: 42"}},
    });
}

// In the comparison row the score is 5: code 1 asks smaller (5 < 6), code 2 asks larger (5 > 4),
// and code 9 falls back to equal. The expected "lives" and "health" answers show that lives start
// at -1 and health above 50.
TEST(Actions, QuestionsBlocksAndTargets) {
    const std::string yes = "'yes'", no = "'no'";
    // For place questions, a relative offset of 96,0 probes 196,100, which overlaps obj_b at 200.
    // The alignment question holds for 50,20 because both divide 100, and fails for 30. With a
    // single room, both room questions answer no.
    RunRows({
        {"not and else",
         {Ask("action_if_score", {"0", "0"}), Say(yes), kElse, Say(no),
          Not("action_if_score", {"0", "0"}), Say(yes), kElse, Say(no)},
         {"yes", "no"}},
        {"a question governs a block; repeat around an action",
         {Ask("action_if_number", {"obj_b", "1", "0"}), kBegin, Act("action_set_score", {"10"}),
          Rel("action_set_score", {"5"}), kEnd, Repeat("3"), Rel("action_set_score", {"1"}),
          Say("score")},
         {"b 200 100 0 0", "18"},
         {},
         true},
        {"comparisons: smaller, larger, anything else equal",
         {Act("action_set_score", {"5"}), Ask("action_if_score", {"6", "1"}), Say("'lt'"),
          Ask("action_if_score", {"4", "2"}), Say("'gt'"), Ask("action_if_score", {"5", "9"}),
          Say("'eq'"), Ask("action_if_life", {"-1", "0"}), Say("'lives'"),
          Ask("action_if_health", {"50", "2"}), Say("'health'")},
         {"lt", "gt", "eq", "lives", "health"}},
        {"if_variable: strings by codes, reals, and no mixing",
         {Ask("action_if_variable", {"'abc'", "'abd'", "1"}), Say(yes),
          Ask("action_if_variable", {"5", "'5'", "0"}), Say(yes), kElse, Say(no),
          Not("action_if_variable", {"2", "2", "0"}), Say(yes), kElse, Say(no)},
         {"yes", "no", "no"},
         {"Cannot compare arguments."}},
        {"dice with one side, if, mouse without buttons, sound of a missing sound",
         {Ask("action_if_dice", {"1"}), Say(yes), Ask("action_if", {"2 > 1"}), Say(yes),
          Ask("action_if_mouse", {"0"}), Say(yes), Ask("action_if_mouse", {"1"}), Say(no),
          Ask("action_if_sound", {"3"}), Say(no)},
         {"yes", "yes", "yes"}},
        {"place questions, relative",
         {Rel("action_if_empty", {"0", "0", "0"}), Say("'free here'"),
          Rel("action_if_collision", {"96", "0", "0"}), Say("'solid at b'"),
          Rel("action_if_object", {"obj_b", "96", "0"}), Say("'meets b'"),
          Ask("action_if_object", {"obj_b", "100", "100"}), Say(no),
          Ask("action_if_aligned", {"50", "20"}), Say("'aligned'"),
          Ask("action_if_aligned", {"30", "20"}), Say(no)},
         {"b 200 100 0 0", "free here", "solid at b", "meets b", "aligned"},
         {},
         true},
        {"rooms of a one-room game",
         {Ask("action_if_previous_room"), Say(no), Ask("action_if_next_room"), Say(no)},
         {}},
        {"applies to other and to an object",
         {To(1, Act("action_set_hspeed", {"3"})), To(1, Rel("action_move_to", {"1", "0"})),
          Say("string(obj_b.hspeed) + ' ' + string(obj_b.x) + ' ' + string(hspeed)"),
          To(1, Ask("action_if_number", {"obj_a", "1", "0"})), Say(yes)},
         {"b 200 100 0 0", "3 201 0", "yes"},
         {},
         true},
        {"applies to other in a collision event",
         {Act("action_set_hspeed", {"100"})},
         {"b 200 100 0 0", "b hit"},
         {},
         true,
         {{{ev_collision, 1},
           {Act("action_set_hspeed", {"0"}), To(-2, Act("action_kill_object")),
            To(-2, Say("'b hit'"))}}},
         2},
    });
}

// Scripts outside any action see argument_relative false, whatever action ran before them.
TEST(Actions, RelativeIsOnlyForTheRunningAction) {
    // The creation code calls action_set_hspeed(5) as a plain script. The hspeed of 1 that the
    // Create list set relatively is replaced by 5 rather than raised to 6, and argument_relative
    // reads 0.
    Row row{"relative", {Rel("action_set_hspeed", {"1"})}, {"5 0"}};
    Game g = RowGame(row);
    g.rooms.Get(0)->CreationCode =
        "with (obj_a) action_set_hspeed(5); "
        "show_debug_message(string(obj_a.hspeed) + ' ' + string(argument_relative));";
    // The creation code is added after RowGame, so it runs in the same room as the row's instance
    // and reports alongside its Create list.
    Check(row, RunGame(g, 1));
}

// The expected "0 0.25 65280 1 4" shows spr0 read as sprite 0, c_lime as 65280, true as alpha 1,
// and the final set_alarm putting 4 into alarm[3].
TEST(Actions, ArgumentKinds) {
    RunRows({
        {"texts, quoted expressions, resources, colours, booleans and menus",
         {Question(Kinds("action_if_variable", {"'ab' + 'c'", "abc", "0"}, {2, 1, 0})),
          Say("'kind 2 quoted = kind 1'"),
          Question(Kinds("action_if_variable", {"a'b", "a'b", "0"}, {2, 15, 0})),
          Say("'text kinds'"), Kinds("action_sprite_set", {"spr0", "1 - 1", "0.25"}, {5, 0, 0}),
          Kinds("action_sprite_color", {"c_lime", "true"}, {13, 3}),
          Kinds("action_set_alarm", {"4", "3"}, {0, 4}),
          Say("string(sprite_index) + ' ' + string(image_speed) + ' ' + string(image_blend) + "
              "' ' + string(image_alpha) + ' ' + string(alarm[3])")},
         {"kind 2 quoted = kind 1", "text kinds", "0 0.25 65280 1 4"}},
    });
}

// Lives 1 falling to 0 fires No More Lives, but setting 0 again does not. Adding 3 gives 3, and
// adding -5 gives -2, which fires it again. Health 100 minus 60 then minus 40 reaches 0 and fires
// once. A relative alarm on stopped alarm 0 just sets 10, while alarm 1 at 5 becomes 15. Captions
// show only the settings passed as 1, hence "101".
TEST(Actions, GameValuesAndEvents) {
    RunRows({
        {"lives: No More Lives once, from above 0 to 0 or less",
         {Act("action_set_life", {"1"}), Act("action_set_life", {"0"}),
          Act("action_set_life", {"0"}), Rel("action_set_life", {"3"}),
          Rel("action_set_life", {"-5"}), Say("lives")},
         {"no more lives", "no more lives", "-2"},
         {},
         false,
         {{{ev_other, ev_no_more_lives}, {Say("'no more lives'")}}}},
        {"health: No More Health, relative",
         {Rel("action_set_health", {"-60"}), Rel("action_set_health", {"-40"}), Say("health")},
         {"no more health", "0"},
         {},
         false,
         {{{ev_other, ev_no_more_health}, {Say("'no more health'")}}}},
        {"alarms: relative adds only to a running alarm; the alarm event runs",
         {Rel("action_set_alarm", {"10", "0"}), Say("alarm[0]"), Code("alarm[1] = 5;"),
          Rel("action_set_alarm", {"10", "1"}), Say("alarm[1]"),
          Act("action_set_alarm", {"1", "2"})},
         {"10", "15", "alarm 2"},
         {},
         false,
         {{{ev_alarm, 2}, {Say("'alarm 2'")}}},
         2},
        {"time lines",
         {Act("action_set_timeline", {"3", "4.5"}), Rel("action_set_timeline_position", {"2.6"}),
          Say("string(timeline_index) + ' ' + string(timeline_position)")},
         {"3 7"}},
        {"script with five arguments, inherited does nothing without a parent",
         {Act("action_execute_script", {"scr_sum", "1", "2", "3", "4", "10"}), Say("global.sum"),
          Act("action_inherited"), Act("action_execute_script", {"55", "0", "0", "0", "0", "0"}),
          Say("'ran'")},
         {"11", "ran"}},
        {"a script error inside the script is reported and the list goes on",
         {Act("action_execute_script", {"scr_bad", "0", "0", "0", "0", "0"}), Say("'after'")},
         {"after"},
         {"Wrong type of arguments to +."}},
        {"caption settings: shown only for the value 1",
         {Act("action_set_caption", {"1", "'S:'", "2", "'L:'", "1", "'H:'"}),
          Say("string(show_score) + string(show_lives) + string(show_health) + caption_score + "
              "caption_lives + caption_health")},
         {"101S:L:H:"}},
        {"end game at the end of the step",
         {Act("action_end_game"), Say("'still here'")},
         {"game end"},
         {},
         false,
         {{{ev_other, ev_game_end}, {Say("'game end'")}}},
         5},
        {"cursor sprite, sleeping",
         {Act("action_set_cursor", {"spr0", "0"}), Say("cursor_sprite"),
          Act("action_sleep", {"20", "0"}), Say("'slept'")},
         {"0", "slept"}},
        {"no-ops",
         {Act("action_highscore"), Act("action_draw_font", {"0"}),
          Act("action_draw_font_old", {"0", "0", "0", "0", "0", "0"}),
          Act("action_fill_color", {"0"}), Act("action_line_color", {"0"}), Say("'ok'")},
         {"ok"}},
    });
}

// The draw list reads back what it drew. The filled red rectangle covers 5,5. The blue outline
// colours its edge at 20,5 but not its inside at 21,5, hence "11". The missing sprite 9 and
// background 0 give the two expected errors, and the snapshot file must exist afterwards.
TEST(Actions, Drawing) {
    // Drawn in the draw event; what lands on the back buffer is read back.
    const Actions draw = {
        Act("action_color", {"c_red"}),
        Act("action_draw_rectangle", {"0", "0", "9", "9", "1"}),
        Say("draw_getpixel(5, 5) == c_red"),
        Act("action_color", {"c_blue"}),
        Act("action_draw_rectangle", {"20", "0", "29", "9", "0"}),
        Say("string(draw_getpixel(21, 5) != c_blue) + string(draw_getpixel(20, 5) == c_blue)"),
        Act("action_draw_gradient_hor", {"0", "20", "9", "29", "c_black", "c_black"}),
        Act("action_draw_gradient_vert", {"10", "20", "19", "29", "c_lime", "c_lime"}),
        Say("string(draw_getpixel(5, 25) == c_black) + string(draw_getpixel(15, 25) == c_lime)"),
        Rel("action_draw_line", {"0", "0", "10", "10"}),
        Rel("action_draw_arrow", {"0", "0", "10", "10", "4"}),
        Act("action_draw_ellipse", {"40", "40", "60", "60", "1"}),
        Act("action_draw_ellipse_gradient", {"40", "40", "60", "60", "c_white", "c_white"}),
        Say("draw_getpixel(50, 50) == c_white"),
        Act("action_font", {"-1", "fa_center"}),
        Act("action_draw_text", {"'hi'", "0", "0"}),
        Act("action_draw_text_transformed", {"'hi'", "0", "0", "2", "2", "30"}),
        Act("action_draw_variable", {"2.5", "0", "0"}),
        Act("action_draw_score", {"0", "0", "'Score: '"}),
        Act("action_draw_life", {"0", "0", "'Lives: '"}),
        Act("action_set_life", {"3"}),
        Act("action_draw_life_images", {"0", "0", "spr0"}),
        Act("action_set_health", {"50"}),
        Act("action_draw_health", {"0", "100", "100", "110", "4", "0"}),
        Say("draw_getpixel(90, 105) == c_white"),
        Rel("action_draw_sprite", {"spr0", "0", "0", "-1"}),
        Act("action_draw_sprite", {"9", "0", "0", "0"}),
        Act("action_draw_background", {"0", "0", "0", "1"}),
        Act("action_snapshot", {"temp_directory + '/shot.bmp'"}),
        Act("action_fullscreen", {"0"}),
        Say("string(file_exists(temp_directory + '/shot.bmp')) + 'drawn'"),
    };
    // The Create list is empty; all reports come from the draw event, and only the first drawing's
    // six lines are compared.
    Row row{"draw", {}, {"1", "11", "11", "1", "1", "1drawn"}};
    row.errors = {"Trying to draw a non-existing sprite.",
                  "Trying to draw a non-existing background."};
    row.events = {{{ev_draw, 0}, draw}};
    // Two steps make sure at least one draw happens after the room has been entered.
    row.steps = 2;
    RunDrawingRows({row});
}

TEST(Actions, HealthBarColours) {
    // Full health: the bar is the code's last colour; half: the middle one; the back colour
    // shows where the bar does not reach.
    const auto bar = [](const std::string& health, const std::string& code) {
        // The bar spans 0 to 100, so at health 50 the sample at x 25 falls inside the bar and the
        // one at x 90 falls in the back colour.
        return Actions{Act("action_set_health", {health}),
                       Act("action_draw_health", {"0", "0", "100", "10", "11", code}),
                       Say("string(draw_getpixel(25, 5)) + ' ' + string(draw_getpixel(90, 5))")};
    };
    std::vector<Row> rows;
    // Each tuple is health, colour code and the expected pixel pair; every combination becomes its
    // own row and process.
    for (const auto& [health, code, expected] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"100", "0", "65280 65280"},        // green
             {"50", "0", "65535 255"},           // yellow; the red back at 90
             {"100", "1", "16777215 16777215"},  // white
             {"100", "4", "12632256 12632256"},  // code 4: silver
             {"100", "99", "0 0"},               // anything else: black
         }) {
        Row row{"health bar " + health + " " + code, {}, {}};
        row.events = {{{ev_draw, 0}, bar(health, code)}};
        row.trace = {expected};
        row.steps = 2;
        rows.push_back(row);
    }
    RunDrawingRows(rows);
}

// A burst before any emitter exists, and a stream after the emitter is destroyed, each report
// "must first be created". Bursting 20 particles counts 20, clearing leaves 0, and destroying the
// system makes part_system_exists give 0.
TEST(Actions, Particles) {
    RunRows({
        {"a burst from an emitter slot with a type slot",
         {Act("action_partemit_burst", {"0", "0", "5"}), Act("action_partsyst_create", {"-5"}),
          Act("action_parttype_create", {"3", "pt_shape_pixel", "-1", "1", "1", "0"}),
          Act("action_parttype_create_old", {"4", "pt_shape_disk", "1", "2", "c_red", "c_blue"}),
          Act("action_parttype_color", {"3", "1", "c_red", "c_blue", "1", "0"}),
          Act("action_parttype_life", {"3", "30", "30"}),
          Act("action_parttype_speed", {"3", "1", "2", "0", "360", "0"}),
          Act("action_parttype_gravity", {"3", "0.1", "270"}),
          Act("action_parttype_secondary", {"3", "4", "0", "4", "1"}),
          Act("action_partemit_create", {"2", "ps_shape_rectangle", "0", "10", "0", "10"}),
          Act("action_partemit_burst", {"2", "3", "20"}), Say("part_particles_count(0)"),
          Act("action_partemit_stream", {"2", "3", "1"}), Act("action_partsyst_clear"),
          Say("part_particles_count(0)"), Act("action_partemit_destroy", {"2"}),
          Act("action_partemit_stream", {"2", "3", "1"}), Act("action_partsyst_destroy"),
          Say("part_system_exists(0)")},
         {"20", "0", "0"},
         {"The particle emitter must first be created.",
          "The particle emitter must first be created."}},
        {"effects below and above",
         {Act("action_effect", {"ef_ring", "0", "0", "1", "c_white", "0"}),
          Act("action_effect", {"ef_ring", "0", "0", "1", "c_white", "1"}), Say("'ok'")},
         {"ok"}},
    });
}

// The first replace names the missing sprite 7 and the second a missing file. Loading restores the
// saved score of 42, so the list never reaches 'not reached', and the step event reports 42 in
// both steps.
TEST(Actions, ResourcesSoundAndFiles) {
    RunRows({
        {"replacing: a missing resource, then a missing file",
         {Act("action_replace_sprite", {"7", "'x.png'", "1"}),
          Act("action_replace_sprite", {"spr0", "'no such file.png'", "1"}),
          Act("action_replace_sound", {"0", "'x.wav'"}),
          Act("action_replace_background", {"0", "'x.png'"})},
         {},
         {"Trying to replace non-existing resource.", "File does not exist.",
          "Trying to replace non-existing resource.", "Trying to replace non-existing resource."}},
        {"sounds that do not exist",
         {Act("action_sound", {"0", "1"}), Act("action_end_sound", {"0", "0"})},
         {},
         {"Trying to play non-existing sound.", "Trying to stop non-existing sound."}},
        {"save, change, load: the saved score comes back",
         {Act("action_set_score", {"42"}), Act("action_save_game", {"temp_directory + '/a.sav'"}),
          Act("action_set_score", {"0"}), Act("action_load_game", {"temp_directory + '/a.sav'"}),
          Say("'not reached'")},
         {"42", "42"},
         {},
         false,
         {{{ev_step, 0}, {Say("score")}}},
         2},
        {"the CD actions without a drive",
         {Act("action_cd_play", {"1", "2"}), Act("action_cd_pause"), Act("action_cd_resume"),
          Act("action_cd_stop"), Not("action_cd_playing"), Say("'no cd'"), Not("action_cd_present"),
          Say("'no drive'")},
         {"no cd", "no drive"}},
    });
}

// One second of 16-bit mono silence as a WAV file.
std::vector<uint8_t> SilentWav() {
    // 8000 samples of 2 bytes make 16000 data bytes; the RIFF size counts them plus the 36 header
    // bytes that follow it.
    const uint32_t rate = 8000, bytes = rate * 2;
    std::vector<uint8_t> w;
    auto text = [&](const char* t) { w.insert(w.end(), t, t + 4); };
    auto u32 = [&](uint32_t v) {
        // WAV fields are little-endian, so the lowest byte is written first.
        for (int i = 0; i < 4; ++i) w.push_back(uint8_t(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        w.push_back(uint8_t(v));
        w.push_back(uint8_t(v >> 8));
    };
    text("RIFF");
    u32(36 + bytes);
    text("WAVE");
    text("fmt ");
    // The 16-byte PCM format chunk holds format 1, one channel, the rate, a byte rate of rate * 2,
    // a block of 2 bytes and 16 bits per sample.
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    text("data");
    u32(bytes);
    // All sample bytes are zero, which is silence for 16-bit PCM.
    w.resize(w.size() + bytes, 0);
    return w;
}

// The "cdaudio" folder beside the game file holding track01.wav is what makes action_cd_present
// answer yes. The track is then played, paused, resumed and stopped.
TEST(Actions, CdWithADisc) {
    Row row{"cd",
            {Ask("action_cd_present"), Say("'present'"), Act("action_cd_play", {"1", "1"}),
             Ask("action_cd_playing"), Say("'playing'"), Act("action_cd_pause"),
             Not("action_cd_playing"), Say("'paused'"), Act("action_cd_resume"),
             Ask("action_cd_playing"), Say("'again'"), Act("action_cd_stop"),
             Not("action_cd_playing"), Say("'stopped'")},
            {"present", "playing", "paused", "again", "stopped"}};
    Check(row, RunGame(RowGame(row), 1, false, [](const ScratchDir& dir) {
              std::filesystem::create_directory(dir.path / "cdaudio");
              WriteBytes(dir.path / "cdaudio" / "track01.wav", SilentWav());
          }));
}

TEST(Actions, ReplacingKeepsSettingsAndSoundsPlay) {
    ScratchDir files;
    // A 6 by 2 strip split into 3 images gives three 2 by 2 subimages, hence "3 2" in the report.
    CBitmap32 strip(6, 2, 0xFF0000FF);
    WriteBytes(files.path / "strip.bmp", EncodeBmp(strip));
    WriteBytes(files.path / "beep.wav", SilentWav());
    // The paths are wrapped in single quotes so that, as kind-0 arguments, they evaluate to
    // strings.
    const std::string bmp = "'" + files / "strip.bmp" + "'", wav = "'" + files / "beep.wav" + "'";
    // The offset 3,1 set before the replacement is still reported after it, and the sound kind
    // stays 1. Playing makes action_if_sound true, and ending the sound makes it false.
    Row row{"replace",
            {Code("sprite_set_offset(spr0, 3, 1); global.snd = sound_add(" + wav + ", 1, 0);"),
             Act("action_replace_sprite", {"spr0", bmp, "3"}),
             Say("string(sprite_get_number(spr0)) + ' ' + string(sprite_get_width(spr0)) + ' ' + "
                 "string(sprite_get_xoffset(spr0)) + ' ' + string(sprite_get_yoffset(spr0))"),
             Act("action_replace_sound", {"global.snd", wav}), Say("sound_get_kind(global.snd)"),
             Act("action_sound", {"global.snd", "1"}), Ask("action_if_sound", {"global.snd"}),
             Say("'playing'"), Act("action_end_sound", {"global.snd", "0"}),
             Not("action_if_sound", {"global.snd"}), Say("'stopped'")},
            {"3 2 3 1", "1", "playing", "stopped"}};
    Check(row, RunGame(RowGame(row), 1));
}

TEST(Actions, DialogsHeadless) {
    // Headless, the question answers yes. The highscore dialog stores the score of 250 at place 1,
    // and clearing resets that place to 0.
    Row row{"message, question, highscores",
            {Act("action_message", {"'Hello#there'"}), Ask("action_if_question", {"'Sure?'"}),
             Say("'yes'"), Act("action_highscore_clear"), Act("action_set_score", {"250"}),
             Act("action_highscore_show", {"-1", "1", "c_red", "c_black", "'Arial,14'"}),
             Say("highscore_value(1)"), Act("action_highscore_clear"), Say("highscore_value(1)")},
            {"yes", "250", "0"}};
    const Outcome out = RunGame(RowGame(row), 1);
    Check(row, out);
    // The # in the message text comes out as a newline, which appears escaped as \n in the printed
    // "[message]" line.
    EXPECT_NE(out.out.find("[message] Hello\\nthere"), std::string::npos) << out.out;
    EXPECT_NE(out.out.find("[message] Sure?"), std::string::npos) << out.out;
}

TEST(Actions, SecureModeRefusesWebpages) {
    Row row{"webpage", {Act("action_webpage", {"'http://127.0.0.1/'"})}, {}};
    row.errors = {"In secure mode you cannot open webpages."};
    // The third argument of RunGame turns secure mode on, so the webpage action only reports its
    // refusal.
    Check(row, RunGame(RowGame(row), 1, true));
}

// Each visit of a room counts; the Create event picks the next change by the count.
TEST(Actions, EveryRoomChange) {
    Row row{"rooms", {}, {}};
    Game g = RowGame(row);
    // Pairs a visit-count question with one room action, so each visit performs exactly one
    // change.
    const auto on = [](int visit, CAction change) {
        return std::vector<CAction>{
            Question(Act("action_if", {"global.visits == " + std::to_string(visit)})), change};
    };
    // The global is created on the first visit only, so the count survives room changes until the
    // game restarts.
    Actions create = {Code("if (!variable_global_exists('visits')) global.visits = 0; "
                           "global.visits += 1;"),
                      Say("string(room) + ' ' + string(global.visits)")};
    // The visits run as follows: 1 goes on to room 1, 2 goes back to room 0, 3 restarts room 0, 4
    // jumps to room 1, and 5 restarts the whole game.
    for (const Actions& a :
         {on(1, Act("action_next_room", {"0"})), on(2, Act("action_previous_room", {"0"})),
          on(3, Act("action_current_room", {"0"})), on(4, Act("action_another_room", {"1", "0"})),
          on(5, Act("action_restart_game"))})
        create.insert(create.end(), a.begin(), a.end());
    g.objects.Get(0)->GetOrCreateEvent(ev_create, 0)->actions = create;
    // A second room is added and put in the room order, with its own instance of obj_a so its
    // Create list runs there too.
    g.rooms.Add(std::make_unique<CRoom>(), "room1");
    g.room_order.push_back(1);
    auto inst = std::make_unique<CInstance>();
    inst->id = ++g.last_instance_id;
    inst->object_index = 0;
    g.rooms.Get(1)->instances.push_back(std::move(inst));
    // Eight steps leave room for five changes and the first visit after the restart.
    const Outcome out = RunGame(g, 8);
    // The restart clears the globals: the count starts again in the first room.
    ASSERT_GE(out.trace.size(), 6u) << ::testing::PrintToString(out.errors);
    EXPECT_EQ(Trace(out.trace.begin(), out.trace.begin() + 6),
              (Trace{"0 1", "1 2", "0 3", "0 4", "1 5", "0 1"}));
}

// Room 0 moves on with transition 3, and its Room End reports "3". Room 1 has a previous room and
// no next one. The final "0" is room 1's own Room End with no transition set.
TEST(Actions, RoomChangesWithTransitions) {
    Row row{"rooms", {}, {}};
    Game g = RowGame(row);
    CObject& a = *g.objects.Get(0);
    a.GetOrCreateEvent(ev_create, 0)->actions = {
        // Room 1 has no next room, so its Create list only reports and never changes room again.
        Say("'room ' + string(room)"), Ask("action_if_next_room"), Act("action_next_room", {"3"})};
    // The transition is read while the room is left; the next room has one before it.
    a.GetOrCreateEvent(ev_other, ev_room_end)->actions = {Say("transition_kind")};
    a.GetOrCreateEvent(ev_step, 0)->actions = {Ask("action_if_previous_room"),
                                               Say("'has previous'"), Not("action_if_next_room"),
                                               Say("'last'")};
    g.rooms.Add(std::make_unique<CRoom>(), "room1");
    g.room_order.push_back(1);
    auto inst = std::make_unique<CInstance>();
    inst->id = ++g.last_instance_id;
    inst->object_index = 0;
    g.rooms.Get(1)->instances.push_back(std::move(inst));
    // One step is enough, because room changes made in Create take effect before the step events
    // of the new room run.
    const Outcome out = RunGame(g, 1);
    EXPECT_EQ(out.trace, (Trace{"room 0", "3", "room 1", "has previous", "last", "0"}))
        << ::testing::PrintToString(out.errors);
}

}  // namespace
}  // namespace tb::test
