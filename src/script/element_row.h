// One row of an array variable's elements (keys row * 32000 + 0 .. 31999).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

#include "script/value.h"

namespace tb {

// A block of values that grows geometrically in place: a value's bytes may move (its text is a
// counted pointer to a buffer of its own), so growth reallocates the block, which the allocator
// often extends where it lies, instead of constructing every element anew. An array filled in
// order therefore appends in amortised constant time without copying.
class ElementRow {
  public:
    ElementRow() = default;
    ElementRow(const ElementRow& o) {
        Reserve(o.size_);
        for (uint32_t i = 0; i < o.size_; ++i) new (data_ + i) RValue(o.data_[i]);
        size_ = o.size_;
    }
    ElementRow(ElementRow&& o) noexcept
        : data_(std::exchange(o.data_, nullptr)),
          size_(std::exchange(o.size_, 0)),
          capacity_(std::exchange(o.capacity_, 0)) {}
    ElementRow& operator=(ElementRow o) noexcept {
        std::swap(data_, o.data_);
        std::swap(size_, o.size_);
        std::swap(capacity_, o.capacity_);
        return *this;
    }
    ~ElementRow() {
        for (uint32_t i = 0; i < size_; ++i) data_[i].~RValue();
        std::free(data_);
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    RValue& operator[](size_t i) { return data_[i]; }
    const RValue& operator[](size_t i) const { return data_[i]; }
    RValue* begin() { return data_; }
    RValue* end() { return data_ + size_; }
    const RValue* begin() const { return data_; }
    const RValue* end() const { return data_ + size_; }

    // Grows to n elements, the new ones real 0; never shrinks.
    void resize(size_t n) {
        if (n <= size_) return;
        if (n > capacity_) Reserve(n > 2 * size_t(capacity_) ? n : 2 * size_t(capacity_));
        for (size_t i = size_; i < n; ++i) new (data_ + i) RValue();
        size_ = uint32_t(n);
    }
    // Appends one real: the growth of an array written in order.
    void AppendReal(double v) {
        if (size_ == capacity_) [[unlikely]]
            Reserve(capacity_ ? 2 * size_t(capacity_) : 16);
        RValue* e = new (data_ + size_) RValue();
        e->real = v;
        ++size_;
    }

    bool operator==(const ElementRow& o) const {
        if (size_ != o.size_) return false;
        for (uint32_t i = 0; i < size_; ++i)
            if (!(data_[i] == o.data_[i])) return false;
        return true;
    }

  private:
    void Reserve(size_t capacity) {
        if (capacity <= capacity_) return;
        // The cast says the bytes are moved on purpose: nothing in a value points into itself.
        void* p = std::realloc(static_cast<void*>(data_), capacity * sizeof(RValue));
        if (!p) throw std::bad_alloc();
        data_ = static_cast<RValue*>(p);
        capacity_ = uint32_t(capacity);
    }

    RValue* data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
};

}  // namespace tb
