#include "ds/map_index.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tb {

namespace {

constexpr size_t kMinSlots = 16;

}  // namespace

bool MapIndex::Reset(double eps, size_t expected) {
    *this = MapIndex();
    int e = 0;
    std::frexp(64 * eps, &e);  // 2^e >= 64 eps
    if (!(eps > 0) || !std::isfinite(64 * eps) || e < -1000 || e > 1000) return false;
    width_ = std::ldexp(1.0, e);
    scale_ = std::ldexp(1.0, -e);
    shift_ = e >= 0 ? 0 : std::min(-e, 62);
    size_t capacity = kMinSlots;
    while (capacity * 3 < expected * 4) capacity *= 2;
    slots_.assign(capacity, Slot());
    mask_ = capacity - 1;
    valid_ = true;
    dense_serves_ = width_ <= 8;  // the precision is then at most a sixth
    return true;
}

void MapIndex::Trim() {
    if (!valid_) return;
    size_t capacity = kMinSlots;
    while (capacity * 3 < count_ * 4) capacity *= 2;
    if (capacity < slots_.size()) Rehash(capacity);
}

// Beyond 2^50 cells from 0, neighbouring doubles lie more than the precision apart, so
// equal keys there are identical and their bits serve as the cell.
bool MapIndex::OwnCell(const RValue& key, Probe& p) const {
    if (key.IsString()) {
        p = {kText, int64_t(HashText(key.text.view()))};
        return true;
    }
    const double x = key.real;
    if (!std::isfinite(x)) return false;
    if (std::fabs(x * scale_) < 0x1p50) {
        p = {kCell, Cell(x)};
    } else {
        uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        p = {kBits, int64_t(bits)};
    }
    return true;
}

// A key within the precision of x lies within 1/48 of a cell of it, so the neighbour on one
// side is probed only when x sits within 0.05 of that edge.
int MapIndex::Cells(const RValue& key, Probe out[3]) const {
    if (!valid_ || !OwnCell(key, out[0])) return 0;
    if (out[0].kind != kCell) return 1;
    return Neighbours(key.real * scale_, out);
}

// Robin Hood insertion: the incoming entry takes the place of any entry nearer its home.
bool MapIndex::Place(Slot s) {
    size_t i = s.meta >> kHomeShift, d = 0;
    for (;;) {
        Slot& t = slots_[i];
        if (t.meta == kEmpty) {
            t = s;
            return true;
        }
        const size_t td = Distance(i);
        if (td < d) {
            std::swap(t, s);
            d = td;
        }
        i = (i + 1) & mask_;
        if (++d > kMaxDistance) return false;
    }
}

void MapIndex::Rehash(size_t capacity) {
    std::vector<Slot> old(capacity);
    old.swap(slots_);
    mask_ = capacity - 1;
    for (Slot& s : old) {
        if (s.meta == kEmpty) continue;
        s.meta = Home(ProbeOf(s)) << kHomeShift | (s.meta & ~(~0u << kHomeShift));
        if (!Place(s)) return GiveUp();
    }
}

void MapIndex::GiveUp() {
    *this = MapIndex();
}

void MapIndex::CountHashed(const RValue& key, int delta) {
    if (key.IsString()) return;
    reals_ += size_t(delta);
    const int64_t k = WholePlace(key.real);
    if (k >= 0) wholes_[std::bit_width(uint64_t(k))] += uint32_t(delta);
}

void MapIndex::InsertHashed(uint32_t id, const RValue& key, bool real_value, double value) {
    Probe p;
    if (!valid_ || !OwnCell(key, p)) return;
    if ((count_ + 1) * 4 > slots_.size() * 3) {
        Rehash(slots_.size() * 2);
        if (!valid_) return;
    }
    Slot s;
    s.bits = p.kind == kText ? p.tag : std::bit_cast<int64_t>(key.real);
    s.value = value;
    s.id = id;
    s.meta = Home(p) << kHomeShift | (real_value ? kRealValue : 0) | p.kind;
    if (!Place(s)) return GiveUp();
    ++count_;
    CountHashed(key, 1);
}

void MapIndex::InsertAny(uint32_t id, const RValue& key, const RValue& value) {
    if (!valid_) return;
    if (dense_serves_ && !key.IsString() && InsertDense(id, key.real, value)) return;
    // Before the hash grows, the whole keys it holds may fill a wider dense part instead; so
    // they may whenever the real keys in it have grown by an eighth, if three quarters would
    // move: scrambled keys then leave the hash once a sixteenth of their range is held, in
    // one step rather than through smaller ranges each copied into the next.
    const bool full = (count_ + 1) * 4 > slots_.size() * 3;
    if (dense_serves_ && (full || (!key.IsString() && reals_ >= widen_at_))) {
        if (!WidenDense(full ? 0 : reals_ - reals_ / 4)) return;
        widen_at_ = std::max<size_t>(16, reals_ + (reals_ + dense_count_) / 8);
        if (!key.IsString() && InsertDense(id, key.real, value)) return;
    }
    InsertHashed(id, key, !value.IsString(), value.real);
}

// ---- the dense part

bool MapIndex::InsertDense(uint32_t id, double x, const RValue& value) {
    const int64_t k = WholePlace(x);
    if (k < 0) return false;
    if (size_t(k) >= dense_values_.size() && !GrowDense(size_t(k))) return false;
    return PutDense(size_t(k), id, value);
}

// Widens the dense part to [0, 2^m) holding key k when at least a quarter of that would be
// held and the hash holds no whole key to move into it (that waits for the hash to grow).
bool MapIndex::GrowDense(size_t k) {
    const int m = std::max(int(std::bit_width(k)), 4);  // k < 2^m
    if ((dense_count_ + 1) * 4 < size_t(1) << m) return false;
    for (int b = int(std::bit_width(dense_values_.size())); b <= m; ++b)  // the new places
        if (wholes_[b] > 0) return false;
    dense_values_.resize(size_t(1) << m, kVacant);
    dense_ids_.resize(size_t(1) << m, 0);
    return true;
}

// Widens the dense part to the widest [0, 2^m) of which at least a sixteenth would be held,
// moving the whole keys in it out of the hash when that moves at least `least` of them;
// false when the index gave up.
bool MapIndex::WidenDense(size_t least) {
    int m = -1;
    size_t held = dense_count_, hashed = 0, moved = 0;
    for (int b = 0; b <= kDenseBits; ++b) {
        held += wholes_[b];
        hashed += wholes_[b];
        if (b >= 4 && held * 16 >= size_t(1) << b) {
            m = b;
            moved = hashed;
        }
    }
    if (m < 0 || size_t(1) << m <= dense_values_.size() || moved < least) return true;
    const size_t size = size_t(1) << m;
    dense_values_.resize(size, kVacant);
    dense_ids_.resize(size, 0);
    for (Slot& s : slots_) {
        if (s.meta == kEmpty || (s.meta & kKindMask) == kText) continue;
        const RValue key = RValue::Real(RealOf(s));
        const int64_t w = WholePlace(key.real);
        if (w < 0 || size_t(w) >= size || dense_values_[size_t(w)] != kVacant) continue;
        const bool real = s.meta & kRealValue;
        dense_values_[size_t(w)] =
            real && !std::isnan(s.value) ? std::bit_cast<uint64_t>(s.value) : kInNode;
        dense_ids_[size_t(w)] = s.id;
        ++dense_count_;
        s.meta = kEmpty;  // the rehash below places the rest afresh
        --count_;
        CountHashed(key, -1);
    }
    size_t capacity = kMinSlots;
    while (capacity * 3 < count_ * 8) capacity *= 2;  // room to grow before the next rehash
    Rehash(capacity);
    return valid_;
}

// Too sparse to pay: every dense key goes to the hash.
void MapIndex::DissolveDense() {
    std::vector<uint64_t> values;
    std::vector<uint32_t> ids;
    values.swap(dense_values_);
    ids.swap(dense_ids_);
    dense_count_ = 0;
    for (size_t k = 0; k < values.size() && valid_; ++k) {
        if (values[k] == kVacant) continue;
        InsertHashed(ids[k], RValue::Real(double(k)), values[k] != kInNode,
                     std::bit_cast<double>(values[k]));
    }
}

void MapIndex::SetValue(Hit h, const RValue& value) {
    if (h.slot & kDense) {
        dense_values_[h.slot & ~kDense] = DenseBits(value);
        return;
    }
    Slot& s = slots_[h.slot];
    s.value = value.real;
    s.meta = value.IsString() ? s.meta & ~kRealValue : s.meta | kRealValue;
}

// The slot of node `id`, or the size of the table when it holds none.
size_t MapIndex::SlotOf(uint32_t id, const RValue& key) const {
    Probe p;
    if (!valid_ || !OwnCell(key, p)) return slots_.size();
    size_t i = Home(p);
    while (slots_[i].meta != kEmpty && slots_[i].id != id) i = (i + 1) & mask_;
    return slots_[i].meta == kEmpty ? slots_.size() : i;
}

void MapIndex::SetValueOf(uint32_t id, const RValue& key, const RValue& value) {
    const int64_t k = DenseOf(id, key);
    if (k >= 0) return SetValue({uint32_t(k) | kDense}, value);
    const size_t i = SlotOf(id, key);
    if (i < slots_.size()) SetValue({uint32_t(i)}, value);
}

// Backward shift: the entries after the removed one move up until one is at its home.
void MapIndex::Erase(uint32_t id, const RValue& key) {
    const int64_t k = DenseOf(id, key);
    if (k >= 0) {
        dense_values_[size_t(k)] = kVacant;
        --dense_count_;
        // Half the share it forms at, so that deletes and adds around it do not churn.
        if (dense_values_.size() > 64 && dense_count_ * 32 < dense_values_.size()) DissolveDense();
        return;
    }
    size_t i = SlotOf(id, key);
    if (i == slots_.size()) return;  // not held: cannot happen while valid
    for (size_t j = (i + 1) & mask_; slots_[j].meta != kEmpty && Distance(j) != 0;
         j = (j + 1) & mask_) {
        slots_[i] = slots_[j];
        i = j;
    }
    slots_[i] = Slot();
    --count_;
    CountHashed(key, -1);
    if (slots_.size() > kMinSlots && count_ * 8 < slots_.size()) Rehash(slots_.size() / 2);
}

}  // namespace tb
