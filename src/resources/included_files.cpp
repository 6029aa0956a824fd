/*
 * Loads and stores included-file records, writes each file's bytes out by its ExportKind through a
 * FileGate, and later deletes what this run wrote. ExportIncludedFile sets `written` only on a
 * completed write, and RemoveIncludedFile deletes nothing unless `written` is set, so removal only
 * acts after a successful export in the same run. KindGate and KindName always work as a pair: the
 * gate decides where a name may go, and the name is the bare FileName except for kind 3. The
 * by-name functions turn script calls into these operations and return the script error text.
 */
#include "resources/included_files.h"

#include "system/file_gate.h"
#include "system/secure_names.h"

namespace tb {

namespace {

// One version number serves both the list header and every record in it.
constexpr int32_t kVersion = 620;
// Version, three string lengths, five flags and two integers: the least a record takes.
constexpr size_t kMinRecordBytes = 11 * 4;

// Joins with a backslash, so folder "C:\Data" and name "a.txt" give "C:\Data\a.txt".
std::string WinJoin(std::string_view folder, std::string_view name) {
    return std::string(folder) + "\\" + std::string(name);
}

// The gate of an export kind: the temporary directory, the working directory, or (never in
// secure mode) anywhere.
FileGate KindGate(const CDataFile& file, const IncludedFileContext& ctx) {
    if (file.ExportKind == 1) return FileGate{ctx.secure_mode, ctx.temp_dir};
    if (file.ExportKind == 2) return FileGate{ctx.secure_mode};
    return FileGate{};
}

// The name under the kind's gate.
std::string KindName(const CDataFile& file) {
    return file.ExportKind == 3 ? WinJoin(file.Folder, file.FileName) : file.FileName;
}

GateResult Export(const CDataFile& file, const FileGate& gate, const std::string& name) {
    // A file that was never loaded or has been discarded has no bytes, so it fails without
    // reaching the gate.
    if (!file.DataLoaded) return GateResult::kFailed;
    return gate.WriteWhole(name, file.data, false, file.Overwrite);
}

}  // namespace

bool CDataFile::LoadFromStream(CStream& s) {
    *this = CDataFile();
    if (ReadInteger(s) != kVersion) return false;
    FileName = ReadString(s);
    SourcePath = ReadString(s);
    DataLoaded = ReadBoolean(s);
    Size = ReadInteger(s);
    DataStored = ReadBoolean(s);
    // The compressed block is present only when both flags are set; WriteToStream tests the same
    // condition, so reading and writing stay in step.
    if (DataLoaded && DataStored) data = ReadCompressed(s).data;
    ExportKind = ReadInteger(s);
    Folder = ReadString(s);
    Overwrite = ReadBoolean(s);
    FreeAfterExport = ReadBoolean(s);
    RemoveAtEnd = ReadBoolean(s);
    return true;
}

// `written` is left out on purpose, so two records compare equal whether or not either has been
// exported.
bool CDataFile::operator==(const CDataFile& o) const {
    return FileName == o.FileName && SourcePath == o.SourcePath && DataLoaded == o.DataLoaded &&
           Size == o.Size && DataStored == o.DataStored && data == o.data &&
           ExportKind == o.ExportKind && Folder == o.Folder && Overwrite == o.Overwrite &&
           FreeAfterExport == o.FreeAfterExport && RemoveAtEnd == o.RemoveAtEnd;
}

void CDataFile::WriteToStream(CStream& s) const {
    WriteInteger(s, kVersion);
    WriteString(s, FileName);
    WriteString(s, SourcePath);
    WriteBoolean(s, DataLoaded);
    WriteInteger(s, Size);
    WriteBoolean(s, DataStored);
    if (DataLoaded && DataStored) WriteCompressed(s, data.data(), data.size());
    WriteInteger(s, ExportKind);
    WriteString(s, Folder);
    WriteBoolean(s, Overwrite);
    WriteBoolean(s, FreeAfterExport);
    WriteBoolean(s, RemoveAtEnd);
}

bool LoadIncludedFiles(CStream& s, std::vector<CDataFile>& files) {
    // A record with the wrong version returns false, leaving the records read before it in
    // `files`.
    files.clear();
    if (ReadInteger(s) != kVersion) return false;
    // The count is read together with the 44-byte least record size, which bounds how many records
    // the remaining bytes can hold.
    int32_t count = ReadCount(s, kMinRecordBytes);
    for (int32_t i = 0; i < count; ++i) {
        CDataFile f;
        if (!f.LoadFromStream(s)) return false;
        files.push_back(std::move(f));
    }
    return true;
}

void WriteIncludedFiles(CStream& s, const std::vector<CDataFile>& files) {
    WriteInteger(s, kVersion);
    WriteInteger(s, int32_t(files.size()));
    for (const CDataFile& f : files) f.WriteToStream(s);
}

int FindIncludedFile(const std::vector<CDataFile>& files, std::string_view name) {
    // The first exact, case-sensitive match wins when names repeat.
    for (size_t i = 0; i < files.size(); ++i)
        if (files[i].FileName == name) return int(i);
    return -1;
}

CDataFile* GetIncludedFile(std::vector<CDataFile>& files, int index) {
    // FindIncludedFile's -1 falls in the rejected range, so callers chain the two calls and test
    // only for null.
    if (index < 0 || size_t(index) >= files.size()) return nullptr;
    return &files[size_t(index)];
}

bool ExportFile(const CDataFile& file, const std::string& path) {
    // Uses an unconfined gate and the path as given, and counts only a completed write as success.
    return Export(file, FileGate{}, path) == GateResult::kDone;
}

void DiscardIncludedFile(CDataFile& file) {
    // An already discarded file is left alone.
    if (!file.DataLoaded) return;
    file.DataLoaded = false;
    file.data = {};
}

bool ExportIncludedFile(CDataFile& file, const IncludedFileContext& ctx) {
    if (!file.DataLoaded) return false;
    // Kind 0 succeeds without writing anything, so `written` stays false and the file is never
    // removed at the end.
    if (file.ExportKind == 0) return true;
    auto report = [&](const std::string& text) {
        if (ctx.report_error) ctx.report_error(text);
    };
    // The name check applies to every kind, including unknown ones, before any gate is built.
    if (ctx.secure_mode && !IsConfinedName(file.FileName)) {
        report("In secure mode you cannot export a data file to " + file.FileName);
        return false;
    }
    GateResult result = GateResult::kFailed;
    switch (file.ExportKind) {
        case 1:
            // Without a temporary directory the name would land at the file system root.
            if (!ctx.temp_dir.empty()) result = Export(file, KindGate(file, ctx), KindName(file));
            break;
        case 2:
            result = Export(file, KindGate(file, ctx), KindName(file));
            break;
        case 3: {
            // Kind 3 is refused in secure mode even when the name itself would pass the check
            // above.
            if (ctx.secure_mode) {
                report("In secure mode you cannot export a data file to an indicated directory.");
                return false;
            }
            // The directory is created before the write; its result is not checked here.
            if (!file.Folder.empty()) FileGate{}.CreateDirectory(file.Folder);
            result = Export(file, KindGate(file, ctx), KindName(file));
            break;
        }
        // An unknown kind leaves the result at kFailed, and FreeAfterExport still applies below.
        default:
            break;
    }
    // A refusal by the gate returns before FreeAfterExport, so the data stays loaded.
    if (result == GateResult::kRefused) {
        report("In secure mode you cannot export a data file to " + file.FileName);
        return false;
    }
    if (result == GateResult::kDone) file.written = true;
    // Applied after a completed write and after a plain failure alike, so the bytes are dropped
    // even when nothing was written.
    if (file.FreeAfterExport) DiscardIncludedFile(file);
    return result == GateResult::kDone;
}

bool RemoveIncludedFile(const CDataFile& file, const IncludedFileContext& ctx) {
    if (!file.RemoveAtEnd) return true;
    // Never exported by this run (it was there before, or the export failed): not ours.
    if (!file.written) return true;
    // In secure mode a name that fails the check is not deleted, and false is returned.
    if (ctx.secure_mode && !IsConfinedName(file.FileName)) return false;
    switch (file.ExportKind) {
        case 0:
            return true;
        case 1:
            // Without a temporary directory nothing is deleted, matching the export, which also
            // wrote nothing in that case.
            return !ctx.temp_dir.empty() &&
                   KindGate(file, ctx).Delete(KindName(file)) == GateResult::kDone;
        case 2:
            return KindGate(file, ctx).Delete(KindName(file)) == GateResult::kDone;
        case 3:
            if (ctx.secure_mode) return false;
            return KindGate(file, ctx).Delete(KindName(file)) == GateResult::kDone;
        default:
            return false;
    }
}

bool ExportAll(std::vector<CDataFile>& files, const IncludedFileContext& ctx) {
    // Results are ignored, so one failed export does not stop the rest.
    for (CDataFile& f : files) ExportIncludedFile(f, ctx);
    return true;
}

bool RemoveAll(const std::vector<CDataFile>& files, const IncludedFileContext& ctx) {
    for (const CDataFile& f : files) RemoveIncludedFile(f, ctx);
    return true;
}

std::string ExportIncludedFileByName(std::vector<CDataFile>& files, std::string_view name,
                                     const IncludedFileContext& ctx) {
    CDataFile* f = GetIncludedFile(files, FindIncludedFile(files, name));
    // Only a missing name is returned as an error; export failures surface only through
    // ctx.report_error.
    if (!f) return "Trying to export non-existing file.";
    ExportIncludedFile(*f, ctx);
    return {};
}

std::string ExportIncludedFileToLocation(std::vector<CDataFile>& files, std::string_view name,
                                         const std::string& location,
                                         const IncludedFileContext& ctx) {
    CDataFile* f = GetIncludedFile(files, FindIncludedFile(files, name));
    if (!f) return "Trying to export non-existing file.";
    // The existence check comes first, so a missing name is reported even in secure mode.
    if (ctx.secure_mode) return "In secure mode you cannot export a file to a location.";
    // The result is ignored; this export sets no `written` flag and does not apply
    // FreeAfterExport.
    ExportFile(*f, location);
    return {};
}

std::string DiscardIncludedFileByName(std::vector<CDataFile>& files, std::string_view name) {
    CDataFile* f = GetIncludedFile(files, FindIncludedFile(files, name));
    if (!f) return "Trying to discard non-existing file.";
    DiscardIncludedFile(*f);
    return {};
}

}  // namespace tb
