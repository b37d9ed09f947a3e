#pragma once

#include <cstddef>
#include <memory>

namespace strings {

// A block of memory that its holder owns through this interface and deletes through it.
class MemBlock {
 public:
  virtual ~MemBlock() = default;

  virtual char* data() = 0;
  virtual size_t size() const = 0;
};

// A zero-filled block on the heap. Not thread-safe.
class SwissMemblock final : public MemBlock {
 public:
  explicit SwissMemblock(size_t size) : data_(std::make_unique<char[]>(size)), size_(size) {}

  char* data() override { return data_.get(); }
  size_t size() const override { return size_; }

 private:
  std::unique_ptr<char[]> data_;
  size_t size_;
};

}  // namespace strings
