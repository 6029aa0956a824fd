/*
 * Reads and writes the game file's list of extension packages and puts their files to use. Each
 * package holds its file records, with their functions and constants, followed by one scrambled
 * contents block. That block carries a compressed entry, in file order, for each file whose kind
 * is not kNoContents. After loading, script files are cut into per-function code by
 * SplitScriptFile. When temp_dir is given, library and other files are written below it once their
 * names pass the path checks. The lookups at the end search all packages in order, by name or by
 * id.
 */
#include "resources/extension_package.h"

#include <filesystem>
#include <system_error>

#include "system/file_bytes.h"
#include "system/paths.h"

namespace tb {

namespace fs = std::filesystem;

namespace {

// Every record level (list, package, file, function, constant) begins with this same version.
constexpr int32_t kVersion = 700;
// The least each record takes: its integers and string lengths.
constexpr size_t kMinPackageBytes = 5 * 4;
// A file record: version, three string lengths, kind and the two counts.
constexpr size_t kMinFileBytes = 7 * 4;
// Version, two string lengths, convention, id and argument count, then every argument type slot
// and the result type.
constexpr size_t kMinFunctionBytes = (6 + CExtensionFunction::kArgumentSlots + 1) * 4;
// Version and two string lengths.
constexpr size_t kMinConstantBytes = 3 * 4;
// Seed of the contents blocks we write; readers take it from the block itself.
constexpr int32_t kWriteSeed = 4711;
// The contents block is scrambled from here on; the byte before stays plain.
constexpr int64_t kScrambleStart = 5;

// Drops bytes up to and including space from both ends; the uint8_t cast keeps bytes above 127
// from counting as negative.
std::string Trim(std::string_view v) {
    size_t b = 0, e = v.size();
    while (b < e && uint8_t(v[b]) <= ' ') ++b;
    while (e > b && uint8_t(v[e - 1]) <= ' ') --e;
    return std::string(v.substr(b, e - b));
}

bool HasContents(const CExtensionFile& f) {
    return f.kind != CExtensionFile::kNoContents;
}

// A name from the game file that stays below the folder it is joined to.
bool IsSafeRelative(std::string_view name) {
    // An empty name stands for the folder itself.
    if (name.empty()) return true;
    if (name[0] == '/' || name[0] == '\\') return false;
    // A colon as the second character marks a drive path such as "C:x".
    if (name.size() >= 2 && name[1] == ':') return false;  // drive letter
    size_t start = 0;
    // Each part between separators is checked, including an empty last one, and only a part
    // exactly ".." is refused, so "a..b" passes; start reaching size() + 1 ends the loop.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == name.npos) end = name.size();
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

bool IsSafeFileName(std::string_view name) {
    // Also refuses a name ending in a separator, which would name a folder rather than a file.
    return !name.empty() && name.back() != '/' && name.back() != '\\' && IsSafeRelative(name);
}

// First match in package, file and function order; the pointer stays valid only while packages is
// unchanged.
const CExtensionFunction* FindById(const std::vector<CExtensionPackage>& packages, int id) {
    for (const CExtensionPackage& p : packages)
        for (const CExtensionFile& f : p.files)
            for (const CExtensionFunction& fn : f.functions)
                if (fn.id == id) return &fn;
    return nullptr;
}

}  // namespace

bool CExtensionConstant::LoadFromStream(CStream& s) {
    *this = CExtensionConstant();
    // The fields are reset before the version check, so a false return leaves an empty constant.
    if (ReadInteger(s) != kVersion) return false;
    name = ReadString(s);
    value = ReadString(s);
    return true;
}

void CExtensionConstant::WriteToStream(CStream& s) const {
    WriteInteger(s, kVersion);
    WriteString(s, name);
    WriteString(s, value);
}

bool CExtensionFunction::LoadFromStream(CStream& s) {
    *this = CExtensionFunction();
    if (ReadInteger(s) != kVersion) return false;
    name = Trim(ReadString(s));
    external_name = Trim(ReadString(s));
    // Falling back to name lets SplitScriptFile still match the function's section.
    if (external_name.empty()) external_name = name;
    calling_convention = ReadInteger(s);
    id = ReadInteger(s);
    argument_count = ReadInteger(s);
    // All slots are read whatever argument_count says.
    for (int32_t& t : argument_types) t = ReadInteger(s);
    // Calls with more than four arguments only pass reals.
    if (argument_count > 4) argument_types.fill(2);
    result_type = ReadInteger(s);
    // Any result type other than 1 or 2, including 0 and negatives, becomes 2.
    if (result_type <= 0 || result_type > 2) result_type = 2;
    return true;
}

void CExtensionFunction::WriteToStream(CStream& s) const {
    WriteInteger(s, kVersion);
    WriteString(s, name);
    WriteString(s, external_name);
    WriteInteger(s, calling_convention);
    WriteInteger(s, id);
    WriteInteger(s, argument_count);
    for (int32_t t : argument_types) WriteInteger(s, t);
    WriteInteger(s, result_type);
}

bool CExtensionFile::LoadFromStream(CStream& s) {
    *this = CExtensionFile();
    if (ReadInteger(s) != kVersion) return false;
    file_name = ReadString(s);
    kind = ReadInteger(s);
    init_function = ReadString(s);
    final_function = ReadString(s);
    // Functions precede constants; a failing entry stops the file with what was read so far.
    int32_t functions_count = ReadCount(s, kMinFunctionBytes);
    for (int32_t i = 0; i < functions_count; ++i) {
        CExtensionFunction fn;
        if (!fn.LoadFromStream(s)) return false;
        functions.push_back(std::move(fn));
    }
    int32_t constants_count = ReadCount(s, kMinConstantBytes);
    for (int32_t i = 0; i < constants_count; ++i) {
        CExtensionConstant c;
        if (!c.LoadFromStream(s)) return false;
        constants.push_back(std::move(c));
    }
    return true;
}

void CExtensionFile::WriteToStream(CStream& s) const {
    WriteInteger(s, kVersion);
    WriteString(s, file_name);
    WriteInteger(s, kind);
    WriteString(s, init_function);
    WriteString(s, final_function);
    WriteInteger(s, int32_t(functions.size()));
    for (const CExtensionFunction& fn : functions) fn.WriteToStream(s);
    WriteInteger(s, int32_t(constants.size()));
    for (const CExtensionConstant& c : constants) c.WriteToStream(s);
}

bool CExtensionPackage::LoadFromStream(CStream& s) {
    *this = CExtensionPackage();
    if (ReadInteger(s) != kVersion) return false;
    name = ReadString(s);
    folder_name = ReadString(s);
    int32_t count = ReadCount(s, kMinFileBytes);
    for (int32_t i = 0; i < count; ++i) {
        CExtensionFile f;
        if (!f.LoadFromStream(s)) return false;
        files.push_back(std::move(f));
    }
    // The block follows all file records of the package; its first four bytes, read plain, are the
    // seed.
    CStream block = ReadStored(s);
    if (block.Size() >= 4) {
        int32_t seed = ReadInteger(block);
        DescrambleSubstitute(block, seed, kScrambleStart, 0);
    } else {
        block.pos = block.Size();  // no seed: any file that needs a block is truncated
    }
    for (CExtensionFile& f : files) {
        // One compressed entry per file with contents, in file order, matching WriteToStream;
        // kNoContents files take none.
        if (HasContents(f)) f.contents = ReadCompressed(block).data;
        // Runs for every file, so functions of non-script files get their code cleared.
        SplitScriptFile(f);
    }
    return true;
}

void CExtensionPackage::WriteToStream(CStream& s) const {
    WriteInteger(s, kVersion);
    WriteString(s, name);
    WriteString(s, folder_name);
    WriteInteger(s, int32_t(files.size()));
    for (const CExtensionFile& f : files) f.WriteToStream(s);
    CStream block;
    // Always written with kWriteSeed, since readers take the seed from the block.
    WriteInteger(block, kWriteSeed);
    for (const CExtensionFile& f : files)
        if (HasContents(f)) WriteCompressed(block, f.contents.data(), f.contents.size());
    // Scrambled once all entries are in, then stored as one block for ReadStored to take back.
    ScrambleSubstitute(block, kWriteSeed, kScrambleStart, 0);
    WriteStored(s, block.data.data(), block.data.size());
}

void SplitScriptFile(CExtensionFile& file) {
    // Clearing first means a function without a matching section, or in a non-script file, ends
    // with empty code.
    for (CExtensionFunction& fn : file.functions) fn.code.clear();
    if (file.kind != CExtensionFile::kScript) return;

    std::vector<std::string> lines;
    std::string line;
    // Carriage returns end lines and line feeds are dropped, so CRLF and a lone CR both split
    // lines while LF-only text stays a single line.
    for (uint8_t c : file.contents) {
        if (c == '\n') continue;
        if (c == '\r') {
            lines.push_back(std::move(line));
            line.clear();
        } else {
            line += char(c);
        }
    }
    // A last line without a CR is kept unless empty; empty lines ended by a CR are kept.
    if (!line.empty()) lines.push_back(std::move(line));

    // Every function with that external name gets the text, and a later section of the same name
    // overwrites an earlier one.
    auto assign = [&](const std::string& section, const std::string& text) {
        for (CExtensionFunction& fn : file.functions)
            if (fn.external_name == section) fn.code = text;
    };
    bool in_section = false;
    std::string section, text;
    bool first_line = true;
    for (const std::string& l : lines) {
        // Text before the first header is ignored; the rest of the line is trimmed, so "#define
        // foo " names section "foo".
        if (l.starts_with("#define")) {
            if (in_section) assign(section, text);
            in_section = true;
            section = Trim(std::string_view(l).substr(7));
            text.clear();
            first_line = true;
        } else if (in_section) {
            // Lines are rejoined with CRLF and no trailing one: lines "a" and "b" give "a\r\nb".
            if (!first_line) text += "\r\n";
            text += l;
            first_line = false;
        }
    }
    if (in_section) assign(section, text);
}

bool WriteExtensionFiles(const CExtensionPackage& package, const std::string& temp_dir) {
    // All names are checked before anything is created, so an unsafe name leaves the disk
    // untouched; an empty folder_name writes straight into temp_dir.
    if (temp_dir.empty() || !IsSafeRelative(package.folder_name)) return false;
    for (const CExtensionFile& f : package.files) {
        // Only library and other kinds go to disk; script contents live in their functions.
        bool written = f.kind == CExtensionFile::kLibrary || f.kind == CExtensionFile::kOther;
        if (written && !IsSafeFileName(f.file_name)) return false;
    }
    std::string folder = HostPath(JoinPath(temp_dir, package.folder_name));
    std::error_code ec;
    // Errors from create_directories are ignored and the is_directory test decides.
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) return false;
    for (const CExtensionFile& f : package.files) {
        if (f.kind != CExtensionFile::kLibrary && f.kind != CExtensionFile::kOther) continue;
        std::string path = HostPath(JoinPath(folder, f.file_name));
        // file_name may contain separators, so its own parent folders are made.
        fs::create_directories(fs::path(path).parent_path(), ec);
        // A failure stops at this file, and files already written stay on disk.
        if (!WriteFileAtomically(path, f.contents)) return false;
    }
    return true;
}

bool LoadExtensionPackages(CStream& s, std::vector<CExtensionPackage>& packages,
                           const std::string& temp_dir) {
    packages.clear();
    if (ReadInteger(s) != kVersion) return false;
    int32_t count = ReadCount(s, kMinPackageBytes);
    for (int32_t i = 0; i < count; ++i) {
        CExtensionPackage p;
        if (!p.LoadFromStream(s)) return false;
        // Files are written right after each package is read, so a failure leaves earlier
        // packages' files on disk and packages holding those read so far.
        if (!temp_dir.empty() && !WriteExtensionFiles(p, temp_dir)) return false;
        packages.push_back(std::move(p));
    }
    return true;
}

void WriteExtensionPackages(CStream& s, const std::vector<CExtensionPackage>& packages) {
    WriteInteger(s, kVersion);
    WriteInteger(s, int32_t(packages.size()));
    for (const CExtensionPackage& p : packages) p.WriteToStream(s);
}

// Names compare exactly; the first match in package, file and function order wins.
int FindExtensionFunction(const std::vector<CExtensionPackage>& packages, std::string_view name) {
    for (const CExtensionPackage& p : packages)
        for (const CExtensionFile& f : p.files)
            for (const CExtensionFunction& fn : f.functions)
                if (fn.name == name) return fn.id;
    return -1;
}

int ExtensionFunctionArgCount(const std::vector<CExtensionPackage>& packages, int id) {
    const CExtensionFunction* fn = FindById(packages, id);
    // A known function can also have 0 arguments, so this value alone does not tell an unknown id
    // apart.
    return fn ? fn->argument_count : 0;
}

std::string ExtensionFunctionName(const std::vector<CExtensionPackage>& packages, int id) {
    const CExtensionFunction* fn = FindById(packages, id);
    return fn ? fn->name : std::string();
}

}  // namespace tb
