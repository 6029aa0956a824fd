// The GL driver of every test process (and of the runners the tests start) draws on the calling
// thread with no helper threads: LeakSanitizer stops the world at exit to look for leaks, and a
// driver thread still alive then (the rasteriser's workers and its compute pool, the shader
// cache's writer) can crash its tracer. The GL command thread is off by default for this
// driver; naming it in the environment would make the driver say so on standard error. Set before
// any test starts a device, so it holds however the tests are run (ctest, the binary alone, a
// debugger).
#include <stdlib.h>

namespace {

struct SingleThreadedGl {
    SingleThreadedGl() {
        setenv("LP_NUM_THREADS", "0", 1);                // rasteriser and compute workers
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);  // the disk cache's writer
        // The software driver even where a GPU is visible: its drivers keep queues of their own.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    }
};

const SingleThreadedGl single_threaded_gl;

}  // namespace
