// The CD functions: each sends the command strings of the cdaudio device and reads the
// replies, as a program driving a drive through the media-control interface would.
#include <cctype>
#include <string>

#include "functions/arguments.h"
#include "functions/register.h"
#include "functions/shared_handlers.h"
#include "runner/runner.h"
#include "script/registry.h"
#include "sound/sound_system.h"

namespace tb {

namespace {

// The macro gives every handler the builtin signature, with the unused parameters marked so that
// handlers reading no arguments compile without warnings.
#define TB_CD_HANDLER(name)                                                 \
    void name(Runner& r, CInstance*, CInstance*, [[maybe_unused]] int argc, \
              [[maybe_unused]] RValue& result, [[maybe_unused]] const RValue* args)

// This is the reply size for the fixed commands; MCI_command asks for 255.
constexpr size_t kReplySize = 20;

// Sends one command with the 20-character reply buffer.
std::string Send(Runner& r, const std::string& command) {
    SoundSystem& sys = SoundOf(r);
    return sys.cd.Command(sys.engine, command, kReplySize);
}

// The decimal number formed by the reply's digits; 0 without digits.
int64_t NumberIn(const std::string& reply) {
    int64_t n = 0;
    for (char c : reply)
        if (c >= '0' && c <= '9') n = n * 10 + (c - '0');
    return n;
}

int64_t DigitsAt(const std::string& reply, size_t from, size_t count) {
    // substr clips at the reply's end, and a reply no longer than from gives 0; for "03:02:15:00",
    // DigitsAt(0, 2) is 3.
    return reply.size() > from ? NumberIn(reply.substr(from, count)) : 0;
}

bool Present(Runner& r) {
    // Only the exact reply "true" counts as present.
    return Send(r, "status cdaudio media present") == "true";
}

int64_t TrackCount(Runner& r) {
    Send(r, "open cdaudio");
    // The device is opened first; without media the count is 0.
    return Present(r) ? NumberIn(Send(r, "status cdaudio number of tracks")) : 0;
}

int64_t CurrentTrack(Runner& r) {
    Send(r, "open cdaudio");
    // The tmsf time format puts the track number in the first two characters of the position
    // reply.
    Send(r, "set cdaudio time format tmsf wait");
    return Present(r) ? DigitsAt(Send(r, "status cdaudio position"), 0, 2) : 0;
}

bool Playing(Runner& r) {
    // Only the exact reply "playing" counts.
    return Send(r, "status cdaudio mode") == "playing";
}

TB_CD_HANDLER(cd_init) {
    // The device is closed before reopening so that it starts fresh.
    Send(r, "close cdaudio");
    Send(r, "open cdaudio");
}

TB_CD_HANDLER(cd_present) {
    Send(r, "open cdaudio");
    result.SetReal(Present(r) ? 1 : 0);
}

TB_CD_HANDLER(cd_number) {
    result.SetReal(double(TrackCount(r)));
}

TB_CD_HANDLER(cd_playing) {
    Send(r, "open cdaudio");
    // Media is checked before the mode, so an empty drive answers 0.
    result.SetReal(Present(r) && Playing(r) ? 1 : 0);
}

TB_CD_HANDLER(cd_paused) {
    Send(r, "open cdaudio");
    // Without media the result is left untouched; both paused and stopped count as paused.
    if (!Present(r)) return;
    std::string mode = Send(r, "status cdaudio mode");
    result.SetReal(mode == "paused" || mode == "stopped" ? 1 : 0);
}

TB_CD_HANDLER(cd_track) {
    result.SetReal(double(CurrentTrack(r)));
}

TB_CD_HANDLER(cd_length) {
    Send(r, "open cdaudio");
    Send(r, "set cdaudio time format ms wait");
    // The length is asked in milliseconds, and the format is set back to tmsf afterwards, even
    // without media, for the calls that read the track from the position.
    if (Present(r)) result.SetReal(double(NumberIn(Send(r, "status cdaudio length wait"))));
    Send(r, "set cdaudio time format tmsf wait");
}

TB_CD_HANDLER(cd_track_length) {
    Send(r, "open cdaudio");
    // A missing argument is read from a default RValue.
    int32_t n = Int(argc > 0 ? args[0] : RValue());
    // Track numbers outside 1 to the track count leave the result untouched; TrackCount opens the
    // device and checks the media itself.
    if (n <= 0 || n > TrackCount(r)) return;
    Send(r, "set cdaudio time format milliseconds wait");
    if (Present(r))
        result.SetReal(
            double(NumberIn(Send(r, "status cdaudio length track " + std::to_string(n)))));
    Send(r, "set cdaudio time format tmsf wait");
}

TB_CD_HANDLER(cd_position) {
    Send(r, "open cdaudio");
    Send(r, "set cdaudio time format milliseconds wait");
    // The position is read in milliseconds and the format is then restored to tmsf.
    if (Present(r)) result.SetReal(double(NumberIn(Send(r, "status cdaudio position"))));
    Send(r, "set cdaudio time format tmsf wait");
}

TB_CD_HANDLER(cd_track_position) {
    Send(r, "open cdaudio");
    Send(r, "set cdaudio time format tmsf wait");
    if (!Present(r)) return;
    // With the reply "02:03:15:40" the result is 3 * 60000 + 15 * 1000 = 195000.
    std::string pos = Send(r, "status cdaudio position");
    // Characters 4-5 are the minutes and 7-8 the seconds; the frames are left out.
    result.SetReal(double(DigitsAt(pos, 3, 2) * 60000 + DigitsAt(pos, 6, 2) * 1000));
}

TB_CD_HANDLER(cd_play) {
    // Without media nothing is played.
    if (!Present(r)) return;
    Send(r, "set cdaudio time format tmsf wait");
    int32_t first = Int(argc > 0 ? args[0] : RValue());
    int32_t last = Int(argc > 1 ? args[1] : RValue());
    // A range whose last track comes before the first plays nothing; the check runs before first
    // is clamped.
    if (last < first) return;
    // A first track of 0 or less starts at track 1.
    if (first <= 0) first = 1;
    // Playing to last + 1 stops where that track starts, so the last track plays in full; when
    // last reaches the final track, play runs to the disc's end. With 10 tracks, tracks 2 to 4
    // send "play cdaudio from 2 to 5".
    if (last < TrackCount(r))
        Send(r, "play cdaudio from " + std::to_string(first) + " to " +
                    std::to_string(int64_t(last) + 1));
    else
        Send(r, "play cdaudio from " + std::to_string(first));
}

TB_CD_HANDLER(cd_stop) {
    // The stop, pause and resume commands are sent only when media is present.
    if (Present(r)) Send(r, "stop cdaudio");
}

TB_CD_HANDLER(cd_pause) {
    if (Present(r)) Send(r, "pause cdaudio");
}

TB_CD_HANDLER(cd_resume) {
    if (Present(r)) Send(r, "play cdaudio");
}

TB_CD_HANDLER(cd_set_position) {
    if (!Present(r)) return;
    int32_t ms = Int(argc > 0 ? args[0] : RValue());
    Send(r, "set cdaudio time format milliseconds wait");
    // A playing disc keeps playing from the new point, while an idle one only seeks.
    if (Playing(r))
        Send(r, "play cdaudio from " + std::to_string(ms));
    else
        Send(r, "seek cdaudio to " + std::to_string(ms));
    // The format goes back to tmsf without wait.
    Send(r, "set cdaudio time format tmsf");
}

TB_CD_HANDLER(cd_set_track_position) {
    if (!Present(r)) return;
    // The millisecond argument is a position within the current track, so a disc with no current
    // track does nothing.
    int64_t track = CurrentTrack(r);
    if (track <= 0) return;
    int64_t ms = Int(argc > 0 ? args[0] : RValue());
    // Integer division and remainder truncate toward zero, as the original's div and mod.
    std::string text = std::to_string(track) + ":" + std::to_string(ms / 60000) + ":" +
                       std::to_string((ms % 60000) / 1000);
    // For track 3 and 125500 ms the position text is "3:2:5"; the part below a second is dropped.
    Send(r, "set cdaudio time format tmsf wait");
    if (Playing(r))
        Send(r, "play cdaudio from " + text);
    else
        Send(r, "seek cdaudio to " + text);
    Send(r, "set cdaudio time format tmsf");
}

TB_CD_HANDLER(cd_open_door) {
    // The device is opened before the door command so the command has a device to act on.
    Send(r, "open cdaudio");
    Send(r, "set cdaudio door open");
}

TB_CD_HANDLER(cd_close_door) {
    Send(r, "open cdaudio");
    Send(r, "set cdaudio door closed");
}

TB_CD_HANDLER(MCI_command) {
    // Only a string argument is sent; a real or missing one sends an empty command.
    const RValue& text = argc > 0 ? args[0] : RValue();
    SoundSystem& sys = SoundOf(r);
    std::string command = text.IsString() ? std::string(text.text.view()) : std::string();
    // The reply is read with a 255-character buffer and returned as a string.
    result.SetString(RString(sys.cd.Command(sys.engine, command, 255)));
}

}  // namespace

// Called directly by the actions.
const BuiltinFunction kCdPresent = &cd_present;
const BuiltinFunction kCdPlaying = &cd_playing;
const BuiltinFunction kCdPlay = &cd_play;
const BuiltinFunction kCdStop = &cd_stop;
const BuiltinFunction kCdPause = &cd_pause;
const BuiltinFunction kCdResume = &cd_resume;

// Each count is the number of arguments a handler reads through args.
void RegisterCdFunctions(FunctionRegistry& r) {
    r.Register("cd_init", cd_init, 0);
    r.Register("cd_present", cd_present, 0);
    r.Register("cd_number", cd_number, 0);
    r.Register("cd_playing", cd_playing, 0);
    r.Register("cd_paused", cd_paused, 0);
    r.Register("cd_track", cd_track, 0);
    r.Register("cd_length", cd_length, 0);
    r.Register("cd_track_length", cd_track_length, 1);
    r.Register("cd_position", cd_position, 0);
    r.Register("cd_track_position", cd_track_position, 0);
    r.Register("cd_play", cd_play, 2);
    r.Register("cd_stop", cd_stop, 0);
    r.Register("cd_pause", cd_pause, 0);
    r.Register("cd_resume", cd_resume, 0);
    r.Register("cd_set_position", cd_set_position, 1);
    r.Register("cd_set_track_position", cd_set_track_position, 1);
    r.Register("cd_open_door", cd_open_door, 0);
    r.Register("cd_close_door", cd_close_door, 0);
    r.Register("MCI_command", MCI_command, 1);
}

}  // namespace tb
