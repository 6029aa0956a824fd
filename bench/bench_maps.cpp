// The map alone, without the interpreter: real keys added in scrambled order then all looked
// up, counting keys added in order, and text keys.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ds/map.h"

namespace tb {
namespace {

// Key i is (i * 7919) % n. Since 7919 is prime and divides neither size, this visits every number
// in 0..n-1 exactly once. For n = 1000 the keys begin 0, 919, 838, so each lookup of 0..n-1 below
// finds a key.
void ScrambledReals(benchmark::State& state) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        CDS_Map m;
        for (int64_t i = 0; i < n; ++i)
            m.Add(RValue::Real(double((i * 7919) % n)), RValue::Real(double(i)));
        double total = 0;
        for (int64_t i = 0; i < n; ++i) total += m.FindValue(RValue::Real(double(i))).real;
        benchmark::DoNotOptimize(total);
    }
    // Items are counted as n per iteration, so the reported rate is per key, with each key both
    // added and looked up once.
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(ScrambledReals)->Arg(1000)->Arg(100000);

// Keys arrive in rising order with values equal to the keys, so the total is n(n-1)/2.
void CountingReals(benchmark::State& state) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        CDS_Map m;
        for (int64_t i = 0; i < n; ++i) m.Add(RValue::Real(double(i)), RValue::Real(double(i)));
        double total = 0;
        for (int64_t i = 0; i < n; ++i) total += m.FindValue(RValue::Real(double(i))).real;
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(CountingReals)->Arg(100000);

// Fractional keys never take the dense part.
void FractionalReals(benchmark::State& state) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        CDS_Map m;
        for (int64_t i = 0; i < n; ++i)
            m.Add(RValue::Real(double((i * 7919) % n) + 0.25), RValue::Real(double(i)));
        double total = 0;
        // The lookups use the same 0.25 offset as the keys, so every one of them finds its entry.
        for (int64_t i = 0; i < n; ++i) total += m.FindValue(RValue::Real(double(i) + 0.25)).real;
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(FractionalReals)->Arg(100000);

void TextKeys(benchmark::State& state) {
    const int64_t n = state.range(0);
    // The text keys are built once, outside the timed loop, so creating the strings is not
    // measured. Every iteration adds the same key values.
    std::vector<RValue> keys;
    for (int64_t i = 0; i < n; ++i) keys.push_back(RValue::String("key" + std::to_string(i)));
    for (auto _ : state) {
        CDS_Map m;
        for (int64_t i = 0; i < n; ++i)
            m.Add(keys[size_t((i * 7919) % n)], RValue::Real(double(i)));
        double total = 0;
        // The keys were added in scrambled order but are looked up in index order, so lookups do
        // not follow insertion order.
        for (int64_t i = 0; i < n; ++i) total += m.FindValue(keys[size_t(i)]).real;
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(TextKeys)->Arg(20000);

}  // namespace
}  // namespace tb

BENCHMARK_MAIN();
