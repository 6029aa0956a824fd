// C library functions the wasm C library (single-threaded, without processes) lacks and the
// libraries linked here call, each answering as the platform is.
#include <errno.h>
#include <spawn.h>
#include <threads.h>

extern "C" {

// A browser (and node's wasm) has no processes to start: every spawn fails, as one of a
// program that cannot be run does, and execute_program, execute_shell and printing say so.
// The C library has posix_spawn (failing so) but not the variant that searches the path.
int posix_spawnp(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                 char* const[], char* const[]) {
    return ENOSYS;
}

// Thread-specific storage (the sound library keeps its current context there). The C library
// has pieces of it that expect a thread structure the single-threaded build never sets up;
// with one thread, a key is one slot.
namespace {
constexpr unsigned kKeys = 128;
void* g_values[kKeys];
bool g_used[kKeys];
}  // namespace

int tss_create(tss_t* key, tss_dtor_t) {
    for (unsigned k = 0; k < kKeys; ++k) {
        if (g_used[k]) continue;
        g_used[k] = true;
        g_values[k] = nullptr;
        *key = k;
        return thrd_success;
    }
    return thrd_error;
}

void tss_delete(tss_t key) {
    if (key < kKeys) g_used[key] = false;
}

void* tss_get(tss_t key) {
    return key < kKeys && g_used[key] ? g_values[key] : nullptr;
}

int tss_set(tss_t key, void* value) {
    if (key >= kKeys || !g_used[key]) return thrd_error;
    g_values[key] = value;
    return thrd_success;
}

}  // extern "C"
