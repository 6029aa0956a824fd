// The map of values: pairs in key order, equal keys side by side in the order they were added.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ds/compare.h"
#include "ds/map_index.h"
#include "script/value.h"

namespace tb {

// Every search keeps to the literal rules, which matter once keys within the precision of
// one another make the stored order differ from the order of their values: the first match
// is the lowest position whose key compares equal, an add goes after the last key that
// compares less or equal, and so on.
//
// The pairs live in nodes that never move; the order is a list of node ids cut into blocks.
// While the stored keys are in the exact order of their values (reals ascending, then texts
// by bytes) those rules are found by halving; otherwise by a scan.
//
// Two shortcuts keep the common case cheap. The index (a hash by precision cell) finds every
// key equal to a given one: when it finds none or one, that is the answer of a lookup. And
// an add whose key equals no stored key goes to a pending list, merged into the order by
// one sort when an ordered operation needs it: such a key's place depends only on the exact
// order of values, whatever the precision later becomes.
//
// The precision is the owning game's (PrecisionRef); every operation reads it once and hands
// it down to its searches.
class CDS_Map {
  public:
    CDS_Map() = default;
    explicit CDS_Map(const double* precision) : precision_(precision) {}

    void Clear();
    void CopyFrom(const CDS_Map& other) { *this = other; }
    std::string WriteText() const;
    bool ReadText(std::string_view text);

    // The common cases are inline: a whole key that the dense part of the index places or
    // finds alone (no other real key is hashed), so a call is a few checks and a store.
    void Add(const RValue& key, const RValue& value) {
        const double eps = precision_.Get();
        // The index's own checks first: they turn other keys away soonest.
        if (index_.TakesLoneWhole(key) && descents_ == 0 && index_.Fits(eps))
            return AddLoneWhole(key, value);
        AddSlow(key, value, eps);
    }
    void Replace(const RValue& key, const RValue& value) {  // the first match only
        const double eps = precision_.Get();
        MapIndex::Hit hit;
        const int n = LoneWholeMatch(key, eps, hit);
        if (n < 0) return ReplaceSlow(key, value, eps);
        if (n == 1) SetMatch(hit, value);
    }
    void Delete(const RValue& key);  // the first match only
    bool Exists(const RValue& key) const {
        const double eps = precision_.Get();
        MapIndex::Hit hit;
        const int n = LoneWholeMatch(key, eps, hit);
        return n < 0 ? ExistsSlow(key, eps) : n == 1;
    }
    // The value of the key equal to `key` when the dense part alone finds it and it is a
    // real; false when FindValue must answer.
    bool FindRealValue(const RValue& key, double& value) const {
        return LoneWholeValue(key, precision_.Get(), value);
    }
    RValue FindValue(const RValue& key) const;
    RValue FindPrevious(const RValue& key) const;
    RValue FindNext(const RValue& key) const;
    RValue FindFirst() const;
    RValue FindLast() const;
    int32_t Size() const { return count_; }
    bool Empty() const { return count_ == 0; }

  private:
    struct Node {
        Node() = default;
        Node(const RValue& k, const RValue& v) : key(k), value(v) {}  // built in place
        RValue key, value;
    };
    struct Place {
        size_t block = 0;
        size_t index = 0;
    };
    static constexpr size_t kBlockMax = 128;

    // Nodes sit in chunks that never move, so a growing map copies no nodes.
    static constexpr uint32_t kChunkBits = 10;
    static constexpr size_t kChunk = size_t(1) << kChunkBits;
    uint32_t NewNode(const RValue& key, const RValue& value) {
        if (free_.empty() && (made_ & (kChunk - 1)) != 0) {
            std::vector<Node>& chunk = chunks_.back();
            if (chunk.size() < chunk.capacity()) {  // nothing moves
                chunk.emplace_back(key, value);
                return made_++;
            }
        }
        return NewNodeSlow(key, value);
    }
    uint32_t NewNodeSlow(const RValue& key, const RValue& value);
    Node& NodeAt(uint32_t id) { return chunks_[id >> kChunkBits][id & ((1u << kChunkBits) - 1)]; }
    const Node& NodeAt(uint32_t id) const {
        return chunks_[id >> kChunkBits][id & ((1u << kChunkBits) - 1)];
    }
    const RValue& KeyOf(uint32_t id) const { return NodeAt(id).key; }
    uint32_t IdAt(Place p) const { return blocks_[p.block][p.index]; }
    const RValue& KeyAt(Place p) const { return KeyOf(IdAt(p)); }
    bool AtEnd(Place p) const { return p.block == blocks_.size(); }

    // The index for precision `eps`, rebuilt when the precision no longer fits it; false
    // when it cannot serve.
    bool IndexReady(double eps) const { return index_.Fits(eps) || RebuildIndex(eps); }
    bool RebuildIndex(double eps) const;
    // How many stored keys equal `key` (0, 1 or 2 for two or more; -1 when the index cannot
    // tell), and where the one is when there is one.
    int Matches(const RValue& key, double eps, MapIndex::Hit& hit) const;
    // The same from the dense part alone, or -1 when it cannot tell.
    int LoneWholeMatch(const RValue& key, double eps, MapIndex::Hit& hit) const {
        return index_.Fits(eps) ? index_.LoneWholeMatch(key, eps, hit) : -1;
    }
    bool LoneWholeValue(const RValue& key, double eps, double& value) const {
        return index_.LoneWholeValue(key, eps, value) && index_.Fits(eps);
    }
    void SetMatch(MapIndex::Hit hit, const RValue& value) {
        NodeAt(index_.IdOf(hit)).value = value;
        index_.SetValue(hit, value);
    }
    // Adds a key the index takes as a lone whole key (TakesLoneWhole).
    void AddLoneWhole(const RValue& key, const RValue& value) {
        const uint32_t id = NewNode(key, value);
        ++count_;
        index_.PutLoneWhole(id, key, value);
        MarkPending(id);  // equal to no stored key: ordered by the next settle
    }
    void AddSlow(const RValue& key, const RValue& value, double eps);
    void ReplaceSlow(const RValue& key, const RValue& value, double eps);
    bool ExistsSlow(const RValue& key, double eps) const;

    // Node `id`, just added, is pending. Nodes appended since the last settle are pending
    // without a list; a reused node (after a delete, so below that mark) goes on the list.
    void MarkPending(uint32_t id) {
        if (id < settled_made_) pending_.push_back(id);
    }
    bool HasPending() const { return !pending_.empty() || settled_made_ != made_; }
    // Merges the pending adds into the order.
    void Settle() const;
    template <typename Before>
    Place Bound(Before before) const;
    Place FirstNotLess(const RValue& key, double eps) const;
    Place AfterLastNotGreater(const RValue& key, double eps) const;
    bool FirstMatch(const RValue& key, double eps, Place& place) const;
    void InsertAt(Place p, uint32_t id) const;
    void RemoveAt(Place p);
    const RValue* KeyBefore(Place p) const;
    const RValue* KeyFrom(Place p) const;
    void Refresh(size_t b) const { lasts_[b] = KeyOf(blocks_[b].back()); }

    PrecisionRef precision_;
    int32_t count_ = 0;
    std::vector<std::vector<Node>> chunks_;
    std::vector<uint32_t> free_;  // nodes of deleted pairs, reused first

    // The lazy parts: const operations settle the pending adds and rebuild the index.
    mutable std::vector<std::vector<uint32_t>> blocks_;  // never empty
    mutable std::vector<RValue> lasts_;                  // the last key of every block
    uint32_t made_ = 0;                                  // nodes appended to the chunks
    mutable uint32_t settled_made_ = 0;                  // made_ at the last settle
    mutable std::vector<uint32_t> pending_;              // reused ids added, not yet ordered
    mutable int64_t descents_ = 0;  // neighbouring keys out of exact order, and NaN keys
    mutable MapIndex index_;
    mutable double abandoned_ = -1;  // the precision at which the index last gave up
};

}  // namespace tb
