/*
 * Turns script faults into the messages shown to the player. ComposeCodeMessage places a compile
 * or run fault inside the unit's text, and WithEventContext prefixes the object, event and action
 * it came from. ShowError hands the result to the host's error window, the optional log and the
 * abort path. Once a fatal error has set errors.aborting, every later ShowError returns at once.
 */
#include "script/errors.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "resources/event_names.h"
#include "resources/game.h"
#include "script/engine.h"
#include "system/file_gate.h"

namespace tb {

std::string ComposeCodeMessage(std::string_view source, bool expression, int32_t position,
                               std::string_view text) {
    // 1-based position inside the text; an empty text still reports position 1.
    int64_t pos = std::max<int64_t>(1, std::min<int64_t>(position, int64_t(source.size())));
    int line = 1;
    int64_t line_start = 0;  // 0-based index of the first character of the line
    for (int64_t i = 0; i < pos && i < int64_t(source.size()); ++i) {
        if (source[size_t(i)] == '\r') {
            ++line;
            line_start = i + 1;
        }
    }
    const int64_t column = pos - line_start;
    // An expression is quoted whole, and only the column is reported.
    if (expression) {
        std::string m = "Error in expression:";
        m += source;
        m += "\r position " + std::to_string(column) + ": ";
        m += text;
        return m;
    }
    size_t line_end =
        source.find('\r', size_t(std::min<int64_t>(line_start, int64_t(source.size()))));
    if (line_end == std::string_view::npos) line_end = source.size();
    std::string line_text;
    for (size_t i = size_t(line_start); i < line_end; ++i)
        if (source[i] != '\n') line_text += source[i];
    std::string m = "Error in code at line " + std::to_string(line) + ":\r   " + line_text +
                    "\r\rat position " + std::to_string(column) + ": ";
    m += text;
    return m;
}

std::string WithEventContext(const ScriptEngine& engine, std::string_view text, bool fatal) {
    static const ResourceList<CObject> kNoObjects;
    // Without a game, object names are looked up in an empty list.
    const ResourceList<CObject>& objects = engine.game ? engine.game->objects : kNoObjects;
    const EventContext& ev = engine.event;
    std::string m = fatal ? "FATAL ERROR in\r\n" : "ERROR in\r\n";
    // Actions are stored from 0 and shown from 1.
    m += "action number " + std::to_string(int64_t(ev.action) + 1) + "\r\n";
    if (ev.type == kTimeLineEventType) {
        const std::string& name =
            engine.game ? engine.game->timelines.Name(ev.object) : kUndefinedName;
        m += "at time step " + std::to_string(ev.number) + "\r\n";
        m += "of time line " + name + ":\r\n";
    } else {
        m += "of " + EventName(ev.type, ev.number, objects) + "\r\n";
        m += "for object " + objects.Name(ev.object) + ":\r\n";
    }
    m += "\r\n";
    m += text;
    return m;
}

void ShowRuntimeError(ScriptEngine& engine, std::string_view text, bool fatal) {
    ShowError(engine, WithEventContext(engine, text, fatal), fatal);
}

namespace {

void AppendToLog(ScriptEngine& engine, std::string_view text) {
    ErrorState& errors = engine.errors;
    // The log holds the messages of this run only: the first write empties it.
    const int mode = errors.log_started ? O_TRUNC : O_APPEND;
    // Clearing the flag makes every later write of the run append.
    errors.log_started = false;
    // In the game's working directory, so secure mode confines it like the game's own files.
    GateFile log =
        FileGate{engine.settings.secure_mode}.Open("game_errors.log", O_WRONLY | O_CREAT | mode);
    if (!log.fd) return;  // a log that cannot be written is not an error of the game
    std::string entry(text);
    entry += "\r\n\r\n\r\n";
    // A write may take only part of the entry, so the loop resumes at the first unwritten byte. An
    // interrupted call is retried, while any other failure or a zero-byte write abandons the rest.
    for (size_t done = 0; done < entry.size();) {
        const ssize_t n = ::write(log.fd.get(), entry.data() + done, entry.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += size_t(n);
    }
}

}  // namespace

void ShowError(ScriptEngine& engine, std::string_view text, bool fatal) {
    ErrorState& errors = engine.errors;
    if (errors.aborting) return;
    const ScriptSettings& settings = engine.settings;
    // abort_on_error makes every error fatal, and so does any answer from the window other than
    // ignore.
    if (settings.abort_on_error) fatal = true;
    if (settings.display_errors && engine.host.show_error) {
        ErrorChoice choice = engine.host.show_error(text, fatal);
        if (choice != ErrorChoice::kIgnore) fatal = true;
    }
    // Input is cleared whether or not a window was shown.
    ClearInput(engine);
    if (settings.write_errors) AppendToLog(engine, text);
    errors.last_error = std::string(text);
    errors.error_occurred = true;
    if (fatal) {
        // The flag is set before AbortGame, so any ShowError after this point, including one
        // reached from AbortGame, returns at once.
        errors.aborting = true;
        AbortGame(engine);
    }
}

}  // namespace tb
