/*
 * Builds the wide command line that starts the crash handler by appending one argument after
 * another to a single string. Plain arguments and switches alike go through one quoting routine,
 * so the started program gets back the same pieces, and UTF-8 input is converted to UTF-16 on the
 * way. A separate check on the end of the path tells whether the program is rundll32.
 */
#include "kerfmark/client/handler_command_line.h"

#include <cwctype>
#include <string>
#include <string_view>

#include "mini_ostrivel/base/utf_string_conversions.h"

namespace kerfmark {
namespace {

// "--name=value" as one argument.
void AppendSwitch(std::wstring_view name, const std::wstring& value, std::wstring* command_line) {
  // Any quotes enclose the whole switch, name included: the annotation prod=a b becomes
  // "--annotation=prod=a b".
  AppendQuotedArgument(std::wstring(L"--").append(name).append(L"=").append(value), command_line);
}

}  // namespace

void AppendQuotedArgument(const std::wstring& argument, std::wstring* command_line) {
  if (!command_line->empty()) command_line->push_back(L' ');
  // An empty argument needs quotes, or it would vanish from the line. Backslashes alone need none,
  // so back\slash is appended as it is.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    command_line->append(argument);
    return;
  }

  // Backslashes are literal unless a quote follows them: then each doubles, and the quote gets
  // one of its own. A run that ends the argument doubles, since our closing quote follows it.
  command_line->push_back(L'"');
  // Each pass takes a run of backslashes and then one other character. The loop has no end
  // condition because the end may only be tested after a trailing run has been counted. For a\"b,
  // the run of 1 before the quote is written as 1 * 2 + 1 = 3 backslashes, then the quote follows.
  for (size_t i = 0;; ++i) {
    size_t backslashes = 0;
    while (i < argument.size() && argument[i] == L'\\') {
      ++i;
      ++backslashes;
    }
    if (i == argument.size()) {
      command_line->append(backslashes * 2, L'\\');
      break;
    }
    if (argument[i] == L'"') {
      command_line->append(backslashes * 2 + 1, L'\\');
    } else {
      command_line->append(backslashes, L'\\');
    }
    command_line->push_back(argument[i]);
  }
  command_line->push_back(L'"');
}

std::wstring HandlerCommandLine(const base::FilePath& handler, const base::FilePath& database,
                                const base::FilePath& metrics_dir, const std::string& url,
                                const std::map<std::string, std::string>& annotations,
                                const std::vector<std::string>& arguments,
                                const std::vector<base::FilePath>& attachments) {
  std::wstring command_line;
  AppendQuotedArgument(handler.value(), &command_line);
  for (const std::string& argument : arguments) {
    AppendQuotedArgument(base::Utf8ToUtf16(argument), &command_line);
  }
  if (!database.value().empty()) AppendSwitch(L"database", database.value(), &command_line);
  if (!metrics_dir.value().empty())
    AppendSwitch(L"metrics-dir", metrics_dir.value(), &command_line);
  if (!url.empty()) AppendSwitch(L"url", base::Utf8ToUtf16(url), &command_line);
  for (const auto& [key, value] : annotations) {
    std::string annotation = key;
    annotation.append("=").append(value);
    AppendSwitch(L"annotation", base::Utf8ToUtf16(annotation), &command_line);
  }
  for (const base::FilePath& attachment : attachments) {
    AppendSwitch(L"attachment", attachment.value(), &command_line);
  }
  return command_line;
}

bool StartsWithoutApplicationName(const base::FilePath& handler) {
  constexpr std::wstring_view kRundll = L"rundll32.exe";
  const std::wstring& path = handler.value();
  // A path shorter than the 12 characters of the name would make the unsigned subtraction below
  // wrap around.
  if (path.size() < kRundll.size()) return false;
  const std::wstring_view tail = std::wstring_view(path).substr(path.size() - kRundll.size());
  for (size_t i = 0; i < kRundll.size(); ++i) {
    if (static_cast<wchar_t>(std::towlower(tail[i])) != kRundll[i]) return false;
  }
  return true;
}

}  // namespace kerfmark
