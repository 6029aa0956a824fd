// The wasm C library has no openat2 (nor SYS_openat2, so its users take their openat path).
#pragma once
