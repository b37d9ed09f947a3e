#include "strings/ostringstream.h"

namespace strings {

std::streamsize OStringStream::xsputn(const char* text, std::streamsize size) {
  target_->append(text, static_cast<size_t>(size));
  return size;
}

OStringStream::Buffer::int_type OStringStream::overflow(Buffer::int_type character) {
  using Traits = Buffer::traits_type;
  if (!Traits::eq_int_type(character, Traits::eof())) {
    target_->push_back(Traits::to_char_type(character));
  }
  return 1;
}

}  // namespace strings
