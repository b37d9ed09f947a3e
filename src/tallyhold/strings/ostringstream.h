#pragma once

#include <ios>
#include <ostream>
#include <streambuf>
#include <string>

namespace strings {

// An output stream that appends straight to a string that the caller owns and that must outlive
// the stream. It keeps no buffer, so the string holds everything written so far at every moment.
// Not thread-safe.
class OStringStream : private std::basic_streambuf<char>, public std::basic_ostream<char> {
  using Buffer = std::basic_streambuf<char>;

 public:
  explicit OStringStream(std::string* target)
      : std::basic_ostream<char>(static_cast<Buffer*>(this)), target_(target) {}
  OStringStream(const OStringStream&) = delete;
  OStringStream& operator=(const OStringStream&) = delete;
  ~OStringStream() override = default;

  std::string* str() const { return target_; }

 protected:
  std::streamsize xsputn(const char* text, std::streamsize size) override;
  Buffer::int_type overflow(Buffer::int_type character) override;

 private:
  std::string* target_;
};

}  // namespace strings
