#include "url/canon_path.h"

#include <array>
#include <cstdint>

#include "url/canon_output.h"
#include "url/char_classes.h"
#include "url/component.h"

namespace url {
namespace {

// Canonicalizes one path, remembering what the rules across characters need.
class PathWriter {
 public:
  PathWriter(const char* text, const Component& path, CanonOutput* output)
      : text_(text), end_(path.end()), output_(output), path_start_(output->length()) {}

  // Runs the rules over the path from `begin`; the output must end where the path's first '/'
  // has been or will be written.
  bool Write(int32_t begin) {
    for (int32_t i = begin; i < end_; ++i) {
      const auto c = static_cast<uint8_t>(text_[i]);
      if ((kPathChars[c] & kPathSpecial) == 0) {
        output_->push_back(static_cast<char>(c));
      } else if (c == '\\') {
        output_->push_back('/');
      } else if (c == '.') {
        i = WriteDotSegment(i, 1);
      } else if (c == '%') {
        i = WritePercent(i);
      } else {
        AppendEscapedChar(c, output_);
        if ((kPathChars[c] & kPathInvalid) != 0) success_ = false;
      }
    }
    return success_;
  }

 private:
  // Returns the length of the dot at `at`, '.' or "%2e", or 0 when there is none.
  int32_t DotLength(int32_t at) const {
    if (at >= end_) return 0;
    if (text_[at] == '.') return 1;
    if (at + 2 < end_ && text_[at] == '%' && text_[at + 1] == '2' &&
        (text_[at + 2] == 'e' || text_[at + 2] == 'E')) {
      return 3;
    }
    return 0;
  }

  // Each returns the offset of the last input character that it consumed.
  int32_t WritePercent(int32_t at) {
    if (DotLength(at) == 3) return WriteDotSegment(at, 3);
    uint8_t decoded;
    int32_t last = at;
    if (!DecodeEscaped(text_, &last, end_, &decoded)) {
      last_invalid_percent_ = output_->length();
      output_->push_back('%');
      return at;
    }
    if ((kPathChars[decoded] & kPathUnescape) != 0) {
      output_->push_back(static_cast<char>(decoded));
      EscapeNestedPercent(last + 1);
    } else {
      // Kept as written, case included, so that a server sees the same escape.
      output_->Append(text_ + at, 3);
      if ((kPathChars[decoded] & kPathInvalid) != 0) success_ = false;
    }
    return last;
  }

  // An earlier lone '%' may now be followed by two hexadecimal digits, as in "%%30%30", which a
  // second canonicalization would decode. Such a '%' becomes "%25", so the result is stable.
  void EscapeNestedPercent(int32_t next_input) {
    const int32_t length = output_->length();
    const int32_t percent = last_invalid_percent_;
    if (percent < 0 || percent < length - 3 || percent >= length - 1 ||
        output_->at(percent) != '%') {
      return;
    }
    char following[2];
    following[0] = output_->at(percent + 1);
    if (percent + 2 < length) {
      following[1] = output_->at(percent + 2);
    } else if (next_input < end_ && static_cast<uint8_t>(text_[next_input]) < 0x80) {
      following[1] = text_[next_input];
    } else {
      return;
    }
    if (!IsHexChar(following[0]) || !IsHexChar(following[1])) return;
    const int32_t kept = length - percent - 1;
    output_->set_length(percent + 1);
    output_->push_back('2');
    output_->push_back('5');
    output_->Append(following, kept);
    last_invalid_percent_ = -1;
  }

  int32_t WriteDotSegment(int32_t at, int32_t dot_length) {
    const int32_t after = at + dot_length;
    const int32_t length = output_->length();
    if (length - 1 < path_start_ || output_->at(length - 1) != '/') {
      output_->push_back('.');
      return after - 1;
    }
    if (after == end_) return after - 1;
    if (IsSlash(text_[after])) return after;
    const int32_t second_dot = DotLength(after);
    if (second_dot > 0) {
      const int32_t after_second = after + second_dot;
      if (after_second == end_ || IsSlash(text_[after_second])) {
        RemoveLastSegment();
        return after_second == end_ ? after_second - 1 : after_second;
      }
    }
    output_->push_back('.');
    return after - 1;
  }

  // The output ends with '/'; drops the segment before it, keeping the '/' that precedes that.
  void RemoveLastSegment() {
    int32_t slash = output_->length() - 2;
    while (slash > path_start_ && output_->at(slash) != '/') --slash;
    if (slash < path_start_) return;
    output_->set_length(slash + 1);
  }

  const char* text_;
  const int32_t end_;
  CanonOutput* output_;
  const int32_t path_start_;
  int32_t last_invalid_percent_ = -1;
  bool success_ = true;
};

}  // namespace

bool CanonicalizePath(const char* text, const Component& path, CanonOutput* output,
                      Component* out_path) {
  out_path->begin = output->length();
  bool success = true;
  if (!path.is_nonempty()) {
    output->push_back('/');
  } else {
    PathWriter writer(text, path, output);
    if (!IsSlash(text[path.begin])) output->push_back('/');
    success = writer.Write(path.begin);
  }
  out_path->len = output->length() - out_path->begin;
  return success;
}

bool CanonicalizeFilePath(const char* text, const Component& path, CanonOutput* output,
                          Component* out_path) {
  if (path.is_nonempty()) {
    int32_t drive = path.begin;
    while (drive < path.end() && IsSlash(text[drive])) ++drive;
    if (drive + 1 < path.end() && IsAsciiAlpha(text[drive]) &&
        (text[drive + 1] == ':' || text[drive + 1] == '|')) {
      out_path->begin = output->length();
      output->push_back('/');
      char letter = text[drive];
      if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
      output->push_back(letter);
      output->push_back(':');
      const Component rest = MakeRange(drive + 2, path.end());
      bool success = true;
      Component unused;
      if (rest.is_nonempty()) {
        success = CanonicalizePath(text, rest, output, &unused);
      } else {
        output->push_back('/');
      }
      out_path->len = output->length() - out_path->begin;
      return success;
    }
  }
  return CanonicalizePath(text, path, output, out_path);
}

}  // namespace url
