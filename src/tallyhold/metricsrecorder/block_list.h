#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>

namespace zorv::games::metricsrecorder {

// A sequence that grows only at its end, in blocks that never move. Appending never copies or moves
// what the list already holds, so references to its elements stay valid, and a long list never
// needs room for a second copy of itself.
//
// Not thread-safe.
template <typename T>
class BlockList {
  struct Block;

  template <bool kConst>
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<kConst, const T*, T*>;
    using reference = std::conditional_t<kConst, const T&, T&>;

    Iterator() = default;

    reference operator*() const { return block_->elements[index_]; }
    pointer operator->() const { return &block_->elements[index_]; }
    Iterator& operator++() {
      if (++index_ == block_->size) {
        block_ = block_->next.get();
        index_ = 0;
      }
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const Iterator&, const Iterator&) = default;

   private:
    friend class BlockList;

    // The end is the null block. Only the last block can be partly filled, and never empty.
    Iterator(Block* block, size_t index) : block_(block), index_(index) {}

    Block* block_ = nullptr;
    size_t index_ = 0;
  };

 public:
  using value_type = T;
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  // Large enough that a long list seldom goes to the heap, and small enough that the heap keeps a
  // freed block for the next list. A heap may hand the pages of a larger block back to the system,
  // and the next list would then pay for each page again on first touch.
  static constexpr size_t kBlockBytes = 4096;

  BlockList() = default;
  BlockList(BlockList&& other) noexcept
      : first_(std::move(other.first_)),
        last_(std::exchange(other.last_, nullptr)),
        size_(std::exchange(other.size_, 0)) {}
  BlockList& operator=(BlockList&& other) noexcept {
    BlockList(std::move(other)).swap(*this);
    return *this;
  }
  ~BlockList() {
    // One block at a time: a chain of blocks destroyed by its own links could run out of stack.
    while (first_ != nullptr) first_ = std::move(first_->next);
  }

  template <typename... Args>
  T& emplace_back(Args&&... args) {
    if (last_ == nullptr || last_->size == kBlockCapacity) Grow();
    T* added = std::construct_at(last_->elements + last_->size, std::forward<Args>(args)...);
    ++last_->size;
    ++size_;
    return *added;
  }
  void push_back(T&& value) { emplace_back(std::move(value)); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  iterator begin() { return {first_.get(), 0}; }
  iterator end() { return {}; }
  const_iterator begin() const { return {first_.get(), 0}; }
  const_iterator end() const { return {}; }

  void swap(BlockList& other) noexcept {
    std::swap(first_, other.first_);
    std::swap(last_, other.last_);
    std::swap(size_, other.size_);
  }

 private:
  static constexpr size_t kBlockCapacity = std::max<size_t>(1, kBlockBytes / sizeof(T));

  struct Block {
    Block() : elements(std::allocator<T>().allocate(kBlockCapacity)) {}
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block() {
      std::destroy_n(elements, size);
      std::allocator<T>().deallocate(elements, kBlockCapacity);
    }

    T* const elements;
    size_t size = 0;
    std::unique_ptr<Block> next;
  };

  void Grow() {
    std::unique_ptr<Block>& next = last_ == nullptr ? first_ : last_->next;
    next = std::make_unique<Block>();
    last_ = next.get();
  }

  std::unique_ptr<Block> first_;
  Block* last_ = nullptr;
  size_t size_ = 0;
};

}  // namespace zorv::games::metricsrecorder
