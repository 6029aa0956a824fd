// The sanitizer runtime's defaults for every program of a sanitized build (CMakeLists.txt adds
// this file to each of them); ASAN_OPTIONS in the environment still overrides them.
//
// The runtime's hook on __tls_get_addr sizes a shared library's thread-local block from a
// header the C library no longer writes: a block that malloc happens to place 16 bytes past a
// 4 KiB boundary has the allocator's own header read as its start and length, and the leak
// check at exit then crashes scanning that range. The GL driver's code generator keeps such a
// block, so any run that draws could end that way, one run in a few hundred. Without the hook
// the leak check still reaches those blocks: they are heap blocks the thread's table of TLS
// blocks points to.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
