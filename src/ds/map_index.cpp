#include "ds/map_index.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tb {

namespace {

constexpr size_t kMinSlots = 16;

uint64_t HashText(std::string_view s) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (const char c : s) h = (h ^ uint8_t(c)) * 0x100000001B3ull;
    return h;
}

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
    return true;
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
    valid_ = false;
    count_ = 0;
    std::vector<Slot>().swap(slots_);
}

void MapIndex::Insert(uint32_t id, const RValue& key, const RValue& value) {
    Probe p;
    if (!valid_ || !OwnCell(key, p)) return;
    if ((count_ + 1) * 4 > slots_.size() * 3) {
        Rehash(slots_.size() * 2);
        if (!valid_) return;
    }
    Slot s;
    s.bits = p.kind == kText ? p.tag : std::bit_cast<int64_t>(key.real);
    s.value = value.real;
    s.id = id;
    s.meta = Home(p) << kHomeShift | (value.IsString() ? 0 : kRealValue) | p.kind;
    if (!Place(s)) return GiveUp();
    ++count_;
}

void MapIndex::SetValue(uint32_t slot, const RValue& value) {
    Slot& s = slots_[slot];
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
    const size_t i = SlotOf(id, key);
    if (i < slots_.size()) SetValue(uint32_t(i), value);
}

// Backward shift: the entries after the removed one move up until one is at its home.
void MapIndex::Erase(uint32_t id, const RValue& key) {
    size_t i = SlotOf(id, key);
    if (i == slots_.size()) return;  // not held: cannot happen while valid
    for (size_t j = (i + 1) & mask_; slots_[j].meta != kEmpty && Distance(j) != 0;
         j = (j + 1) & mask_) {
        slots_[i] = slots_[j];
        i = j;
    }
    slots_[i] = Slot();
    --count_;
    if (slots_.size() > kMinSlots && count_ * 8 < slots_.size()) Rehash(slots_.size() / 2);
}

}  // namespace tb
