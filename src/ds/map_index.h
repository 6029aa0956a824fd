// A hash of a map's keys by precision cell, so that a lookup gathers every stored key equal
// to it within the precision without an ordered search.
//
// A real falls in cell round(x / w), with w a power of two at least 48 times the precision:
// a key equal to x lies in x's cell or, when x is near its edge, in the neighbouring one.
// Reals so large that neighbouring doubles are further apart than the precision are
// hashed by their bits, texts by their bytes. NaN and the infinities equal no key, so they
// are left out.
//
// Open addressing with Robin Hood order (every entry sits at most as far from its home as
// the entries before it), so a scan for a cell stops at the first entry homed after it.
// Integer keys have neighbouring homes two slots apart: counting loops stay in the cache.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "script/value.h"

namespace tb {

class MapIndex {
  public:
    // Whether the index holds every key and its cells serve precision `eps`.
    bool Fits(double eps) const {
        return valid_ && eps > 0 && width_ >= 48 * eps && width_ <= 262144 * eps;
    }
    bool Valid() const { return valid_; }
    // Empties the index and sizes its cells for `eps` (> 0); false when no cell width
    // serves it (the index then stays invalid).
    bool Reset(double eps, size_t expected);
    // Both keep the index valid, or give it up (invalid) when a cell grows crowded.
    void Insert(uint32_t id, const RValue& key);
    void Erase(uint32_t id, const RValue& key);

    // Up to `limit` ids of stored keys equal to `key` within `eps`, in no order; key_of(id)
    // gives a stored key.
    template <typename KeyOf>
    int FindEqual(const RValue& key, double eps, KeyOf key_of, uint32_t* out, int limit) const;

  private:
    enum Kind : uint32_t { kEmpty = 0, kCell = 1, kBits = 2, kText = 3 };
    struct Probe {
        Kind kind;
        int64_t tag;
    };
    struct Slot {
        int64_t tag = 0;
        uint32_t id = 0;
        uint32_t meta = 0;  // home << 2 | kind; 0 when empty
    };
    static constexpr size_t kMaxDistance = 200;

    bool OwnCell(const RValue& key, Probe& p) const;
    int Cells(const RValue& key, Probe out[3]) const;
    uint32_t Home(Probe p) const;
    size_t Distance(size_t i) const { return (i - (slots_[i].meta >> 2)) & mask_; }
    bool Place(Slot s);
    void Rehash(size_t capacity);
    void GiveUp();

    bool valid_ = false;
    double width_ = 0;  // of a cell
    double scale_ = 0;  // 1 / width_, exact
    int shift_ = 0;     // cells per unit as a power of two, for the homes of integers
    size_t mask_ = 0;
    size_t count_ = 0;
    std::vector<Slot> slots_;
};

template <typename KeyOf>
int MapIndex::FindEqual(const RValue& key, double eps, KeyOf key_of, uint32_t* out,
                        int limit) const {
    Probe cells[3];
    const int n = Cells(key, cells);
    int found = 0;
    for (int c = 0; c < n; ++c) {
        const Probe p = cells[c];
        const uint32_t meta = Home(p) << 2 | p.kind;
        for (size_t i = meta >> 2, d = 0;; i = (i + 1) & mask_, ++d) {
            const Slot& s = slots_[i];
            if (s.meta == kEmpty || Distance(i) < d) break;
            if (s.tag != p.tag || (s.meta & 3) != p.kind) continue;
            const RValue& k = key_of(s.id);
            const bool equal = p.kind == kText ? k.text.view() == key.text.view()
                                               : std::fabs(k.real - key.real) <= eps;
            if (equal) {
                out[found++] = s.id;
                if (found == limit) return found;
            }
        }
    }
    return found;
}

}  // namespace tb
