// Storage of instances: slots in large contiguous chunks instead of one heap block each, so the
// instances made one after the other lie one after the other in memory and the walks over them
// read memory in order. Addresses are stable: a slot is reused only after its instance is
// deleted, exactly as a heap block would be.
#pragma once

#include <cstddef>

namespace tb::instance_pool {

// One slot of `size` bytes (the instance's size), aligned to a cache line. Instances are made
// and deleted only on the game's thread.
void* Allocate(size_t size);
void Free(void* p);

struct Stats {
    size_t chunks = 0;  // chunks held, the spare one included
    size_t live = 0;    // slots in use
};
Stats GetStats();

}  // namespace tb::instance_pool
