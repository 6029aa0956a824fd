// The leak check a sanitized program runs at exit gets through the thread-local blocks of the
// shared libraries it loaded (the GL driver's among them) wherever malloc put them. The test
// starts this binary again, running no tests, with a library's block placed 16 bytes past a
// 4 KiB boundary: there the sanitizer runtime's hook on __tls_get_addr takes the allocator's
// header for the block's start and length, and the leak check crashed scanning them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "harness.h"

namespace tb {
namespace {

const char* const kPlaceBlock = "TAMBERLO_PLACE_TLS_BLOCK";
constexpr uintptr_t kMisreadOffset = 16;  // in a 4 KiB page

// The blocks taken while looking for the place, kept reachable so that they are no leak.
void* held[1 << 14];

// In the started copy, before main: loads the library, takes blocks of the size of its
// thread-local block until malloc hands out one at the misread offset, gives that one back
// (with no quarantine it is the next block of its size) and has the library's first call
// allocate its block there. Prints the block's offset in its page.
struct PlaceBlock {
    PlaceBlock() {
        const char* library = std::getenv(kPlaceBlock);
        if (!library) return;
        void* handle = dlopen(library, RTLD_NOW);
        void* symbol = handle ? dlsym(handle, "thread_state_address") : nullptr;
        if (!symbol) return;
        for (void*& block : held) {
            block = std::malloc(8);  // the library's 8 bytes of thread-local state
            if (reinterpret_cast<uintptr_t>(block) % 4096 == kMisreadOffset) {
                std::free(block);
                block = nullptr;
                break;
            }
        }
        void* state = reinterpret_cast<void* (*)()>(symbol)();
        std::printf("offset %zu\n", size_t(reinterpret_cast<uintptr_t>(state) % 4096));
        std::fflush(stdout);  // a crash at exit would lose it
    }
} place_block;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TB_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TB_ASAN 1
#endif

TEST(LeakCheckAtExit, GetsThroughALibrarysThreadLocalBlockAnywhereInTheHeap) {
#ifndef TB_ASAN
    GTEST_SKIP() << "the block is placed with the sanitizer runtime's allocator";
#endif
    std::string options = "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
    if (const char* set = std::getenv("ASAN_OPTIONS")) options = set + (":" + options);
    const test::ProcessResult r = test::RunProgram(
        "/usr/bin/env",
        {"ASAN_OPTIONS=" + options, std::string(kPlaceBlock) + "=" + TAMBERLO_TEST_NATIVE,
         std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=-*"});
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "offset " + std::to_string(kMisreadOffset));
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

}  // namespace
}  // namespace tb
