#include "world/instance_pool.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

namespace tb::instance_pool {

namespace {

// Chunks are aligned to their size, so a slot finds its chunk by masking its address. The first
// cache line of a chunk points at the chunk's bookkeeping; the slots follow. A chunk is one huge
// page where the system offers them: walks over many instances then miss the address
// translation cache once per chunk instead of once per few instances.
constexpr size_t kChunkBytes = size_t(1) << 21;
constexpr size_t kLine = 64;

struct Chunk {
    char* base = nullptr;
    size_t index = 0;            // in Pool::chunks
    uint32_t used = 0;           // live slots
    uint32_t bumped = 0;         // slots handed out at least once; those past it are untouched
    std::vector<uint32_t> free;  // slots below `bumped` given back, most recent last
};

class Pool {
  public:
    void* Allocate(size_t size) {
        if (slot_ == 0) {
            slot_ = (size + kLine - 1) / kLine * kLine;
            per_chunk_ = uint32_t((kChunkBytes - kLine) / slot_);
        }
        if (size > slot_ || per_chunk_ == 0) std::abort();  // only instances live here
        // The oldest chunk with room first, so the instances stay packed in making order.
        while (first_open_ < chunks_.size() && Full(*chunks_[first_open_])) ++first_open_;
        if (first_open_ == chunks_.size()) Open();
        Chunk& c = *chunks_[first_open_];
        uint32_t slot;
        if (!c.free.empty()) {
            slot = c.free.back();
            c.free.pop_back();
        } else {
            slot = c.bumped++;
        }
        ++c.used;
        ++live_;
        char* p = c.base + kLine + size_t(slot) * slot_;
        ASAN_UNPOISON_MEMORY_REGION(p, slot_);
        return p;
    }

    void Free(void* p) {
        if (!p) return;
        char* base =
            reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(kChunkBytes - 1));
        Chunk& c = **reinterpret_cast<Chunk**>(base);
        const uint32_t slot = uint32_t((static_cast<char*>(p) - base - kLine) / slot_);
        ASAN_POISON_MEMORY_REGION(p, slot_);
        c.free.push_back(slot);
        --c.used;
        --live_;
        first_open_ = std::min(first_open_, c.index);
        if (c.used == 0) Close(c);
    }

    Stats GetStats() const { return {chunks_.size() + (spare_ ? 1 : 0), live_}; }

  private:
    bool Full(const Chunk& c) const { return c.free.empty() && c.bumped == per_chunk_; }

    void Open() {
        Chunk* c = spare_;
        spare_ = nullptr;
        if (!c) {
            void* memory = std::aligned_alloc(kChunkBytes, kChunkBytes);
            if (!memory) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
            madvise(memory, kChunkBytes, MADV_HUGEPAGE);  // a hint; refused is fine
#endif
            c = new Chunk;
            c->base = static_cast<char*>(memory);
            *reinterpret_cast<Chunk**>(c->base) = c;
            ASAN_POISON_MEMORY_REGION(c->base + kLine, kChunkBytes - kLine);
        }
        c->index = chunks_.size();
        chunks_.push_back(c);
    }

    // An empty chunk: one is kept for the next instances, so that a count going up and down
    // across a chunk's edge does not ask the system for memory every time.
    void Close(Chunk& c) {
        chunks_.erase(chunks_.begin() + ptrdiff_t(c.index));
        for (size_t k = c.index; k < chunks_.size(); ++k) chunks_[k]->index = k;
        c.free.clear();
        c.bumped = 0;
        if (!spare_) {
            spare_ = &c;
            return;
        }
        std::free(c.base);
        delete &c;
    }

    size_t slot_ = 0;
    uint32_t per_chunk_ = 0;
    std::vector<Chunk*> chunks_;  // in the order they were opened
    size_t first_open_ = 0;       // no chunk before this one has a free slot
    Chunk* spare_ = nullptr;
    size_t live_ = 0;
};

// Never destroyed: instances held by other statics may be deleted during exit.
Pool& ThePool() {
    static Pool* pool = new Pool;
    return *pool;
}

}  // namespace

void* Allocate(size_t size) {
    return ThePool().Allocate(size);
}

void Free(void* p) {
    ThePool().Free(p);
}

Stats GetStats() {
    return ThePool().GetStats();
}

}  // namespace tb::instance_pool
