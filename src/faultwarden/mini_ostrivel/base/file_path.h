#pragma once

#include <ostream>
#include <string>

namespace base {

// A path as Windows spells it: UTF-16 text whose separators are '\' and '/', and which may begin
// with a drive letter ("C:"). The operations work on the text alone and never ask the file system.
// A value is plain data, safe to copy between threads.
//
// A value never holds U+0000: every constructor and join keeps only what comes before the first.
class FilePath {
 public:
  using StringType = std::wstring;
  using CharType = StringType::value_type;

  static constexpr CharType kSeparators[] = L"\\/";
  static constexpr CharType kSeparator = L'\\';  // The one that joining inserts.
  static constexpr CharType kCurrentDirectory[] = L".";
  static constexpr CharType kExtensionSeparator = L'.';

  FilePath() = default;
  FilePath(const FilePath& that) = default;
  explicit FilePath(const StringType& path);
  FilePath& operator=(const FilePath& that) = default;
  ~FilePath() = default;

  const StringType& value() const { return path_; }
  bool empty() const { return path_.empty(); }

  // Drive letters compare without regard to case, everything else unit by unit: "C:/Temp" equals
  // "c:/Temp" but not "C:/temp".
  bool operator==(const FilePath& that) const;
  bool operator!=(const FilePath& that) const { return !(*this == that); }

  // The folder part: "C:/a/b" gives "C:/a", "a" gives ".", "C:/" stays "C:/".
  FilePath DirName() const;

  // The last component: "C:/a/b/" gives "b", "C:" gives the empty path.
  FilePath BaseName() const;

  // The last component's text from its last '.' on ("file.tar.gz" gives ".gz"), or empty when it
  // has none or is "." or "..".
  StringType LastExtension() const;

  // The path without LastExtension().
  FilePath RemoveLastExtension() const;

  // This path joined with `component`, inserting '\' where none separates them. `component` is
  // taken as it is: nothing checks that it is relative, or a single component.
  FilePath Append(const StringType& component) const;
  FilePath Append(const FilePath& component) const;

 private:
  void StripTrailingSeparators();

  StringType path_;
};

// Writes the path as UTF-8.
std::ostream& operator<<(std::ostream& out, const FilePath& path);

}  // namespace base
