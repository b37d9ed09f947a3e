#include "mini_ostrivel/base/file_path.h"

#include <sstream>
#include <string>

#include "gtest/gtest.h"

namespace base {
namespace {

TEST(FilePathTest, KeepsOnlyWhatPrecedesTheFirstNul) {
  const std::wstring with_nul(L"a\0b", 3);
  EXPECT_EQ(FilePath(with_nul).value(), L"a");
  EXPECT_EQ(FilePath(L"C:").Append(with_nul).value(), L"C:a");
}

TEST(FilePathTest, SplitsIntoFolderAndLastComponent) {
  const struct {
    const wchar_t *path, *dir_name, *base_name;
  } kCases[] = {
      {L"C:/a/b", L"C:/a", L"b"}, {L"C:/a", L"C:/", L"a"}, {L"C:a", L"C:", L"a"},
      {L"a", L".", L"a"},         {L"/a", L"/", L"a"},     {L"//srv/share", L"//srv", L"share"},
      {L"//srv", L"//", L"srv"},  {L"a/b/", L"a", L"b"},   {L"C:/", L"C:/", L"/"},
      {L"C:", L"C:", L""},        {L"", L".", L""},        {L"C:\\a\\b\\\\", L"C:\\a", L"b"},
      {L"C:///", L"C:/", L"/"},   {L"///", L"/", L"/"},    {L"//", L"//", L"//"},
      {L"1:/a", L"1:", L"a"},
  };
  for (const auto& [path, dir_name, base_name] : kCases) {
    EXPECT_EQ(FilePath(path).DirName().value(), dir_name) << path;
    EXPECT_EQ(FilePath(path).BaseName().value(), base_name) << path;
  }
}

TEST(FilePathTest, FindsAndRemovesTheLastExtension) {
  const struct {
    const wchar_t *path, *extension, *without;
  } kCases[] = {
      {L"C:/dir.x/file.tar.gz", L".gz", L"C:/dir.x/file.tar"},
      {L"C:/dir.x/file", L"", L"C:/dir.x/file"},
      {L".profile", L".profile", L""},
      {L"C:/a/..", L"", L"C:/a/.."},
      {L"C:/a/.", L"", L"C:/a/."},
      {L"00000000-0000-0000-0000-000000000000.dmp", L".dmp",
       L"00000000-0000-0000-0000-000000000000"},
  };
  for (const auto& [path, extension, without] : kCases) {
    EXPECT_EQ(FilePath(path).LastExtension(), extension) << path;
    EXPECT_EQ(FilePath(path).RemoveLastExtension().value(), without) << path;
  }
}

TEST(FilePathTest, AppendsWithOneBackslashWhereNeeded) {
  const struct {
    const wchar_t *path, *component, *result;
  } kCases[] = {
      {L"C:/a", L"b", L"C:/a\\b"}, {L"C:/a/", L"b", L"C:/a\\b"},
      {L"C:/", L"b", L"C:/b"},     {L"C:", L"b", L"C:b"},
      {L"", L"b", L"b"},           {L".", L"b", L"b"},
      {L"a", L"", L"a"},           {L"a//", L"", L"a"},
      {L"//", L"srv", L"//srv"},
  };
  for (const auto& [path, component, result] : kCases) {
    EXPECT_EQ(FilePath(path).Append(component).value(), result) << path << " + " << component;
    EXPECT_EQ(FilePath(path).Append(FilePath(component)).value(), result) << path;
  }
}

TEST(FilePathTest, ComparesDriveLettersWithoutCase) {
  EXPECT_EQ(FilePath(L"C:/Temp"), FilePath(L"c:/Temp"));
  EXPECT_NE(FilePath(L"C:/Temp"), FilePath(L"C:/temp"));
  EXPECT_NE(FilePath(L"C:/Temp"), FilePath(L"D:/Temp"));
  EXPECT_NE(FilePath(L"a"), FilePath(L"A"));
  EXPECT_NE(FilePath(L"C:"), FilePath(L"C:/"));
}

TEST(FilePathTest, WritesUtf8ToAStream) {
  std::ostringstream out;
  out << FilePath(L"C:\\caf\u00e9");
  EXPECT_EQ(out.str(), "C:\\caf\xc3\xa9");
}

}  // namespace
}  // namespace base
