#include "ds/containers.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "ds/compare.h"
#include "gamefile/stream.h"
#include "script/random.h"
#include "script/variables.h"

namespace tb {

namespace {

constexpr int32_t kStackText = 101;
constexpr int32_t kQueueText = 201;
constexpr int32_t kListText = 301;
constexpr int32_t kPriorityText = 501;

constexpr size_t kGrowth = 16;
// The shortest written value: kind, real and the length of an empty text.
constexpr size_t kValueBytes = 4 + 8 + 4;

// Before an append of entry `count`: a full array grows by 16 entries.
void MakeRoom(std::vector<RValue>& a, int32_t count) {
    if (size_t(count) >= a.size()) a.resize(size_t(count) + kGrowth);
}

void WriteValues(CStream& s, const std::vector<RValue>& a, int32_t count) {
    for (int32_t i = 0; i < count; ++i) SaveValue(s, a[size_t(i)]);
}

// A count of entries of `values_per_entry` values each; the stream must hold them all.
int32_t ReadLength(CStream& s, size_t values_per_entry) {
    const int32_t n = ReadCount(s, values_per_entry * kValueBytes);
    if (n < 0) throw StreamError("negative count");
    return n;
}

std::vector<RValue> ReadValues(CStream& s, int32_t n) {
    std::vector<RValue> out;
    out.reserve(size_t(n));  // ReadLength checked the bytes are there
    for (int32_t i = 0; i < n; ++i) out.push_back(LoadValue(s));
    return out;
}

// Decodes `text` and, when its first integer is `kind`, lets `read` parse the rest into
// locals and commit them; a text that ends early gives false before anything is committed.
template <typename Read>
bool ReadForm(std::string_view text, int32_t kind, Read&& read) {
    CStream s;
    FromHex(s, text);
    try {
        if (ReadInteger(s) != kind) return false;
        return read(s);
    } catch (const StreamError&) {
        return false;
    }
}

// The form shared by the stack and the list: kind, count, the values in order.
std::string WriteCounted(int32_t kind, const std::vector<RValue>& a, int32_t count) {
    CStream s;
    WriteInteger(s, kind);
    WriteInteger(s, count);
    WriteValues(s, a, count);
    return ToHex(s);
}

bool ReadCounted(std::string_view text, int32_t kind, std::vector<RValue>& a, int32_t& count) {
    return ReadForm(text, kind, [&](CStream& s) {
        const int32_t n = ReadLength(s, 1);
        a = ReadValues(s, n);
        count = n;
        return true;
    });
}

// The form shared by the map and the priority queue: kind, count, the first array, the second.
std::string WritePairs(int32_t kind, const std::vector<RValue>& first,
                       const std::vector<RValue>& second, int32_t count) {
    CStream s;
    WriteInteger(s, kind);
    WriteInteger(s, count);
    WriteValues(s, first, count);
    WriteValues(s, second, count);
    return ToHex(s);
}

bool ReadPairs(std::string_view text, int32_t kind, std::vector<RValue>& first,
               std::vector<RValue>& second, int32_t& count) {
    return ReadForm(text, kind, [&](CStream& s) {
        const int32_t n = ReadLength(s, 2);
        std::vector<RValue> a = ReadValues(s, n);
        std::vector<RValue> b = ReadValues(s, n);
        first = std::move(a);
        second = std::move(b);
        count = n;
        return true;
    });
}

}  // namespace

// ---- stack

void CDS_Stack::Clear() {
    count_ = 0;
    items_.clear();
}

std::string CDS_Stack::WriteText() const {
    return WriteCounted(kStackText, items_, count_);
}

bool CDS_Stack::ReadText(std::string_view text) {
    return ReadCounted(text, kStackText, items_, count_);
}

void CDS_Stack::Push(const RValue& v) {
    MakeRoom(items_, count_);
    items_[size_t(count_++)] = v;
}

RValue CDS_Stack::Pop() {
    if (count_ == 0) return RValue();
    return std::exchange(items_[size_t(--count_)], RValue());
}

RValue CDS_Stack::Top() const {
    return count_ == 0 ? RValue() : items_[size_t(count_ - 1)];
}

// ---- queue

void CDS_Queue::Clear() {
    head_ = tail_ = 0;
    items_.clear();
}

std::string CDS_Queue::WriteText() const {
    CStream s;
    WriteInteger(s, kQueueText);
    WriteInteger(s, tail_);
    WriteInteger(s, head_);
    WriteInteger(s, int32_t(items_.size()));
    WriteValues(s, items_, int32_t(items_.size()));
    return ToHex(s);
}

bool CDS_Queue::ReadText(std::string_view text) {
    return ReadForm(text, kQueueText, [&](CStream& s) {
        const int32_t tail = ReadInteger(s);
        const int32_t head = ReadInteger(s);
        const int32_t n = ReadLength(s, 1);
        if (head < 0 || head > tail || tail > n) return false;
        items_ = ReadValues(s, n);
        head_ = head;
        tail_ = tail;
        return true;
    });
}

void CDS_Queue::Enqueue(const RValue& v) {
    MakeRoom(items_, tail_);
    items_[size_t(tail_++)] = v;
}

RValue CDS_Queue::Dequeue() {
    RValue v;
    if (head_ < tail_) v = items_[size_t(head_++)];
    // Compaction copies, so the places behind the new tail keep their old (stale) entries.
    if (head_ > 16 && head_ > tail_ / 2) {
        const int32_t size = tail_ - head_;
        for (int32_t i = 0; i < size; ++i) items_[size_t(i)] = items_[size_t(head_ + i)];
        head_ = 0;
        tail_ = size;
    }
    return v;
}

RValue CDS_Queue::Head() const {
    return head_ < tail_ ? items_[size_t(head_)] : RValue();
}

RValue CDS_Queue::Tail() const {
    return head_ < tail_ ? items_[size_t(tail_ - 1)] : RValue();
}

// ---- list

void CDS_List::Clear() {
    count_ = 0;
    items_.clear();
}

std::string CDS_List::WriteText() const {
    return WriteCounted(kListText, items_, count_);
}

bool CDS_List::ReadText(std::string_view text) {
    return ReadCounted(text, kListText, items_, count_);
}

void CDS_List::Add(const RValue& v) {
    MakeRoom(items_, count_);
    items_[size_t(count_++)] = v;
}

void CDS_List::Insert(int32_t pos, const RValue& v) {
    if (pos < 0 || pos > count_) return;
    MakeRoom(items_, count_);
    for (int32_t i = count_; i > pos; --i) items_[size_t(i)] = std::move(items_[size_t(i - 1)]);
    items_[size_t(pos)] = v;
    ++count_;
}

void CDS_List::Replace(int32_t pos, const RValue& v) {
    if (pos >= 0 && pos < count_) items_[size_t(pos)] = v;
}

void CDS_List::Delete(int32_t pos) {
    if (pos < 0 || pos >= count_) return;
    for (int32_t i = pos; i + 1 < count_; ++i) items_[size_t(i)] = std::move(items_[size_t(i + 1)]);
    items_[size_t(--count_)] = RValue();
}

int32_t CDS_List::FindIndex(const RValue& v) const {
    const double eps = precision_.Get();
    for (int32_t i = 0; i < count_; ++i)
        if (CompareValues(items_[size_t(i)], v, eps) == 0) return i;
    return -1;
}

RValue CDS_List::FindValue(int32_t pos) const {
    return pos >= 0 && pos < count_ ? items_[size_t(pos)] : RValue();
}

namespace {

// The order of CompareValues without its tolerance.
bool ExactlyLess(const RValue& a, const RValue& b) {
    if (a.IsString() != b.IsString()) return b.IsString();
    return a.IsString() ? a.text.view() < b.text.view() : a.real < b.real;
}

}  // namespace

// An insertion sort defines the result: ascending keeps equal entries in order, descending
// reverses them. When no two different reals lie within the precision, CompareValues is the
// exact order, so a stable sort (reversed for descending) gives the same list in n log n.
// Otherwise (or with a NaN, which has no order) the insertion sort runs as it is.
void CDS_List::Sort(bool ascending) {
    const double eps = precision_.Get();
    std::vector<int32_t> order(static_cast<size_t>(count_));
    std::iota(order.begin(), order.end(), 0);
    bool exact = true;
    for (int32_t i = 0; i < count_ && exact; ++i) exact = !std::isnan(items_[size_t(i)].real);
    if (exact) {
        std::stable_sort(order.begin(), order.end(), [this](int32_t a, int32_t b) {
            return ExactlyLess(items_[size_t(a)], items_[size_t(b)]);
        });
        for (size_t i = 1; i < order.size() && exact; ++i) {
            const RValue& a = items_[size_t(order[i - 1])];
            const RValue& b = items_[size_t(order[i])];
            exact =
                a.IsString() || b.IsString() || a.real == b.real || CompareValues(a, b, eps) != 0;
        }
    }
    if (exact) {
        if (!ascending) std::reverse(order.begin(), order.end());
        std::vector<RValue> sorted(items_.size());
        for (size_t i = 0; i < order.size(); ++i) sorted[i] = std::move(items_[size_t(order[i])]);
        for (size_t i = order.size(); i < items_.size(); ++i) sorted[i] = std::move(items_[i]);
        items_ = std::move(sorted);
        return;
    }
    for (int32_t i = 1; i < count_; ++i) {
        RValue v = std::move(items_[size_t(i)]);
        int32_t j = i;
        while (j > 0) {
            const int c = CompareValues(items_[size_t(j - 1)], v, eps);
            if (ascending ? c <= 0 : c > 0) break;
            items_[size_t(j)] = std::move(items_[size_t(j - 1)]);
            --j;
        }
        items_[size_t(j)] = std::move(v);
    }
}

void CDS_List::Shuffle(RandomGenerator& random) {
    const uint32_t n = uint32_t(count_);
    for (int64_t k = int64_t(count_) * 8; k > 0; --k) {
        const uint32_t a = random.Below(n);
        const uint32_t b = random.Below(n);
        std::swap(items_[a], items_[b]);
    }
}

// ---- priority queue

void CDS_Priority::Clear() {
    count_ = 0;
    values_.clear();
    priorities_.clear();
}

std::string CDS_Priority::WriteText() const {
    return WritePairs(kPriorityText, priorities_, values_, count_);
}

bool CDS_Priority::ReadText(std::string_view text) {
    return ReadPairs(text, kPriorityText, priorities_, values_, count_);
}

void CDS_Priority::Add(const RValue& value, const RValue& priority) {
    MakeRoom(values_, count_);
    MakeRoom(priorities_, count_);
    values_[size_t(count_)] = value;
    priorities_[size_t(count_)] = priority;
    ++count_;
}

int32_t CDS_Priority::Find(const RValue& value) const {
    const double eps = precision_.Get();
    for (int32_t i = 0; i < count_; ++i)
        if (CompareValues(values_[size_t(i)], value, eps) == 0) return i;
    return -1;
}

void CDS_Priority::ChangePriority(const RValue& value, const RValue& priority) {
    const int32_t i = Find(value);
    if (i >= 0) priorities_[size_t(i)] = priority;
}

RValue CDS_Priority::FindPriority(const RValue& value) const {
    const int32_t i = Find(value);
    return i >= 0 ? priorities_[size_t(i)] : RValue();
}

void CDS_Priority::DeleteValue(const RValue& value) {
    const int32_t i = Find(value);
    if (i >= 0) Take(i);
}

// The first pair whose priority compares `sign` (-1 or 1) against every one kept before it,
// so the earliest stored of equal priorities wins.
int32_t CDS_Priority::Select(int sign) const {
    if (count_ == 0) return -1;
    const double eps = precision_.Get();
    int32_t best = 0;
    for (int32_t i = 1; i < count_; ++i)
        if (CompareValues(priorities_[size_t(i)], priorities_[size_t(best)], eps) == sign) best = i;
    return best;
}

RValue CDS_Priority::Take(int32_t i) {
    const size_t at = size_t(i), last = size_t(count_ - 1);
    RValue v = std::move(values_[at]);
    if (at != last) {
        values_[at] = std::move(values_[last]);
        priorities_[at] = std::move(priorities_[last]);
    }
    values_[last] = RValue();
    priorities_[last] = RValue();
    --count_;
    return v;
}

RValue CDS_Priority::FindMin() const {
    const int32_t i = Select(-1);
    return i >= 0 ? values_[size_t(i)] : RValue();
}

RValue CDS_Priority::DeleteMin() {
    const int32_t i = Select(-1);
    return i >= 0 ? Take(i) : RValue();
}

RValue CDS_Priority::FindMax() const {
    const int32_t i = Select(1);
    return i >= 0 ? values_[size_t(i)] : RValue();
}

RValue CDS_Priority::DeleteMax() {
    const int32_t i = Select(1);
    return i >= 0 ? Take(i) : RValue();
}

}  // namespace tb
