// Stacks, queues, lists, maps (ds/map.h) and priority queues of values, with their text forms.
//
// Each class keeps its element count apart from its backing arrays: the arrays grow in steps
// of 16 entries and never shrink except on Clear, and the queue's text form writes the backing
// length. Entries beyond the count are kept as real 0, except the queue's, which keep whatever
// was stored there last.
//
// ReadText accepts only a text of the class's own kind whose counts agree with the data that
// follows; anything else leaves the structure as it was and gives false.
//
// The list, the map and the priority queue compare by their game's precision (PrecisionRef),
// given at construction.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ds/compare.h"
#include "ds/map.h"
#include "script/value.h"

namespace tb {

class RandomGenerator;

class CDS_Stack {
  public:
    void Clear();
    void CopyFrom(const CDS_Stack& other) { *this = other; }
    std::string WriteText() const;
    bool ReadText(std::string_view text);

    void Push(const RValue& v);
    RValue Pop();  // real 0 when empty
    RValue Top() const;
    int32_t Size() const { return count_; }
    bool Empty() const { return count_ == 0; }

  private:
    int32_t count_ = 0;
    std::vector<RValue> items_;  // entry 0 is the bottom
};

class CDS_Queue {
  public:
    void Clear();
    void CopyFrom(const CDS_Queue& other) { *this = other; }
    std::string WriteText() const;
    bool ReadText(std::string_view text);

    void Enqueue(const RValue& v);
    RValue Dequeue();  // real 0 when empty
    RValue Head() const;
    RValue Tail() const;  // the last enqueued
    int32_t Size() const { return tail_ - head_; }
    bool Empty() const { return tail_ == head_; }

    // The raw layout, for tests of compaction.
    int32_t HeadIndex() const { return head_; }
    int32_t TailIndex() const { return tail_; }
    size_t BackingLength() const { return items_.size(); }

  private:
    int32_t head_ = 0;
    int32_t tail_ = 0;
    std::vector<RValue> items_;
};

class CDS_List {
  public:
    CDS_List() = default;
    explicit CDS_List(const double* precision) : precision_(precision) {}

    void Clear();
    void CopyFrom(const CDS_List& other) { *this = other; }
    std::string WriteText() const;
    bool ReadText(std::string_view text);

    void Add(const RValue& v);
    void Insert(int32_t pos, const RValue& v);  // 0 <= pos <= count
    void Replace(int32_t pos, const RValue& v);
    void Delete(int32_t pos);
    int32_t FindIndex(const RValue& v) const;  // -1 when absent
    RValue FindValue(int32_t pos) const;       // real 0 out of range
    // Insertion sort: ascending keeps equal entries in order, descending reverses them.
    void Sort(bool ascending);
    void Shuffle(RandomGenerator& random);
    int32_t Size() const { return count_; }
    bool Empty() const { return count_ == 0; }

  private:
    PrecisionRef precision_;
    int32_t count_ = 0;
    std::vector<RValue> items_;
};

// Pairs in storage order; removal moves the last pair into the freed place.
class CDS_Priority {
  public:
    CDS_Priority() = default;
    explicit CDS_Priority(const double* precision) : precision_(precision) {}

    void Clear();
    void CopyFrom(const CDS_Priority& other) { *this = other; }
    std::string WriteText() const;
    bool ReadText(std::string_view text);

    void Add(const RValue& value, const RValue& priority);
    void ChangePriority(const RValue& value, const RValue& priority);
    RValue FindPriority(const RValue& value) const;
    void DeleteValue(const RValue& value);
    RValue FindMin() const;
    RValue DeleteMin();
    RValue FindMax() const;
    RValue DeleteMax();
    int32_t Size() const { return count_; }
    bool Empty() const { return count_ == 0; }

  private:
    int32_t Find(const RValue& value) const;  // -1 when none
    int32_t Select(int sign) const;           // -1 when empty
    RValue Take(int32_t i);

    PrecisionRef precision_;
    int32_t count_ = 0;
    std::vector<RValue> values_;
    std::vector<RValue> priorities_;  // as long as values_
};

}  // namespace tb
