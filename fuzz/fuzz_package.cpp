// libFuzzer target over extension packages: the bytes are read as a game file's package list,
// once without writing anything and once writing the packages' files into a scratch folder,
// as a run does into its temporary directory. Nothing may be written outside that folder.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "gamefile/stream.h"
#include "resources/extension_package.h"

namespace fs = std::filesystem;

namespace {

// The run's temporary directory stand-in, emptied after each input and removed at exit.
struct ScratchFolder {
    fs::path path;
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "fuzz_package.XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        path = pattern;
        fs::create_directories(path / "temp");
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

const fs::path& Scratch() {
    static const ScratchFolder folder;
    return folder.path;
}

// Reads the list as the game-file loader does; a truncated list raises StreamError.
void Read(const uint8_t* data, size_t size, const std::string& temp_dir) {
    tb::CStream s(std::vector<uint8_t>(data, data + size));
    std::vector<tb::CExtensionPackage> packages;
    try {
        if (!tb::LoadExtensionPackages(s, packages, temp_dir)) return;
    } catch (const tb::StreamError&) {
        return;
    }
    // What a run asks of a loaded list.
    for (const auto& p : packages)
        for (const auto& f : p.files)
            for (const auto& fn : f.functions) {
                const int id = tb::FindExtensionFunction(packages, fn.name);
                tb::ExtensionFunctionArgCount(packages, id);
                tb::ExtensionFunctionName(packages, fn.id);
            }
    // Written back, the list reads again as the same packages.
    tb::CStream out;
    tb::WriteExtensionPackages(out, packages);
    out.pos = 0;
    std::vector<tb::CExtensionPackage> again;
    if (!tb::LoadExtensionPackages(out, again, "") || again != packages) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Read(data, size, "");
    const fs::path& scratch = Scratch();
    if (scratch.empty()) return 0;
    Read(data, size, (scratch / "temp").string());
    std::error_code ec;
    // Only the temporary directory may have been written to.
    for (const auto& entry : fs::directory_iterator(scratch, ec))
        if (entry.path().filename() != "temp") __builtin_trap();
    for (const auto& entry : fs::directory_iterator(scratch / "temp", ec))
        fs::remove_all(entry, ec);
    return 0;
}
