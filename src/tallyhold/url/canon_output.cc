/*
 * Lets a CanonOutput write straight into a caller's string, which must outlive it; the buffer
 * pointer is fetched again after each resize, which may move the characters.
 */
#include "url/canon_output.h"

#include <string>

namespace url {

StdStringCanonOutput::StdStringCanonOutput(std::string* text) : text_(text) {
  buffer_ = text_->empty() ? nullptr : text_->data();
  capacity_ = static_cast<int32_t>(text_->size());
  length_ = capacity_;
}

void StdStringCanonOutput::Resize(int32_t new_capacity) {
  text_->resize(new_capacity);
  buffer_ = text_->empty() ? nullptr : text_->data();
  capacity_ = new_capacity;
  length_ = std::min(length_, new_capacity);
}

void StdStringCanonOutput::Complete() {
  text_->resize(length_);
  capacity_ = length_;
}

}  // namespace url
