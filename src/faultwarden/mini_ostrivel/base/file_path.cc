#include "mini_ostrivel/base/file_path.h"

#include <cstddef>

#include "mini_ostrivel/base/utf_string_conversions.h"

namespace base {
namespace {

using StringType = FilePath::StringType;
using CharType = FilePath::CharType;

constexpr ptrdiff_t kNoPosition = -1;

bool IsSeparator(CharType c) { return c == L'\\' || c == L'/'; }

bool IsAsciiLetter(CharType c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

CharType AsciiToLower(CharType c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; }

// The position of the colon of a leading drive letter, or kNoPosition, which the arithmetic of the
// callers treats as -1.
ptrdiff_t DriveLetterPosition(const StringType& path) {
  if (path.size() >= 2 && path[1] == L':' && IsAsciiLetter(path[0])) return 1;
  return kNoPosition;
}

StringType CutAtNul(const StringType& text) { return text.substr(0, text.find(L'\0')); }

}  // namespace

FilePath::FilePath(const StringType& path) : path_(CutAtNul(path)) {}

bool FilePath::operator==(const FilePath& that) const {
  if (DriveLetterPosition(path_) == kNoPosition || DriveLetterPosition(that.path_) == kNoPosition) {
    return path_ == that.path_;
  }
  return AsciiToLower(path_[0]) == AsciiToLower(that.path_[0]) &&
         path_.compare(2, StringType::npos, that.path_, 2) == 0;
}

// Keeps a root separator ("C:/", "/"), and a leading pair of separators ("//"), which names a
// network root rather than an empty component.
void FilePath::StripTrailingSeparators() {
  const ptrdiff_t start = DriveLetterPosition(path_) + 2;
  ptrdiff_t last_removed = kNoPosition;
  for (auto pos = static_cast<ptrdiff_t>(path_.size()); pos > start && IsSeparator(path_[pos - 1]);
       --pos) {
    if (pos != start + 1 || last_removed == start + 2 || !IsSeparator(path_[start - 1])) {
      path_.resize(pos - 1);
      last_removed = pos;
    }
  }
}

FilePath FilePath::DirName() const {
  FilePath result(*this);
  result.StripTrailingSeparators();
  StringType& path = result.path_;
  const ptrdiff_t letter = DriveLetterPosition(path);
  const size_t found = path.find_last_of(kSeparators);
  if (found == StringType::npos) {
    path.resize(letter + 1);
  } else {
    const auto last = static_cast<ptrdiff_t>(found);
    if (last == letter + 1) {
      path.resize(letter + 2);
    } else if (last == letter + 2 && IsSeparator(path[letter + 1])) {
      path.resize(letter + 3);
    } else if (last != 0) {
      path.resize(last);
    }
  }
  result.StripTrailingSeparators();
  if (path.empty()) path = kCurrentDirectory;
  return result;
}

FilePath FilePath::BaseName() const {
  FilePath result(*this);
  result.StripTrailingSeparators();
  StringType& path = result.path_;
  if (DriveLetterPosition(path) != kNoPosition) path.erase(0, 2);
  const size_t last = path.find_last_of(kSeparators);
  if (last != StringType::npos && last + 1 < path.size()) path.erase(0, last + 1);
  return result;
}

StringType FilePath::LastExtension() const {
  const StringType base = BaseName().path_;
  if (base == L"." || base == L"..") return {};
  const size_t dot = base.rfind(kExtensionSeparator);
  return dot == StringType::npos ? StringType() : base.substr(dot);
}

FilePath FilePath::RemoveLastExtension() const {
  const size_t extension = LastExtension().size();
  if (extension == 0) return *this;
  return FilePath(path_.substr(0, path_.size() - extension));
}

FilePath FilePath::Append(const StringType& component) const {
  const StringType appended = CutAtNul(component);
  if (path_ == kCurrentDirectory) return FilePath(appended);
  FilePath result(*this);
  result.StripTrailingSeparators();
  StringType& path = result.path_;
  const bool just_drive_letter =
      DriveLetterPosition(path) + 1 == static_cast<ptrdiff_t>(path.size());
  if (!appended.empty() && !path.empty() && !IsSeparator(path.back()) && !just_drive_letter) {
    path += kSeparator;
  }
  path += appended;
  return result;
}

FilePath FilePath::Append(const FilePath& component) const { return Append(component.value()); }

std::ostream& operator<<(std::ostream& out, const FilePath& path) {
  return out << Utf16ToUtf8(path.value());
}

}  // namespace base
