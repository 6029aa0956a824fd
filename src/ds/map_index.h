// A hash of a map's keys by precision cell, so that a lookup gathers every stored key equal
// to it within the precision without an ordered search.
//
// A real falls in cell round(x / w), with w a power of two at least 48 times the precision:
// a key equal to x lies in x's cell or, when x is near its edge, in the neighbouring one.
// Reals so large that neighbouring doubles are further apart than the precision are
// hashed by their bits, texts by their bytes. NaN and the infinities equal no key, so they
// are left out.
//
// Every slot holds a copy of its real key and, when it is a real, of its value: a lookup that
// finds one key answers from the slot, without a visit to the map's node.
//
// Open addressing with Robin Hood order (every entry sits at most as far from its home as
// the entries before it), so a scan for a cell stops at the first entry homed after it.
// Integer keys have neighbouring homes one slot apart: counting loops stay in the cache.
//
// Whole keys from 0 up sit in a dense part instead, over a range [0, 2^m) of which at least
// a sixteenth was held when the keys moved there from the hash (a quarter when it grows by
// one new key): 12 bytes a place against 32 to 64 a key in the hash. The key is its own
// place, and the place holds the value's bits (8 bytes a key for lookups) beside an array
// of node ids. It serves only while the precision is below a sixth, so a key x can equal no
// whole key but the nearest one, round(x); that one is checked by the same comparison as
// anywhere else. A second key equal to a whole key already there, and every other key, goes
// to the hash.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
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
    void Insert(uint32_t id, const RValue& key, const RValue& value) {
        if (key.IsString() && dense_values_.empty())  // texts alone: straight to the hash
            return InsertHashed(id, key, !value.IsString(), value.real);
        InsertAny(id, key, value);
    }
    void Erase(uint32_t id, const RValue& key);
    // Whether `key` is a whole key whose dense place is vacant while the hash holds no real
    // key: then no stored key equals it, and PutLoneWhole places it.
    bool TakesLoneWhole(const RValue& key) const {
        if (reals_ != 0 || key.IsString()) return false;
        const int64_t k = WholePlace(key.real);
        return k >= 0 && size_t(k) < dense_values_.size() && dense_values_[size_t(k)] == kVacant;
    }
    void PutLoneWhole(uint32_t id, const RValue& key, const RValue& value) {
        PutDense(size_t(key.real), id, value);
    }
    // The real value of the one stored key equal to real `key` when that is a dense key and
    // the hash holds no real key; false when this does not tell.
    bool LoneWholeValue(const RValue& key, double eps, double& value) const {
        if (reals_ != 0 || key.IsString()) return false;
        const int64_t k = NearestDense(key.real, eps);
        if (k < 0 || dense_values_[size_t(k)] == kInNode) return false;
        value = std::bit_cast<double>(dense_values_[size_t(k)]);
        return true;
    }
    // Shrinks the hash to what its keys need (after a rebuild sized for every key).
    void Trim();

    // A stored key found: its place in the hash or, with kDense, in the dense part.
    struct Hit {
        uint32_t slot = 0;
    };
    // For a real key while the hash holds no real key, the dense part alone tells every match:
    // 1 and its place when the nearest whole key is held and equal, else 0. -1 when it cannot
    // tell (a text key, or reals in the hash).
    int LoneWholeMatch(const RValue& key, double eps, Hit& hit) const {
        if (reals_ != 0 || key.IsString()) return -1;
        const int64_t k = NearestDense(key.real, eps);
        if (k < 0) return 0;
        hit = {uint32_t(k) | kDense};
        return 1;
    }
    // Up to `limit` stored keys equal to `key` within `eps`, in no order; key_of(id) gives a
    // stored text key.
    template <typename KeyOf>
    int FindEqual(const RValue& key, double eps, KeyOf key_of, Hit* out, int limit) const;

    uint32_t IdOf(Hit h) const {
        return h.slot & kDense ? dense_ids_[h.slot & ~kDense] : slots_[h.slot].id;
    }
    // The value of the key found when it is a real.
    bool RealValue(Hit h, double& value) const {
        if (h.slot & kDense) {
            const uint64_t bits = dense_values_[h.slot & ~kDense];
            value = std::bit_cast<double>(bits);
            return bits != kInNode;
        }
        if (!(slots_[h.slot].meta & kRealValue)) return false;
        value = slots_[h.slot].value;
        return true;
    }
    void SetValue(Hit h, const RValue& value);
    // The same for the entry of node `id` with stored key `key`.
    void SetValueOf(uint32_t id, const RValue& key, const RValue& value);

  private:
    enum Kind : uint32_t { kEmpty = 0, kCell = 1, kBits = 2, kText = 3 };
    static constexpr uint32_t kKindMask = 3, kRealValue = 4, kHomeShift = 3;
    static constexpr uint32_t kDense = 0x80000000u;
    // Dense places: a value's bits, or one of two NaNs no stored value takes (NaN values
    // are read from the node).
    static constexpr uint64_t kVacant = 0x7FFC00000000DEADull, kInNode = 0x7FFC00000000BEEFull;
    static constexpr int kDenseBits = 26;  // keys below 2^26
    struct Probe {
        Kind kind;
        int64_t tag;
    };
    struct Slot {
        int64_t bits = 0;  // a real key's bits (its cell follows from them), a text's hash
        double value = 0;  // with kRealValue
        uint32_t id = 0;
        uint32_t meta = 0;  // home << kHomeShift | kRealValue | kind; 0 when empty
    };
    static constexpr size_t kMaxDistance = 200;

    bool OwnCell(const RValue& key, Probe& p) const;
    int64_t Cell(double x) const {
        const double u = x * scale_ + 0.5;  // exact below 2^50
        const int64_t c = int64_t(u);       // toward zero: one too high below zero
        return double(c) > u ? c - 1 : c;
    }
    static double RealOf(const Slot& s) { return std::bit_cast<double>(s.bits); }
    Probe ProbeOf(const Slot& s) const {
        const Kind kind = Kind(s.meta & kKindMask);
        return {kind, kind == kCell ? Cell(RealOf(s)) : s.bits};
    }
    int Cells(const RValue& key, Probe out[3]) const;
    // Cell out[0] of t (x in cells) and the neighbour x may need; how many.
    int Neighbours(double t, Probe out[3]) const {
        const double offset = t - double(out[0].tag);  // in [-0.5, 0.5), exact
        int n = 1;
        if (offset < -0.45) out[n++] = {kCell, out[0].tag - 1};
        if (offset >= 0.45) out[n++] = {kCell, out[0].tag + 1};
        return n;
    }
    // Eight bytes a step: texts used as keys are mostly short names and numbers.
    static uint64_t HashText(std::string_view s) {
        uint64_t h = 0xCBF29CE484222325ull ^ s.size();
        size_t i = 0;
        for (; i + 8 <= s.size(); i += 8) {
            uint64_t w;
            std::memcpy(&w, s.data() + i, 8);
            h = (h ^ w) * 0x9E3779B97F4A7C15ull;
            h ^= h >> 32;
        }
        if (i < s.size()) {
            uint64_t w = 0;
            std::memcpy(&w, s.data() + i, s.size() - i);
            h = (h ^ w) * 0x9E3779B97F4A7C15ull;
            h ^= h >> 32;
        }
        return h;
    }
    static uint64_t Mix(uint64_t v) {
        v *= 0x9E3779B97F4A7C15ull;
        return v ^ (v >> 29);
    }
    uint32_t Home(Probe p) const {
        uint64_t h;
        if (p.kind == kCell) {
            const int64_t whole = p.tag >> shift_;
            const uint64_t part = uint64_t(p.tag) & ((uint64_t(1) << shift_) - 1);
            h = uint64_t(whole) + (part ? Mix(part) : 0);
        } else {
            h = Mix(uint64_t(p.tag) ^ p.kind);
        }
        return uint32_t(h & mask_);
    }
    size_t Distance(size_t i) const { return (i - (slots_[i].meta >> kHomeShift)) & mask_; }
    size_t SlotOf(uint32_t id, const RValue& key) const;
    bool Place(Slot s);
    void Rehash(size_t capacity);
    void GiveUp();
    void InsertAny(uint32_t id, const RValue& key, const RValue& value);
    void InsertHashed(uint32_t id, const RValue& key, bool real_value, double value);
    void CountHashed(const RValue& key, int delta);

    // The dense place of whole key x, or -1.
    static int64_t WholePlace(double x) {
        if (!(x >= 0 && x < double(1 << kDenseBits))) return -1;
        const auto k = int64_t(x);
        return double(k) == x ? k : -1;
    }
    static uint64_t DenseBits(const RValue& value) {
        return value.IsString() || std::isnan(value.real) ? kInNode
                                                          : std::bit_cast<uint64_t>(value.real);
    }
    // The dense place of node `id` with stored key `key`, or -1.
    int64_t DenseOf(uint32_t id, const RValue& key) const {
        if (key.IsString()) return -1;
        const int64_t k = WholePlace(key.real);
        if (k < 0 || size_t(k) >= dense_values_.size() || dense_values_[size_t(k)] == kVacant ||
            dense_ids_[size_t(k)] != id)
            return -1;
        return k;
    }
    // The held dense place of the only whole key that x can equal within eps (below a sixth),
    // or -1.
    int64_t NearestDense(double x, double eps) const {
        if (!(x > -0.5 && x < double(dense_values_.size()))) return -1;
        const auto k = size_t(x + 0.5);  // the nearest whole number, within a rounding
        if (k >= dense_values_.size() || dense_values_[k] == kVacant ||
            !(std::fabs(double(k) - x) <= eps))
            return -1;
        return int64_t(k);
    }
    // Fills vacant dense place k; false when a key equal to it is there already.
    bool PutDense(size_t k, uint32_t id, const RValue& value) {
        if (dense_values_[k] != kVacant) return false;
        dense_values_[k] = DenseBits(value);
        dense_ids_[k] = id;
        ++dense_count_;
        return true;
    }
    bool InsertDense(uint32_t id, double x, const RValue& value);
    bool GrowDense(size_t k);
    bool WidenDense(size_t least);
    void DissolveDense();

    bool valid_ = false;
    bool dense_serves_ = false;  // the precision lets whole keys use the dense part
    double width_ = 0;           // of a cell
    double scale_ = 0;           // 1 / width_, exact
    int shift_ = 0;              // cells per unit as a power of two, for the homes of integers
    size_t mask_ = 0;
    size_t count_ = 0;  // in the hash
    size_t reals_ = 0;  // real keys in the hash
    std::vector<Slot> slots_;

    size_t dense_count_ = 0;
    std::vector<uint64_t> dense_values_;
    std::vector<uint32_t> dense_ids_;
    // Whole keys below 2^kDenseBits held by the hash, by bit width: how many a wider dense
    // part would take.
    uint32_t wholes_[kDenseBits + 1] = {};
    size_t widen_at_ = 16;  // real keys in the hash at which WidenDense is next tried
};

template <typename KeyOf>
int MapIndex::FindEqual(const RValue& key, double eps, KeyOf key_of, Hit* out, int limit) const {
    int found = 0;
    Probe cells[3];
    int n;
    if (!key.IsString()) {
        const double x = key.real;
        const int64_t k = NearestDense(x, eps);
        if (k >= 0) {
            out[found++] = {uint32_t(k) | kDense};
            if (found == limit) return found;
        }
        if (reals_ == 0) return found;
        const double t = x * scale_;
        if (valid_ && std::fabs(t) < 0x1p50) {  // the common case, inline
            cells[0] = {kCell, Cell(x)};
            n = Neighbours(t, cells);
        } else {
            n = Cells(key, cells);
        }
    } else {
        if (count_ == reals_ || !valid_) return 0;
        cells[0] = {kText, int64_t(HashText(key.text.view()))};
        n = 1;
    }
    for (int c = 0; c < n; ++c) {
        const Probe p = cells[c];
        for (size_t i = Home(p), d = 0;; i = (i + 1) & mask_, ++d) {
            const Slot& s = slots_[i];
            if (s.meta == kEmpty || Distance(i) < d) break;
            if ((s.meta & kKindMask) != p.kind) continue;
            bool equal;
            if (p.kind == kCell)  // the cell check keeps a key found from two cells once
                equal = std::fabs(RealOf(s) - key.real) <= eps && Cell(RealOf(s)) == p.tag;
            else if (p.kind == kBits)
                equal = s.bits == p.tag;
            else
                equal = s.bits == p.tag && key_of(s.id).text.view() == key.text.view();
            if (equal) {
                out[found++] = {uint32_t(i)};
                if (found == limit) return found;
            }
        }
    }
    return found;
}

}  // namespace tb
