// The cost of one guarded foreign call against a plain call through a function pointer, for
// a two-real and a string-returning function of the test library.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <string>

#include "extensions/native_calls.h"

namespace {

// Opens the test native library once per benchmark run. When the library fails to open, Entry
// returns null for every name.
struct Library {
    std::unique_ptr<tb::NativeLibrary> library = tb::NativeLibrary::Open(TAMBERLO_TEST_NATIVE);
    void* Entry(const char* name) { return library ? library->Function(name) : nullptr; }
};

void GuardedRealCall(benchmark::State& state) {
    Library lib;
    const bool reals[2] = {false, false};
    // The flag array has one entry per argument. Here both arguments are reals, so neither flag is
    // set, and the final false goes with a real result.
    tb::NativeFunction f(lib.Entry("f_rr_r"), 2, reals, false);
    tb::NativeCallGuard guard;
    tb::NativeArgument args[2];
    args[0].real = 1.5;
    args[1].real = 2;
    double real = 0;
    std::string text;
    // The guard, the arguments and the result holders are all built before the loop, so each
    // iteration times only the guarded call.
    for (auto _ : state) {
        f.Call(guard, args, real, text);
        benchmark::DoNotOptimize(real);
    }
}
BENCHMARK(GuardedRealCall);

void GuardedStringCall(benchmark::State& state) {
    Library lib;
    const bool strings[1] = {true};
    tb::NativeFunction f(lib.Entry("greet"), 1, strings, true);
    tb::NativeCallGuard guard;
    tb::NativeArgument args[1];
    args[0].text = "player";
    double real = 0;
    std::string text;
    for (auto _ : state) {
        f.Call(guard, args, real, text);
        // Keeping the returned text's buffer observable stops the string result from being dropped
        // as unused.
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(GuardedStringCall);

void PlainPointerCall(benchmark::State& state) {
    Library lib;
    // The baseline casts the entry to its real signature and calls it with no guard and no
    // argument packing.
    auto f = reinterpret_cast<double (*)(double, double)>(lib.Entry("f_rr_r"));
    double a = 1.5, b = 2;
    for (auto _ : state) {
        // Marking `a` as changed on every iteration stops the compiler from treating the call as
        // constant and hoisting it out of the loop.
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(f(a, b));
    }
}
BENCHMARK(PlainPointerCall);

}  // namespace

BENCHMARK_MAIN();
