// The system services: registry writes (each one synced to disk) and reads, text-file numbers,
// binary bytes and INI reads.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "system/binary_file.h"
#include "system/file_gate.h"
#include "system/ini_file.h"
#include "system/registry.h"
#include "system/text_file.h"

namespace tb {
namespace {

namespace fs = std::filesystem;

// The folder name carries the process id, so separate runs do not share files. Removal passes an
// error_code, so the destructor does not throw.
struct Folder {
    fs::path path = fs::temp_directory_path() / ("tb_bench_system_" + std::to_string(getpid()));
    Folder() { fs::create_directories(path); }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

void BM_RegistryWriteReal(benchmark::State& state) {
    Folder f;
    Registry reg((f.path / "registry.db").string());
    int64_t i = 0;
    // The names cycle through V0 to V99, so the key never holds more than 100 values.
    for (auto _ : state)
        reg.WriteReal("\\Software\\Plumwright\\1", "V" + std::to_string(i++ % 100), double(i));
    // One item is one write.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegistryWriteReal)->Unit(benchmark::kMicrosecond);

void BM_RegistryReadString(benchmark::State& state) {
    Folder f;
    Registry reg((f.path / "registry.db").string());
    // The 100 values are written before timing starts.
    for (int i = 0; i < 100; ++i)
        reg.WriteString("\\Software\\Plumwright\\Scores\\1", "Rank" + std::to_string(i),
                        "ABCDEFGHIJKLMNOP");
    int64_t i = 0;
    // The key path and value names are read in lower case but were written in mixed case, so every
    // lookup goes through Registry's own name matching.
    for (auto _ : state)
        benchmark::DoNotOptimize(
            reg.ReadString("software\\plumwright\\scores\\1", "rank" + std::to_string(i++ % 100)));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegistryReadString)->Unit(benchmark::kMicrosecond);

void BM_TextFileReadReal(benchmark::State& state) {
    Folder f;
    std::string file = (f.path / "numbers.txt").string();
    {
        TextFile out;
        // release() hands the descriptor from the gate's result to the TextFile.
        out.OpenWrite(FileGate{}.Open(file, O_WRONLY | O_CREAT | O_TRUNC).fd.release(), false);
        for (int i = 0; i < 100000; ++i) out.Write(TextFileRealText(i * 0.37) + "\r\n");
        out.Close();
    }
    for (auto _ : state) {
        TextFile in;
        in.OpenRead(file);
        double sum = 0, v;
        // Each turn reads the number, then the rest of its line with the CRLF, until Eof.
        while (!in.Eof()) {
            in.ReadReal(v);
            in.ReadLine();
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    // One iteration reads 100000 numbers.
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_TextFileReadReal)->Unit(benchmark::kMillisecond);

void BM_BinaryReadByte(benchmark::State& state) {
    Folder f;
    std::string file = (f.path / "bytes.bin").string();
    {
        BinaryFile out;
        out.Open(FileGate{}.Open(file, O_WRONLY | O_CREAT).fd.release());
        // Writes 1 << 20 = 1,048,576 bytes, whose values run through i mod 256.
        for (int i = 0; i < 1 << 20; ++i) out.WriteByte(uint8_t(i));
    }
    for (auto _ : state) {
        BinaryFile in;
        in.Open(FileGate{}.Open(file, O_RDONLY).fd.release());
        uint8_t b;
        int64_t sum = 0;
        while (in.ReadByte(b)) sum += b;
        benchmark::DoNotOptimize(sum);
    }
    // Shifting by 20 counts 1,048,576 bytes for each iteration.
    state.SetItemsProcessed(state.iterations() << 20);
}
BENCHMARK(BM_BinaryReadByte)->Unit(benchmark::kMillisecond);

void BM_IniRead(benchmark::State& state) {
    Folder f;
    std::string file = (f.path / "game.ini").string();
    {
        // The 200 entries, 10 sections of 20 keys, are written in a scope that closes before the
        // reading IniFile is made.
        IniFile ini(FileGate{}, file);
        for (int s = 0; s < 10; ++s)
            for (int k = 0; k < 20; ++k)
                ini.Write("Section" + std::to_string(s), "Key" + std::to_string(k),
                          std::to_string(k));
    }
    IniFile ini(FileGate{}, file);
    int64_t i = 0;
    for (auto _ : state) {
        // The pair (i % 10, i % 20) repeats every 20 iterations, so only 20 of the 200 entries are
        // ever read. The names are in lower case, unlike the written ones.
        benchmark::DoNotOptimize(
            ini.Read("section" + std::to_string(i % 10), "key" + std::to_string(i % 20)));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IniRead)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tb

// Supplies main, which runs every registered benchmark.
BENCHMARK_MAIN();
