// The runner's own windows: messages and questions, the message window's customisation,
// highscores, game information, splash screens, pop-up menus and input dialogs.
#include "dialogs/dialogs.h"

#include <filesystem>

#include "functions/arguments.h"
#include "functions/dialog_requests.h"
#include "functions/register.h"
#include "functions/shared_handlers.h"
#include "graphics/graphics.h"
#include "graphics/text.h"
#include "resources/game.h"
#include "resources/game_info.h"
#include "runner/runner.h"
#include "script/errors.h"
#include "sound/sound_system.h"
#include "system/file_bytes.h"
#include "system/paths.h"
#include "system/real_text.h"
#include "world/world.h"

namespace tb {

namespace {

using Args = const RValue*;

// Handlers that want text read the text part: a number passed for text is the empty text.
std::string Text(const RValue& v) {
    return v.IsString() ? v.text.str() : std::string();
}

// Expands to the handler signature the registry takes; the two instance pointers and the argument
// count are unnamed, so a handler reads a[0] onward up to the count it is registered with below,
// and the maybe_unused marks cover handlers that ignore the runner, the result or the arguments.
#define DIALOG_FN(name)                                                \
    void name([[maybe_unused]] Runner& r, CInstance*, CInstance*, int, \
              [[maybe_unused]] RValue& result, [[maybe_unused]] Args a)

// --- messages and questions

DIALOG_FN(show_message) {
    // ConvertHashes runs here because ShowMessageBox shows its text as given; OK sits in the
    // middle caption slot and the result is left untouched.
    ShowMessageBox(r, ConvertHashes(Text(a[0])), "", "OK", "");
}

DIALOG_FN(show_message_ext) {
    // The pressed button number is returned as a real, 0 for Esc.
    result.SetReal(
        ShowMessageBox(r, ConvertHashes(Text(a[0])), Text(a[1]), Text(a[2]), Text(a[3])));
}

DIALOG_FN(show_question) {
    // Yes is the first caption and No the third, so only button 1 gives 1; No, Esc and any other
    // number give 0.
    result.SetReal(ShowMessageBox(r, ConvertHashes(Text(a[0])), "Yes", "", "No") == 1 ? 1 : 0);
}

DIALOG_FN(show_error) {
    ShowRuntimeError(r.engine, Text(a[0]), Flag(a[1]));
}

// A 24-bit copy: every pixel opaque.
CBitmap32 Opaque(const CBitmap32& b) {
    CBitmap32 out = b;
    // Setting the top byte makes each pixel opaque, as in 0x00123456 becoming 0xFF123456; the
    // callers keep the transparency as a separate flag.
    for (uint32_t& p : out.pixels) p |= 0xFF000000u;
    return out;
}

DIALOG_FN(message_background) {
    const CBackground* b = r.game.backgrounds.Get(Int(a[0]));
    // A null entry, an image that does not exist or one with zero width or height raises a runtime
    // error and leaves the current background in place.
    if (!b || !b->image.exists || b->image.width < 1 || b->image.height < 1) {
        ShowRuntimeError(r.engine, "Trying to set a non-existing message background", false);
        return;
    }
    MessagePictures& p = r.dialogs.message.pictures;
    p.background = Opaque(b->image);
    p.background_transparent = b->Transparent;
    // generation counts every change to the message pictures; message_button bumps the same
    // counter.
    ++p.generation;
}

DIALOG_FN(message_button) {
    const CSprite* s = r.game.sprites.Get(Int(a[0]));
    if (!s || s->frames.empty() || !s->frames[0].exists) {
        ShowRuntimeError(r.engine, "Trying to set a non-existing message button", false);
        return;
    }
    MessagePictures& p = r.dialogs.message.pictures;
    p.buttons[0] = Opaque(s->frames[0]);
    // Frames 1 and 2 fall back in a chain: a one-frame sprite gives frame 0 to all three buttons,
    // and a two-frame sprite repeats frame 1 for the third.
    p.buttons[1] =
        s->frames.size() > 1 && s->frames[1].exists ? Opaque(s->frames[1]) : p.buttons[0];
    p.buttons[2] =
        s->frames.size() > 2 && s->frames[2].exists ? Opaque(s->frames[2]) : p.buttons[1];
    p.buttons_masked = s->Transparent;
    ++p.generation;
}

// Shared by the three message font setters: argument 0 is the font name and arguments 1 to 3 go to
// ChangeFont as integers.
void SetFont(MessageFont& f, Args a) {
    ChangeFont(f, Text(a[0]), Int(a[1]), Int(a[2]), Int(a[3]));
}
DIALOG_FN(message_text_font) {
    SetFont(r.dialogs.message.text_font, a);
}
DIALOG_FN(message_button_font) {
    SetFont(r.dialogs.message.button_font, a);
}
DIALOG_FN(message_input_font) {
    SetFont(r.dialogs.message.input_font, a);
}
DIALOG_FN(message_mouse_color) {
    r.dialogs.message.mouse_color = Int(a[0]);
}
DIALOG_FN(message_input_color) {
    r.dialogs.message.input_color = Int(a[0]);
}
DIALOG_FN(message_alpha) {
    r.dialogs.message.alpha = MessageAlpha(Number(a[0]));
}
DIALOG_FN(message_position) {
    MessageSettings& m = r.dialogs.message;
    m.x = Int(a[0]);
    m.y = Int(a[1]);
}
DIALOG_FN(message_size) {
    MessageSettings& m = r.dialogs.message;
    m.w = Int(a[0]);
    m.h = Int(a[1]);
}
DIALOG_FN(message_caption) {
    MessageSettings& m = r.dialogs.message;
    // The caption text is stored whether or not the flag shows it.
    m.caption_shown = Flag(a[0]);
    m.caption = Text(a[1]);
}

// --- highscores

int32_t GameId(const Runner& r) {
    return r.game.game_id;
}

// Built fresh on every call from d.scores, this game's id and the current nobody name, so a
// highscore_set_strings change shows in the next table.
ScoreTable Table(Runner& r) {
    DialogState& d = r.dialogs;
    return ScoreTable(d.scores, GameId(r), d.highscore.nobody);
}

// Inserts the score with an empty name to learn its rank, shows the table with that rank as the
// new entry, then writes the answered name into that rank; a rank of 0 or less skips the rename.
void ShowHighscore(Runner& r, int32_t score) {
    DialogState& d = r.dialogs;
    ScoreTable table = Table(r);
    HighscoreRequest request;
    request.settings = &d.highscore;
    request.new_rank = table.Insert({"", score});
    request.entries = table.All();
    const CBackground* back = r.game.backgrounds.Get(d.highscore.background);
    // A missing background, or one without an image, leaves request.background at its default.
    if (back && back->image.exists) request.background = &back->image;
    DialogAnswer headless{DialogKind::Highscore, 0, ""};
    // The frontend's typed name becomes the answer text; headless the name stays empty, while a
    // replayed answer brings its recorded name.
    DialogAnswer answer = AskDialog(r, DialogKind::Highscore, d.highscore.caption, headless,
                                    [&](DialogFrontend& f) -> std::optional<DialogAnswer> {
                                        std::optional<std::string> name = f.Highscore(request);
                                        if (!name) return std::nullopt;
                                        return DialogAnswer{DialogKind::Highscore, 0, *name};
                                    });
    if (request.new_rank > 0) table.Set(request.new_rank, {answer.text, score});
}

DIALOG_FN(highscore_show) {
    ShowHighscore(r, Int(a[0]));
}

DIALOG_FN(highscore_show_ext) {
    // These values go into the shared highscore settings before the table is shown, so they stay
    // for later highscore_show calls; the font style is not touched.
    HighscoreSettings& h = r.dialogs.highscore;
    h.background = Int(a[1]);
    h.border = Flag(a[2]);
    h.new_color = Int(a[3]);
    h.other_color = Int(a[4]);
    h.font.name = Text(a[5]);
    h.font.size = Int(a[6]);
    ShowHighscore(r, Int(a[0]));
}

DIALOG_FN(highscore_set_background) {
    r.dialogs.highscore.background = Int(a[0]);
}
DIALOG_FN(highscore_set_border) {
    r.dialogs.highscore.border = Flag(a[0]);
}
DIALOG_FN(highscore_set_font) {
    HighscoreSettings& h = r.dialogs.highscore;
    h.font.name = Text(a[0]);
    h.font.size = Int(a[1]);
    int32_t style = Int(a[2]);
    // A style outside 0 to 3 is ignored and the previous style kept: 4 leaves it as it was.
    if (style >= 0 && style <= 3) h.font.style = style;
}
DIALOG_FN(highscore_set_strings) {
    HighscoreSettings& h = r.dialogs.highscore;
    h.caption = Text(a[0]);
    h.nobody = Text(a[1]);
    h.escape = Text(a[2]);
}
DIALOG_FN(highscore_set_colors) {
    HighscoreSettings& h = r.dialogs.highscore;
    h.window_color = Int(a[0]);
    h.new_color = Int(a[1]);
    h.other_color = Int(a[2]);
}
DIALOG_FN(highscore_clear) {
    Table(r).Clear();
}
DIALOG_FN(highscore_add) {
    Table(r).Insert({Text(a[0]), Int(a[1])});
}
DIALOG_FN(highscore_add_current) {
    const int32_t score = r.world.score;
    ScoreTable table = Table(r);
    // kHighscoreRanks is the last place: a score below its score returns without asking, while a
    // tie with it still asks for a name.
    if (score < table.Get(kHighscoreRanks).score) return;
    std::string name = ShowInputBox(
        r, "You reached a place in the highscore table.\rPlease provide your name.", "player");
    // The name is inserted whatever it is, since ShowInputBox returns the box text however the
    // window closed; headless it is "player".
    table.Insert({name, score});
}
DIALOG_FN(highscore_value) {
    const int32_t place = Int(a[0]);
    // Places run from 1 to kHighscoreRanks; outside that range the result is 0 without building a
    // table.
    result.SetReal(place >= 1 && place <= kHighscoreRanks ? Table(r).Get(place).score : 0);
}
DIALOG_FN(highscore_name) {
    const int32_t place = Int(a[0]);
    // Out of range, the current nobody text is returned.
    result.SetString(place >= 1 && place <= kHighscoreRanks ? RString(Table(r).Get(place).name)
                                                            : RString(r.dialogs.highscore.nobody));
}
DIALOG_FN(draw_highscore) {
    Graphics* g = r.graphics.device.Exists() ? &r.graphics : nullptr;
    if (!g) return;
    const int32_t x1 = RoundToInt32(Number(a[0])), y1 = RoundToInt32(Number(a[1]));
    const int32_t w = RoundToInt32(Number(a[2]) - Number(a[0]));
    // The rectangle's height is cut into ten rows: (10, 0, 210, 250) gives w = 200 and h = 25, so
    // names start at x 10 and scores end at x 210, on rows at y 0, 25, 50 and so on.
    const int32_t h = RoundToInt32((Number(a[3]) - Number(a[1])) / 10);
    const std::array<ScoreEntry, kHighscoreRanks> all = Table(r).All();
    // The caller's horizontal alignment is saved because every row switches it to left for the
    // name and right for the score; it is restored after the loop.
    const int32_t halign = g->draw.halign;
    for (int i = 0; i < kHighscoreRanks; ++i) {
        const double y = y1 + double(i) * h;  // in doubles: a far-off table must not overflow
        g->draw.SetHalign(0);
        DrawText(*g, &r.game, x1, y, all[size_t(i)].name, -1, -1, TextStyle{});
        g->draw.SetHalign(2);
        DrawText(*g, &r.game, double(x1) + w, y, std::to_string(all[size_t(i)].score), -1, -1,
                 TextStyle{});
    }
    g->draw.SetHalign(halign);
}

// --- game information

DIALOG_FN(show_info) {
    ShowGameInformation(r);
}

DIALOG_FN(load_info) {
    // The result stays 0 when the file cannot be read, and the game information is then left as it
    // was.
    result.SetReal(0);
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(HostPath(Text(a[0])), bytes)) return;
    r.game.info.Text.assign(bytes.begin(), bytes.end());
    // Dropping the parsed document makes the next show_info parse the new text.
    r.dialogs.info_document.reset();
    result.SetReal(1);
}

// --- splash screens

bool SplashFlag(const RValue& v) {
    // The number is rounded before the test, so 0.4 is false and 0.6 is true.
    return RoundToInt32(Number(v)) != 0;
}

DIALOG_FN(splash_set_caption) {
    r.dialogs.splash.caption = Text(a[0]);
}
DIALOG_FN(splash_set_fullscreen) {
    r.dialogs.splash.fullscreen = SplashFlag(a[0]);
}
DIALOG_FN(splash_set_border) {
    r.dialogs.splash.border = SplashFlag(a[0]);
}
DIALOG_FN(splash_set_size) {
    SplashSettings& s = r.dialogs.splash;
    s.w = Int(a[0]);
    s.h = Int(a[1]);
}
DIALOG_FN(splash_set_adapt) {
    r.dialogs.splash.adapt = SplashFlag(a[0]);
}
DIALOG_FN(splash_set_top) {
    r.dialogs.splash.top = SplashFlag(a[0]);
}
DIALOG_FN(splash_set_color) {
    r.dialogs.splash.color = Int(a[0]);
}
DIALOG_FN(splash_set_main) {
    r.dialogs.splash.main = SplashFlag(a[0]);
}
DIALOG_FN(splash_set_scale) {
    r.dialogs.splash.scale = Number(a[0]);
}
DIALOG_FN(splash_set_cursor) {
    r.dialogs.splash.cursor = SplashFlag(a[0]);
}
DIALOG_FN(splash_set_interrupt) {
    r.dialogs.splash.interrupt = SplashFlag(a[0]);
}
DIALOG_FN(splash_set_stop_key) {
    r.dialogs.splash.stop_key = SplashFlag(a[0]);
}
DIALOG_FN(splash_set_stop_mouse) {
    r.dialogs.splash.stop_mouse = SplashFlag(a[0]);
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    // An empty path is refused without a filesystem call, errors land in ec and count as missing,
    // and a directory counts as missing too.
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

const char* NotFound(SplashRequest::Kind kind) {
    switch (kind) {
        case SplashRequest::kImage:
            return "Image file not found.";
        case SplashRequest::kVideo:
            return "Video file not found (or name too long).";
        case SplashRequest::kText:
            break;
    }
    return "Text file not found.";
}

void ShowSplash(Runner& r, SplashRequest::Kind kind, const RValue& name, int32_t delay, bool loop) {
    DialogState& d = r.dialogs;
    const std::string given = Text(name);
    const std::string file = HostPath(given);
    // A missing file stops here with a runtime error and no input clearing; a video whose name as
    // given has 127 characters or more is refused the same way, while 126 passes.
    if (!FileExists(file) || (kind == SplashRequest::kVideo && given.size() >= 127)) {
        ShowRuntimeError(r.engine, NotFound(kind), false);
        return;
    }
    SplashRequest request;
    request.kind = kind;
    request.file = file;
    request.delay_ms = delay;
    request.loop = loop;
    // A text is shown in a white rich-text viewer that fills the panel, whatever the splash
    // colour (which shows around pictures and videos).
    SplashSettings shown = d.splash;
    // Only this copy is whitened: d.splash keeps the colour the game set, and request.settings
    // points at the copy, which lives until ShowSplash returns.
    if (kind == SplashRequest::kText) shown.color = 0xFFFFFF;
    request.settings = &shown;
    if (kind == SplashRequest::kVideo) {
        // The sound callbacks hold a weak_ptr to d.alive rather than owning anything: once it has
        // expired, playing returns -1 and stopping does nothing, so the runner's sound is not
        // touched.
        std::weak_ptr<int> alive = d.alive;
        request.play_sound = [&r, alive](std::unique_ptr<PcmSource> sound) {
            return alive.expired() ? -1 : SoundOf(r).engine.PlayStream(std::move(sound));
        };
        request.stop_sound = [&r, alive](int stream) {
            if (!alive.expired()) SoundOf(r).engine.StopStream(stream);
        };
    }
    // A file that exists but cannot be decoded counts as not found.
    if (d.frontend && d.frontend->Splash(request) == std::optional<bool>(false))
        ShowRuntimeError(r.engine, NotFound(kind), false);
    // Input is cleared whether the splash showed, failed or had no frontend.
    ClearInput(r.engine);
}

DIALOG_FN(splash_show_image) {
    ShowSplash(r, SplashRequest::kImage, a[0], Int(a[1]), false);
}
DIALOG_FN(splash_show_video) {
    ShowSplash(r, SplashRequest::kVideo, a[0], 0, Flag(a[1]));
}
DIALOG_FN(splash_show_text) {
    ShowSplash(r, SplashRequest::kText, a[0], Int(a[1]), false);
}

// The show_* forms set fullscreen from one argument and main to its opposite, and both stay in
// d.splash for later splash calls.
void SetFull(Runner& r, const RValue& full) {
    SplashSettings& s = r.dialogs.splash;
    s.fullscreen = SplashFlag(full);
    s.main = !s.fullscreen;
}
DIALOG_FN(show_image) {
    SetFull(r, a[1]);
    ShowSplash(r, SplashRequest::kImage, a[0], Int(a[2]), false);
}
DIALOG_FN(show_video) {
    SetFull(r, a[1]);
    ShowSplash(r, SplashRequest::kVideo, a[0], 0, Flag(a[2]));
}
DIALOG_FN(show_text) {
    SetFull(r, a[1]);
    // The colour is stored in the shared settings for later image and video splashes; this text
    // itself is shown on white by ShowSplash.
    r.dialogs.splash.color = Int(a[2]);
    ShowSplash(r, SplashRequest::kText, a[0], Int(a[3]), false);
}

// --- pop-up menus and input dialogs

int32_t Menu(Runner& r, const RValue& text, int32_t x, int32_t y, bool at_mouse) {
    const std::string t = Text(text);
    std::vector<MenuItem> items = ParseMenu(t);
    DialogAnswer headless{DialogKind::Menu, -1, {}};
    DialogAnswer a = AskDialog(r, DialogKind::Menu, t, headless,
                               [&](DialogFrontend& f) -> std::optional<DialogAnswer> {
                                   std::optional<int32_t> n = f.Menu(items, x, y, at_mouse);
                                   if (!n) return std::nullopt;
                                   return DialogAnswer{DialogKind::Menu, *n, {}};
                               });
    return a.number;
}

DIALOG_FN(show_menu) {
    int32_t n = Menu(r, a[0], 0, 0, true);
    // A negative choice hands back the second argument as given, whatever its type; otherwise the
    // item number is the result.
    if (n < 0)
        result = a[1];
    else
        result.SetReal(n);
}

DIALOG_FN(show_menu_pos) {
    // Here x and y come first and the menu text third, and the menu is placed at them rather than
    // at the mouse.
    int32_t n = Menu(r, a[2], Int(a[0]), Int(a[1]), false);
    if (n < 0)
        result = a[3];
    else
        result.SetReal(n);
}

DIALOG_FN(get_integer) {
    const int32_t def = Int(a[1]);
    // The default goes into the box as decimal text, so default 5 shows "5"; when
    // ParseIntegerAnswer gives nothing, the default is the result.
    std::string answer = ShowInputBox(r, ConvertHashes(Text(a[0])), std::to_string(def));
    std::optional<int32_t> v = ParseIntegerAnswer(answer);
    result.SetReal(v ? *v : def);
}

DIALOG_FN(get_string) {
    // The box text is the result however the window closed; headless it is the default from
    // argument 1.
    result.SetString(RString(ShowInputBox(r, ConvertHashes(Text(a[0])), Text(a[1]))));
}

DIALOG_FN(get_color) {
    const int32_t def = Int(a[0]);
    // Headless, or when the frontend returns nothing, the result is -1; the default colour only
    // reaches the frontend.
    DialogAnswer headless{DialogKind::Color, -1, {}};
    DialogAnswer answer = AskDialog(r, DialogKind::Color, "Color", headless,
                                    [&](DialogFrontend& f) -> std::optional<DialogAnswer> {
                                        std::optional<int32_t> c = f.Color(def);
                                        if (!c) return std::nullopt;
                                        return DialogAnswer{DialogKind::Color, *c, {}};
                                    });
    result.SetReal(answer.number);
}

// The working directory is the game's: a choice in another folder must not move it.
std::string ChooseFile(Runner& r, FileRequest request, std::string_view headline) {
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    // The dialog starts in the current directory, or "." when it cannot be read; that failure also
    // skips the restore after the dialog.
    request.start_dir = ec ? std::string(".") : cwd.string();
    DialogAnswer headless{DialogKind::File, 0, {}};
    DialogAnswer answer = AskDialog(r, DialogKind::File, headline, headless,
                                    [&](DialogFrontend& f) -> std::optional<DialogAnswer> {
                                        std::optional<std::string> name = f.ChooseFile(request);
                                        if (!name) return std::nullopt;
                                        return DialogAnswer{DialogKind::File, 0, *name};
                                    });
    // Puts the directory back to what was read before the dialog; a failure of this restore is
    // ignored through ec.
    if (!ec) std::filesystem::current_path(cwd, ec);
    return answer.text;
}

DIALOG_FN(get_open_filename) {
    FileRequest request;
    request.kind = FileRequest::kOpen;
    request.caption = "Open";
    // The filter doubles as the headline printed when no frontend answers; argument 1 is the
    // starting name, and headless the result is the empty text.
    request.filter = Text(a[0]);
    request.start_name = Text(a[1]);
    result.SetString(RString(ChooseFile(r, request, request.filter)));
}

DIALOG_FN(get_save_filename) {
    FileRequest request;
    request.kind = FileRequest::kSave;
    request.caption = "Save As";
    request.filter = Text(a[0]);
    request.start_name = Text(a[1]);
    result.SetString(RString(ChooseFile(r, request, request.filter)));
}

// The fixed caption is also the headline; argument 0 is the starting name.
DIALOG_FN(get_directory) {
    FileRequest request;
    request.kind = FileRequest::kDirectory;
    request.caption = "Select Directory";
    request.start_name = Text(a[0]);
    result.SetString(RString(ChooseFile(r, request, request.caption)));
}

DIALOG_FN(get_directory_alt) {
    FileRequest request;
    request.kind = FileRequest::kDirectory;
    // Argument 0 gives both the caption and the headline.
    request.caption = Text(a[0]);
    request.start_name = Text(a[1]);
    result.SetString(RString(ChooseFile(r, request, request.caption)));
}

}  // namespace

// Called directly by the actions.
const BuiltinFunction kShowMessage = &show_message;
const BuiltinFunction kShowQuestion = &show_question;
const BuiltinFunction kShowVideo = &show_video;
const BuiltinFunction kHighscoreShowExt = &highscore_show_ext;
const BuiltinFunction kHighscoreClear = &highscore_clear;

// Each count equals the number of arguments its handler reads: show_text reads a[0] to a[3] and is
// registered with 4, highscore_clear reads none and is registered with 0.
void RegisterDialogFunctions(FunctionRegistry& r) {
    r.Register("show_message", &show_message, 1);
    r.Register("show_message_ext", &show_message_ext, 4);
    r.Register("show_question", &show_question, 1);
    r.Register("show_error", &show_error, 2);
    r.Register("message_background", &message_background, 1);
    r.Register("message_button", &message_button, 1);
    r.Register("message_text_font", &message_text_font, 4);
    r.Register("message_button_font", &message_button_font, 4);
    r.Register("message_input_font", &message_input_font, 4);
    r.Register("message_mouse_color", &message_mouse_color, 1);
    r.Register("message_input_color", &message_input_color, 1);
    r.Register("message_alpha", &message_alpha, 1);
    r.Register("message_position", &message_position, 2);
    r.Register("message_size", &message_size, 2);
    r.Register("message_caption", &message_caption, 2);

    r.Register("highscore_show", &highscore_show, 1);
    r.Register("highscore_show_ext", &highscore_show_ext, 7);
    r.Register("highscore_set_background", &highscore_set_background, 1);
    r.Register("highscore_set_border", &highscore_set_border, 1);
    r.Register("highscore_set_font", &highscore_set_font, 3);
    r.Register("highscore_set_strings", &highscore_set_strings, 3);
    r.Register("highscore_set_colors", &highscore_set_colors, 3);
    r.Register("highscore_clear", &highscore_clear, 0);
    r.Register("highscore_add", &highscore_add, 2);
    r.Register("highscore_add_current", &highscore_add_current, 0);
    r.Register("highscore_value", &highscore_value, 1);
    r.Register("highscore_name", &highscore_name, 1);
    r.Register("draw_highscore", &draw_highscore, 4);

    r.Register("show_info", &show_info, 0);
    r.Register("load_info", &load_info, 1);
    r.Register("splash_set_caption", &splash_set_caption, 1);
    r.Register("splash_set_fullscreen", &splash_set_fullscreen, 1);
    r.Register("splash_set_border", &splash_set_border, 1);
    r.Register("splash_set_size", &splash_set_size, 2);
    r.Register("splash_set_adapt", &splash_set_adapt, 1);
    r.Register("splash_set_top", &splash_set_top, 1);
    r.Register("splash_set_color", &splash_set_color, 1);
    r.Register("splash_set_main", &splash_set_main, 1);
    r.Register("splash_set_scale", &splash_set_scale, 1);
    r.Register("splash_set_cursor", &splash_set_cursor, 1);
    r.Register("splash_set_interrupt", &splash_set_interrupt, 1);
    r.Register("splash_set_stop_key", &splash_set_stop_key, 1);
    r.Register("splash_set_stop_mouse", &splash_set_stop_mouse, 1);
    r.Register("splash_show_image", &splash_show_image, 2);
    r.Register("splash_show_video", &splash_show_video, 2);
    r.Register("splash_show_text", &splash_show_text, 2);
    r.Register("show_image", &show_image, 3);
    r.Register("show_video", &show_video, 3);
    r.Register("show_text", &show_text, 4);

    r.Register("show_menu", &show_menu, 2);
    r.Register("show_menu_pos", &show_menu_pos, 4);
    r.Register("get_integer", &get_integer, 2);
    r.Register("get_string", &get_string, 2);
    r.Register("get_color", &get_color, 1);
    r.Register("get_open_filename", &get_open_filename, 2);
    r.Register("get_save_filename", &get_save_filename, 2);
    r.Register("get_directory", &get_directory, 1);
    r.Register("get_directory_alt", &get_directory_alt, 2);
}

}  // namespace tb
