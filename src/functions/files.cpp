// Text files by handle and the legacy text file, binary files, file and folder operations,
// directory search and file name splitting. Every name a game gives is a game path, mapped to
// the host; in secure mode names that could write outside the working directory are refused.
#include <fcntl.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "functions/arguments.h"
#include "functions/register.h"
#include "runner/runner.h"
#include "script/errors.h"
#include "system/file_gate.h"
#include "system/filenames.h"
#include "system/paths.h"
#include "system/system_state.h"

namespace tb {

namespace {

namespace fs = std::filesystem;

// Handles index text_files and binary_files directly, from 1 to kMaxHandle. Entry 0 of text_files
// is used by the legacy file, so the text table is indexed from 0 to kMaxHandle.
constexpr int kMaxHandle = 32;

// Gives every game function the builtin signature. The maybe_unused marks let each body ignore any
// parameter without warnings.
#define FILE_FN(name)                                                                        \
    void name([[maybe_unused]] Runner& r, CInstance*, CInstance*, [[maybe_unused]] int argc, \
              [[maybe_unused]] RValue& result, [[maybe_unused]] const RValue* args)

std::string Text(int argc, const RValue* args, int i) {
    // An argument past argc reads as empty text, which Exists and the host checks below treat as
    // no file.
    return i < argc ? args[i].text.str() : std::string();
}

void Error(Runner& r, const std::string& text) {
    ShowRuntimeError(r.engine, text, false);
}

SystemState& Sys(Runner& r) {
    return r.system;
}

// Every write, creation, deletion, renaming and copy of a game's file goes through this gate.
FileGate Gate(Runner& r) {
    // A new gate is built for each call, so it always sees the current secure_mode setting.
    return FileGate{r.engine.settings.secure_mode};
}

// A handle of 1 .. 32, or -1.
int Handle(const RValue& v) {
    int32_t h = Int(v);
    // For example, 0, 33 and any negative value give -1, which every caller treats as a handle
    // that is not open.
    return h >= 1 && h <= kMaxHandle ? h : -1;
}

bool Exists(const std::string& game_path) {
    std::error_code ec;
    // An empty name is never looked up, and a host error counts as not existing instead of
    // throwing.
    return !game_path.empty() && fs::exists(HostPath(game_path), ec);
}

// --- text files by handle

int FreeTextEntry(Runner& r) {
    // The search starts at 1, so the legacy entry 0 is never handed out; the lowest closed entry
    // wins.
    for (int i = 1; i <= kMaxHandle; ++i)
        if (Sys(r).text_files[size_t(i)].mode() == TextFile::Mode::kClosed) return i;
    return -1;
}

FILE_FN(file_text_open_read) {
    // -1 stays the result on every failure. A file that does not exist returns -1 without any
    // error shown.
    result.SetReal(-1);
    int h = FreeTextEntry(r);
    if (h < 0) return Error(r, "Cannot open another file (maximum exceeded).");
    std::string name = Text(argc, args, 0);
    if (!Exists(name)) return;
    // The file is opened through HostPath directly, without the gate, so secure mode does not
    // restrict reading here.
    if (!Sys(r).text_files[size_t(h)].OpenRead(HostPath(name)))
        return Error(r, "Error opening file for reading.");
    result.SetReal(h);
}

GateFile OpenForWriting(Runner& r, const std::string& name, bool append) {
    // O_TRUNC empties an existing file when writing, while O_APPEND keeps its bytes. O_CREAT makes
    // a missing file in both cases.
    return Gate(r).Open(name, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC));
}

void OpenTextForWriting(Runner& r, int argc, const RValue* args, RValue& result, bool append) {
    result.SetReal(-1);
    int h = FreeTextEntry(r);
    if (h < 0) return Error(r, "Cannot open another file (maximum exceeded).");
    std::string name = Text(argc, args, 0);
    GateFile file = OpenForWriting(r, name, append);
    // Only a refusal by the gate gets the secure-mode message. Any other outcome goes on to
    // OpenWrite, which reports its own failure.
    if (file.result == GateResult::kRefused)
        return Error(r, (append ? "In secure mode you cannot append to file "
                                : "In secure mode you cannot write file ") +
                            name);
    if (!Sys(r).text_files[size_t(h)].OpenWrite(file.fd.release(), append))
        return Error(
            r, append ? "Error opening file for appending." : "Error opening file for writing.");
    result.SetReal(h);
}

FILE_FN(file_text_open_write) {
    OpenTextForWriting(r, argc, args, result, false);
}

FILE_FN(file_text_open_append) {
    OpenTextForWriting(r, argc, args, result, true);
}

FILE_FN(file_text_close) {
    int h = Handle(args[0]);
    // A handle out of range is an error, but closing an entry that is already closed is accepted
    // silently.
    if (h < 0) return Error(r, "Trying to close unexisting text file.");
    TextFile& f = Sys(r).text_files[size_t(h)];
    if (f.mode() == TextFile::Mode::kClosed) return;
    if (!f.Close()) Error(r, "Error closing file.");
}

// The entry of a handle open for reading, else the error and null.
TextFile* Reading(Runner& r, int entry, const char* not_open) {
    // An invalid handle and an entry open in the other mode both give the same message and null,
    // so the helpers below skip the operation.
    if (entry < 0 || Sys(r).text_files[size_t(entry)].mode() != TextFile::Mode::kRead) {
        Error(r, not_open);
        return nullptr;
    }
    return &Sys(r).text_files[size_t(entry)];
}

TextFile* Writing(Runner& r, int entry, const char* not_open) {
    if (entry < 0 || Sys(r).text_files[size_t(entry)].mode() != TextFile::Mode::kWrite) {
        Error(r, not_open);
        return nullptr;
    }
    return &Sys(r).text_files[size_t(entry)];
}

constexpr const char* kNotReading = "File is not opened for reading.";
constexpr const char* kNotWriting = "File is not opened for writing.";

void ReadString(Runner& r, TextFile* f, RValue& result) {
    // The result is set to empty text first, so a refused or failed read still yields a string.
    result.SetString(RString());
    if (!f) return;
    std::string s;
    if (!f->ReadString(s)) return Error(r, "Error reading string.");
    result.SetString(RString(s));
}

void ReadReal(Runner& r, TextFile* f, RValue& result, const char* failure) {
    // 0 is the result of any refused or failed read.
    result.SetReal(0);
    if (!f) return;
    double v;
    if (!f->ReadReal(v)) return Error(r, failure);
    result.SetReal(v);
}

void ReadLine(Runner& r, TextFile* f) {
    if (f && !f->ReadLine()) Error(r, "Error reading line.");
}

// Write failures are not reported. A null entry, already reported by Writing, writes nothing.
void Write(TextFile* f, std::string_view text) {
    if (f) f->Write(text);
}

FILE_FN(file_text_eof) {
    TextFile* f = Reading(r, Handle(args[0]), kNotReading);
    result.SetReal(f && f->Eof() ? 1 : 0);
}

FILE_FN(file_text_read_string) {
    ReadString(r, Reading(r, Handle(args[0]), kNotReading), result);
}

FILE_FN(file_text_read_real) {
    ReadReal(r, Reading(r, Handle(args[0]), kNotReading), result, "Error reading real.");
}

FILE_FN(file_text_readln) {
    ReadLine(r, Reading(r, Handle(args[0]), kNotReading));
}

FILE_FN(file_text_write_string) {
    Write(Writing(r, Handle(args[0]), kNotWriting), args[1].text.view());
}

FILE_FN(file_text_write_real) {
    Write(Writing(r, Handle(args[0]), kNotWriting), TextFileRealText(Number(args[1])));
}

FILE_FN(file_text_writeln) {
    // Lines always end with a carriage return and line feed, whatever the host.
    Write(Writing(r, Handle(args[0]), kNotWriting), "\r\n");
}

// --- the legacy file: entry 0

void OpenLegacy(Runner& r, const std::string& name, int how) {
    // Any open first closes what the legacy entry held, so only one legacy file is open at a time.
    // The value of how is 0 for read, 1 for write and 2 for append.
    TextFile& f = Sys(r).text_files[0];
    if (f.mode() != TextFile::Mode::kClosed && !f.Close()) Error(r, "Error closing file.");
    if (how == 0) {
        // A missing file leaves the entry closed with no error, so later legacy reads report that
        // it is not opened.
        if (!Exists(name)) return;
        if (!f.OpenRead(HostPath(name))) Error(r, "Error opening file for reading.");
        return;
    }
    bool append = how == 2;
    GateFile file = OpenForWriting(r, name, append);
    if (file.result == GateResult::kRefused)
        return Error(r, (append ? "In secure mode you cannot append to file "
                                : "In secure mode you cannot write file ") +
                            name);
    if (!f.OpenWrite(file.fd.release(), append))
        Error(r, append ? "Error opening file for appending." : "Error opening file for writing.");
}

constexpr const char* kLegacyNotReading = "File not opened for reading.";
constexpr const char* kLegacyNotWriting = "File not opened for writing.";

FILE_FN(file_open_read) {
    OpenLegacy(r, Text(argc, args, 0), 0);
}

FILE_FN(file_open_write) {
    OpenLegacy(r, Text(argc, args, 0), 1);
}

FILE_FN(file_open_append) {
    OpenLegacy(r, Text(argc, args, 0), 2);
}

FILE_FN(file_close) {
    // Closing a legacy file that is already closed is not an error.
    TextFile& f = Sys(r).text_files[0];
    if (f.mode() != TextFile::Mode::kClosed && !f.Close()) Error(r, "Error closing file.");
}

FILE_FN(file_read_string) {
    ReadString(r, Reading(r, 0, kLegacyNotReading), result);
}

FILE_FN(file_read_real) {
    ReadReal(r, Reading(r, 0, kLegacyNotReading), result, "Error reading read.");
}

FILE_FN(file_readln) {
    ReadLine(r, Reading(r, 0, kLegacyNotReading));
}

FILE_FN(file_eof) {
    TextFile* f = Reading(r, 0, kNotReading);
    result.SetReal(f && f->Eof() ? 1 : 0);
}

FILE_FN(file_write_string) {
    Write(Writing(r, 0, kLegacyNotWriting), args[0].text.view());
}

FILE_FN(file_write_real) {
    Write(Writing(r, 0, kLegacyNotWriting), TextFileRealText(Number(args[0])));
}

FILE_FN(file_writeln) {
    Write(Writing(r, 0, kLegacyNotWriting), "\r\n");
}

// --- binary files

BinaryFile* OpenBinary(Runner& r, const RValue& handle, const char* not_open) {
    int h = Handle(handle);
    // A handle out of range and a closed entry both produce the caller's not_open message and
    // null.
    if (h < 0 || !Sys(r).binary_files[size_t(h)].IsOpen()) {
        Error(r, not_open);
        return nullptr;
    }
    return &Sys(r).binary_files[size_t(h)];
}

constexpr const char* kBinNotOpen = "File is not opened.";

FILE_FN(file_bin_open) {
    result.SetReal(-1);
    int h = -1;
    // The loop stops at the first free entry, so the lowest free handle from 1 is used.
    for (int i = 1; i <= kMaxHandle && h < 0; ++i)
        if (!Sys(r).binary_files[size_t(i)].IsOpen()) h = i;
    if (h < 0) return Error(r, "Cannot open another file (maximum exceeded).");
    std::string name = Text(argc, args, 0);
    int mode = Int(args[1]);
    // A missing file is created in every mode; an existing one keeps its bytes.
    const int access = mode == 0 ? O_RDONLY : mode == 1 ? O_WRONLY : O_RDWR;
    GateFile file = Gate(r).Open(name, access | O_CREAT);
    // Reading is allowed anywhere, but in secure mode it creates no file outside.
    if (file.result == GateResult::kRefused && mode == 0) file = Gate(r).Open(name, O_RDONLY);
    // A refusal that remains here means a writing mode was asked for, or even the read-only open
    // was refused.
    if (file.result == GateResult::kRefused)
        return Error(r, "In secure mode you cannot write file " + name);
    if (!Sys(r).binary_files[size_t(h)].Open(file.fd.release()))
        return Error(r, "Error opening binary file.");
    result.SetReal(h);
}

FILE_FN(file_bin_rewrite) {
    // The handle is checked first, so an unopened file reports the rewrite message and nothing
    // else.
    if (BinaryFile* f = OpenBinary(r, args[0], "Trying to rewrite unopened file."))
        if (!f->Rewrite()) Error(r, "Error rewriting file.");
}

FILE_FN(file_bin_close) {
    if (BinaryFile* f = OpenBinary(r, args[0], "Trying to close unopened file."))
        if (!f->Close()) Error(r, "Error closing file.");
}

FILE_FN(file_bin_size) {
    BinaryFile* f = OpenBinary(r, args[0], kBinNotOpen);
    int64_t size = 0;
    // A failed size query shows the error and returns 0.
    if (f && !f->Size(size)) Error(r, "Error retrieving file size.");
    result.SetReal(double(size));
}

FILE_FN(file_bin_position) {
    BinaryFile* f = OpenBinary(r, args[0], kBinNotOpen);
    // An unopened handle reads position 0, after the error from OpenBinary.
    result.SetReal(f ? double(f->Position()) : 0);
}

// The offset is rounded to a 64-bit integer before seeking.
FILE_FN(file_bin_seek) {
    if (BinaryFile* f = OpenBinary(r, args[0], kBinNotOpen))
        if (!f->Seek(RoundToInt64(Number(args[1])))) Error(r, "Error seeking.");
}

FILE_FN(file_bin_read_byte) {
    BinaryFile* f = OpenBinary(r, args[0], kBinNotOpen);
    uint8_t byte = 0;
    // A failed read shows the error and returns byte 0.
    if (f && !f->ReadByte(byte)) Error(r, "Error reading byte.");
    result.SetReal(byte);
}

// Only the low eight bits are written. For example, 300 becomes 44 and -1 becomes 255.
FILE_FN(file_bin_write_byte) {
    if (BinaryFile* f = OpenBinary(r, args[0], kBinNotOpen))
        if (!f->WriteByte(uint8_t(RoundToInt64(Number(args[1])) & 0xFF)))
            Error(r, "Error writing byte.");
}

// --- files and folders

FILE_FN(file_exists) {
    std::string name = Text(argc, args, 0);
    std::error_code ec;
    // This uses is_regular_file, so a folder of that name reads as 0, and a host error reads as 0
    // instead of throwing.
    result.SetReal(!name.empty() && fs::is_regular_file(HostPath(name), ec) ? 1 : 0);
}

FILE_FN(file_delete) {
    std::string name = Text(argc, args, 0);
    // Only files: a folder is not deleted by this function. Failures are silent.
    if (Gate(r).Delete(name) == GateResult::kRefused)
        Error(r, "In Secure mode you cannot delete file " + name);
}

FILE_FN(file_rename) {
    std::string from = Text(argc, args, 0), to = Text(argc, args, 1);
    // An existing target is never replaced. Failures are silent.
    if (Gate(r).Rename(from, to) == GateResult::kRefused)
        Error(r, "In Secure mode you cannot rename file " + from + " into " + to);
}

FILE_FN(file_copy) {
    std::string from = Text(argc, args, 0), to = Text(argc, args, 1);
    // Failures are silent.
    if (Gate(r).Copy(from, to) == GateResult::kRefused)
        Error(r, "In Secure mode you cannot copy file " + from + " to " + to);
}

FILE_FN(directory_exists) {
    std::string name = Text(argc, args, 0);
    std::error_code ec;
    // This uses is_directory, so a plain file of that name reads as 0.
    result.SetReal(!name.empty() && fs::is_directory(HostPath(name), ec) ? 1 : 0);
}

FILE_FN(directory_create) {
    std::string name = Text(argc, args, 0);
    if (Gate(r).CreateDirectory(name) == GateResult::kRefused)
        Error(r, "In Secure mode you cannot create directory " + name);
}

FILE_FN(file_find_first) {
    // The search state lives in SystemState, so file_find_next continues this search and
    // file_find_close ends it. Starting a new search replaces the old one.
    result.SetString(RString(Sys(r).search.First(Text(argc, args, 0), Int(args[1]))));
}

FILE_FN(file_find_next) {
    result.SetString(RString(Sys(r).search.Next()));
}

FILE_FN(file_find_close) {
    Sys(r).search.Close();
}

FILE_FN(file_attributes) {
    std::string name = Text(argc, args, 0);
    int32_t a = name.empty() ? -1 : HostFileAttributes(HostPath(name));
    // The result is -1 when the attributes cannot be read. Otherwise it is 1 when any bit of the
    // mask is set: attributes 0x21 with mask 0x01 give 1, and with mask 0x10 give 0.
    result.SetReal(a < 0 ? -1 : (a & Int(args[1])) != 0 ? 1 : 0);
}

// --- file names

template <std::string (*split)(std::string_view)>
FILE_FN(filename_part) {
    // The split function is fixed at compile time by each registration, so one body serves every
    // filename_ part.
    result.SetString(RString(split(args[0].text.view())));
}

FILE_FN(filename_change_ext) {
    result.SetString(RString(FileNameChangeExt(args[0].text.view(), args[1].text.view())));
}

}  // namespace

// The functions with no arguments act on the legacy entry 0 or on the active file search.
void RegisterFileFunctions(FunctionRegistry& r) {
    r.Register("file_text_open_read", &file_text_open_read, 1);
    r.Register("file_text_open_write", &file_text_open_write, 1);
    r.Register("file_text_open_append", &file_text_open_append, 1);
    r.Register("file_text_close", &file_text_close, 1);
    r.Register("file_text_eof", &file_text_eof, 1);
    r.Register("file_text_read_string", &file_text_read_string, 1);
    r.Register("file_text_read_real", &file_text_read_real, 1);
    r.Register("file_text_readln", &file_text_readln, 1);
    r.Register("file_text_write_string", &file_text_write_string, 2);
    r.Register("file_text_write_real", &file_text_write_real, 2);
    r.Register("file_text_writeln", &file_text_writeln, 1);
    r.Register("file_bin_open", &file_bin_open, 2);
    r.Register("file_bin_rewrite", &file_bin_rewrite, 1);
    r.Register("file_bin_close", &file_bin_close, 1);
    r.Register("file_bin_size", &file_bin_size, 1);
    r.Register("file_bin_position", &file_bin_position, 1);
    r.Register("file_bin_seek", &file_bin_seek, 2);
    r.Register("file_bin_read_byte", &file_bin_read_byte, 1);
    r.Register("file_bin_write_byte", &file_bin_write_byte, 2);
    r.Register("file_open_read", &file_open_read, 1);
    r.Register("file_open_write", &file_open_write, 1);
    r.Register("file_open_append", &file_open_append, 1);
    r.Register("file_close", &file_close, 0);
    r.Register("file_read_string", &file_read_string, 0);
    r.Register("file_read_real", &file_read_real, 0);
    r.Register("file_readln", &file_readln, 0);
    r.Register("file_eof", &file_eof, 0);
    r.Register("file_write_string", &file_write_string, 1);
    r.Register("file_write_real", &file_write_real, 1);
    r.Register("file_writeln", &file_writeln, 0);
    r.Register("file_exists", &file_exists, 1);
    r.Register("file_delete", &file_delete, 1);
    r.Register("file_rename", &file_rename, 2);
    r.Register("file_copy", &file_copy, 2);
    r.Register("directory_exists", &directory_exists, 1);
    r.Register("directory_create", &directory_create, 1);
    r.Register("file_find_first", &file_find_first, 2);
    r.Register("file_find_next", &file_find_next, 0);
    r.Register("file_find_close", &file_find_close, 0);
    r.Register("file_attributes", &file_attributes, 2);
    r.Register("filename_name", &filename_part<&FileNameName>, 1);
    r.Register("filename_path", &filename_part<&FileNamePath>, 1);
    r.Register("filename_dir", &filename_part<&FileNameDir>, 1);
    r.Register("filename_drive", &filename_part<&FileNameDrive>, 1);
    r.Register("filename_ext", &filename_part<&FileNameExt>, 1);
    r.Register("filename_change_ext", &filename_change_ext, 2);
}

}  // namespace tb
