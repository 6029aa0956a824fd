#include "ds/map.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ds/compare.h"
#include "gamefile/stream.h"
#include "script/variables.h"

namespace tb {

namespace {

constexpr int32_t kMapText = 401;
// The shortest written pair: two values of kind, real and the length of an empty text.
constexpr size_t kPairBytes = 2 * (4 + 8 + 4);

// The order of values without the precision: reals ascending, then texts by bytes.
bool ExactlyLess(const RValue& a, const RValue& b) {
    if (a.IsString() != b.IsString()) return b.IsString();
    return a.IsString() ? a.text.view() < b.text.view() : a.real < b.real;
}

// 1 when a must not stand before b in the exact order (a NaN stands well nowhere).
int Descent(const RValue& a, const RValue& b) {
    if (a.IsString() != b.IsString()) return a.IsString() ? 1 : 0;
    return (a.IsString() ? a.text.view() <= b.text.view() : a.real <= b.real) ? 0 : 1;
}

// A NaN compares greater than every key and every key greater than it: a map holding one
// has no order that halving could rely on, so each counts as a descent too.
int Unordered(const RValue& key) {
    return !key.IsString() && std::isnan(key.real) ? 1 : 0;
}

// A key whose place a sort of exact values can give: an infinity does not compare equal to
// itself, so a second one goes in front of the first.
bool Sortable(const RValue& key) {
    return key.IsString() || std::isfinite(key.real);
}

// Whether halving may search for `key`: the relative precision makes an infinity equal to
// the opposite one (its tolerance is infinite), so the runs that halving relies on need not
// lead for an infinite key.
bool Halvable(const RValue& key, double eps) {
    return key.IsString() || eps != 0 || std::isfinite(key.real);
}

}  // namespace

uint32_t CDS_Map::NewNodeSlow(const RValue& key, const RValue& value) {
    if (free_.empty()) {
        if (chunks_.empty() || chunks_.back().size() == kChunk) chunks_.emplace_back();
        std::vector<Node>& chunk = chunks_.back();
        if (chunk.capacity() < kChunk) chunk.reserve(kChunk);  // a copied map's has none spare
        chunk.emplace_back(key, value);
        return made_++;
    }
    const uint32_t id = free_.back();
    free_.pop_back();
    NodeAt(id) = Node{key, value};
    return id;
}

void CDS_Map::Clear() {
    *this = CDS_Map();
}

// ---- the index

bool CDS_Map::RebuildIndex(double eps) const {
    if (eps == 0 || eps == abandoned_) return false;
    if (index_.Reset(eps, size_t(count_))) {
        for (const auto& block : blocks_)
            for (const uint32_t id : block) index_.Insert(id, KeyOf(id), NodeAt(id).value);
        for (const uint32_t id : pending_) index_.Insert(id, KeyOf(id), NodeAt(id).value);
        for (uint32_t id = settled_made_; id < made_; ++id)
            index_.Insert(id, KeyOf(id), NodeAt(id).value);
        index_.Trim();
    }
    if (index_.Valid()) return true;
    abandoned_ = eps;
    return false;
}

int CDS_Map::Matches(const RValue& key, double eps, MapIndex::Hit& hit) const {
    if (!IndexReady(eps)) return -1;
    MapIndex::Hit hits[2];
    const int n = index_.FindEqual(
        key, eps, [this](uint32_t i) -> const RValue& { return KeyOf(i); }, hits, 2);
    if (n == 1) hit = hits[0];
    return n;
}

// ---- the order

void CDS_Map::Settle() const {
    if (!HasPending()) return;
    for (uint32_t id = settled_made_; id < made_; ++id) pending_.push_back(id);
    settled_made_ = made_;
    // The pending keys equal no other key, so the exact order places them all.
    const auto less = [this](uint32_t a, uint32_t b) { return ExactlyLess(KeyOf(a), KeyOf(b)); };
    std::sort(pending_.begin(), pending_.end(), less);
    if (pending_.size() * 16 < size_t(count_)) {
        for (const uint32_t id : pending_) {
            const RValue& key = KeyOf(id);
            InsertAt(Bound([&key](const RValue& k) { return ExactlyLess(k, key); }), id);
        }
    } else {
        std::vector<uint32_t> order;
        order.reserve(size_t(count_));
        for (const auto& block : blocks_) order.insert(order.end(), block.begin(), block.end());
        std::vector<uint32_t> merged(order.size() + pending_.size());
        std::merge(order.begin(), order.end(), pending_.begin(), pending_.end(), merged.begin(),
                   less);
        blocks_.clear();
        lasts_.clear();
        for (size_t i = 0; i < merged.size(); i += kBlockMax / 2) {
            const size_t end = std::min(merged.size(), i + kBlockMax / 2);
            blocks_.emplace_back(merged.begin() + ptrdiff_t(i), merged.begin() + ptrdiff_t(end));
            lasts_.push_back(KeyOf(merged[end - 1]));
        }
    }
    pending_.clear();
}

// The first place whose key `before` does not hold for, halving over the blocks by their
// last keys and then within the block; right when `before` holds for a leading run only.
template <typename Before>
CDS_Map::Place CDS_Map::Bound(Before before) const {
    size_t lo = 0, hi = lasts_.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (before(lasts_[mid]))
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == blocks_.size()) return {lo, 0};
    const std::vector<uint32_t>& ids = blocks_[lo];
    size_t a = 0, b = ids.size();
    while (a < b) {
        const size_t mid = a + (b - a) / 2;
        if (before(KeyOf(ids[mid])))
            a = mid + 1;
        else
            b = mid;
    }
    return {lo, a};
}

// In exact order "less than the key" and "not greater than the key" each hold for a leading
// run, so halving finds the literal positions; out of order only a scan does.
CDS_Map::Place CDS_Map::FirstNotLess(const RValue& key, double eps) const {
    if (descents_ == 0 && Halvable(key, eps)) {
        if (!key.IsString() && eps != 0) {
            const double r = key.real;
            return Bound([r, eps](const RValue& k) {
                return !k.IsString() && !(std::fabs(k.real - r) <= eps) && k.real < r;
            });
        }
        return Bound([&key, eps](const RValue& k) { return CompareValues(k, key, eps) < 0; });
    }
    for (size_t b = 0; b < blocks_.size(); ++b)
        for (size_t i = 0; i < blocks_[b].size(); ++i)
            if (CompareValues(KeyOf(blocks_[b][i]), key, eps) >= 0) return {b, i};
    return {blocks_.size(), 0};
}

CDS_Map::Place CDS_Map::AfterLastNotGreater(const RValue& key, double eps) const {
    if (descents_ == 0 && Halvable(key, eps)) {
        if (!key.IsString() && eps != 0) {
            const double r = key.real;
            return Bound([r, eps](const RValue& k) {
                return !k.IsString() && (std::fabs(k.real - r) <= eps || k.real < r);
            });
        }
        return Bound([&key, eps](const RValue& k) { return CompareValues(k, key, eps) <= 0; });
    }
    for (size_t b = blocks_.size(); b-- > 0;)
        for (size_t i = blocks_[b].size(); i-- > 0;) {
            if (CompareValues(KeyOf(blocks_[b][i]), key, eps) > 0) continue;
            if (i + 1 < blocks_[b].size()) return {b, i + 1};
            return {b + 1, 0};
        }
    return {0, 0};
}

bool CDS_Map::FirstMatch(const RValue& key, double eps, Place& place) const {
    if (descents_ == 0 && Halvable(key, eps)) {
        place = FirstNotLess(key, eps);
        return !AtEnd(place) && CompareValues(KeyAt(place), key, eps) == 0;
    }
    for (size_t b = 0; b < blocks_.size(); ++b)
        for (size_t i = 0; i < blocks_[b].size(); ++i)
            if (CompareValues(KeyOf(blocks_[b][i]), key, eps) == 0) {
                place = {b, i};
                return true;
            }
    return false;
}

const RValue* CDS_Map::KeyBefore(Place p) const {
    if (p.index > 0) return &KeyOf(blocks_[p.block][p.index - 1]);
    return p.block > 0 ? &KeyOf(blocks_[p.block - 1].back()) : nullptr;
}

const RValue* CDS_Map::KeyFrom(Place p) const {
    if (p.block < blocks_.size() && p.index < blocks_[p.block].size()) return &KeyAt(p);
    return p.block + 1 < blocks_.size() ? &KeyOf(blocks_[p.block + 1].front()) : nullptr;
}

void CDS_Map::InsertAt(Place p, uint32_t id) const {
    if (AtEnd(p)) {
        if (blocks_.empty() || blocks_.back().size() >= kBlockMax) {
            blocks_.emplace_back();
            lasts_.emplace_back();
        }
        p = {blocks_.size() - 1, blocks_.back().size()};
    }
    const RValue& key = KeyOf(id);
    const RValue* before = KeyBefore(p);
    const RValue* after = KeyFrom(p);
    if (before && after) descents_ -= Descent(*before, *after);
    if (before) descents_ += Descent(*before, key);
    if (after) descents_ += Descent(key, *after);
    descents_ += Unordered(key);

    std::vector<uint32_t>& b = blocks_[p.block];
    b.insert(b.begin() + ptrdiff_t(p.index), id);
    if (p.index + 1 == b.size()) Refresh(p.block);
    if (b.size() > kBlockMax) {  // split in halves
        const auto half = ptrdiff_t(b.size() / 2);
        std::vector<uint32_t> tail(b.begin() + half, b.end());
        b.resize(size_t(half));
        blocks_.insert(blocks_.begin() + ptrdiff_t(p.block) + 1, std::move(tail));
        lasts_.emplace(lasts_.begin() + ptrdiff_t(p.block) + 1);
        Refresh(p.block);
        Refresh(p.block + 1);
    }
}

void CDS_Map::RemoveAt(Place p) {
    const uint32_t id = IdAt(p);
    const RValue& key = KeyOf(id);
    const RValue* before = KeyBefore(p);
    const RValue* after = KeyFrom({p.block, p.index + 1});
    if (before) descents_ -= Descent(*before, key);
    if (after) descents_ -= Descent(key, *after);
    if (before && after) descents_ += Descent(*before, *after);
    descents_ -= Unordered(key);

    index_.Erase(id, key);
    std::vector<uint32_t>& b = blocks_[p.block];
    b.erase(b.begin() + ptrdiff_t(p.index));
    if (b.empty()) {
        blocks_.erase(blocks_.begin() + ptrdiff_t(p.block));
        lasts_.erase(lasts_.begin() + ptrdiff_t(p.block));
    } else if (p.index == b.size()) {
        Refresh(p.block);
    }
    NodeAt(id) = Node();
    free_.push_back(id);
    --count_;
}

// ---- operations

void CDS_Map::AddSlow(const RValue& key, const RValue& value, double eps) {
    if (descents_ == 0 && Sortable(key)) {
        if (!key.IsString() && IndexReady(eps) && index_.TakesLoneWhole(key))
            return AddLoneWhole(key, value);
        MapIndex::Hit match;
        if (Matches(key, eps, match) == 0) {
            const uint32_t id = NewNode(key, value);
            ++count_;
            MarkPending(id);
            index_.Insert(id, KeyOf(id), NodeAt(id).value);
            return;
        }
    }
    Settle();
    const uint32_t id = NewNode(key, value);
    ++count_;
    settled_made_ = made_;  // nothing else was pending: the new node is ordered right here
    InsertAt(AfterLastNotGreater(KeyOf(id), eps), id);
    if (index_.Valid()) index_.Insert(id, KeyOf(id), NodeAt(id).value);
}

void CDS_Map::ReplaceSlow(const RValue& key, const RValue& value, double eps) {
    MapIndex::Hit hit;
    const int n = Matches(key, eps, hit);
    if (n == 0) return;
    if (n == 1) return SetMatch(hit, value);
    Place p;
    Settle();
    if (!FirstMatch(key, eps, p)) return;
    const uint32_t id = IdAt(p);
    NodeAt(id).value = value;
    index_.SetValueOf(id, KeyOf(id), value);
}

void CDS_Map::Delete(const RValue& key) {
    const double eps = precision_.Get();
    MapIndex::Hit hit;
    if (Matches(key, eps, hit) == 0) return;
    Settle();
    Place p;
    if (FirstMatch(key, eps, p)) RemoveAt(p);
}

bool CDS_Map::ExistsSlow(const RValue& key, double eps) const {
    MapIndex::Hit hit;
    const int n = Matches(key, eps, hit);
    if (n >= 0 && n <= 1) return n == 1;
    Settle();
    Place p;
    return FirstMatch(key, eps, p);
}

RValue CDS_Map::FindValue(const RValue& key) const {
    const double eps = precision_.Get();
    double real = 0;
    if (LoneWholeValue(key, eps, real)) return RValue::Real(real);
    MapIndex::Hit hit;
    const int n = Matches(key, eps, hit);
    if (n == 0) return RValue();
    if (n == 1) {
        if (index_.RealValue(hit, real)) return RValue::Real(real);
        return NodeAt(index_.IdOf(hit)).value;
    }
    Settle();
    Place p;
    if (!FirstMatch(key, eps, p)) return RValue();
    return NodeAt(IdAt(p)).value;
}

// The key in front of the first key not less than `key`. A key beyond every stored key
// finds nothing (not the last key), as games expect.
RValue CDS_Map::FindPrevious(const RValue& key) const {
    Settle();
    const Place p = FirstNotLess(key, precision_.Get());
    const RValue* before = AtEnd(p) ? nullptr : KeyBefore(p);
    return before ? *before : RValue();
}

// The key after the last key not greater than `key`.
RValue CDS_Map::FindNext(const RValue& key) const {
    Settle();
    const RValue* next = KeyFrom(AfterLastNotGreater(key, precision_.Get()));
    return next ? *next : RValue();
}

RValue CDS_Map::FindFirst() const {
    Settle();
    return blocks_.empty() ? RValue() : KeyOf(blocks_.front().front());
}

RValue CDS_Map::FindLast() const {
    Settle();
    return blocks_.empty() ? RValue() : KeyOf(blocks_.back().back());
}

// ---- text form: 401, count, the keys in stored order, then their values

std::string CDS_Map::WriteText() const {
    Settle();
    CStream s;
    WriteInteger(s, kMapText);
    WriteInteger(s, count_);
    for (const auto& block : blocks_)
        for (const uint32_t id : block) SaveValue(s, NodeAt(id).key);
    for (const auto& block : blocks_)
        for (const uint32_t id : block) SaveValue(s, NodeAt(id).value);
    return ToHex(s);
}

// The keys are taken in the stored order, without re-sorting.
bool CDS_Map::ReadText(std::string_view text) {
    CStream s;
    FromHex(s, text);
    std::vector<RValue> keys, values;
    try {
        if (ReadInteger(s) != kMapText) return false;
        const int32_t n = ReadCount(s, kPairBytes);
        if (n < 0) return false;
        keys.reserve(size_t(n));
        values.reserve(size_t(n));
        for (int32_t i = 0; i < n; ++i) keys.push_back(LoadValue(s));
        for (int32_t i = 0; i < n; ++i) values.push_back(LoadValue(s));
    } catch (const StreamError&) {
        return false;
    }
    Clear();
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i > 0) descents_ += Descent(keys[i - 1], keys[i]);
        descents_ += Unordered(keys[i]);
        const uint32_t id = NewNode(keys[i], values[i]);
        if (blocks_.empty() || blocks_.back().size() == kBlockMax / 2) {
            blocks_.emplace_back();
            lasts_.emplace_back();
        }
        blocks_.back().push_back(id);
        lasts_.back() = keys[i];
    }
    count_ = int32_t(keys.size());
    settled_made_ = made_;
    return true;
}

}  // namespace tb
