#pragma once

#include <map>
#include <string>
#include <vector>

#include "mini_ostrivel/base/file_path.h"

namespace kerfmark {

// Appends one argument to a command line so that the C runtime of the started program splits it
// back out unchanged: a space first unless the line is empty, and quotes and escaping only where
// the argument needs them.
void AppendQuotedArgument(const std::wstring& argument, std::wstring* command_line);

// The crash handler's command line up to, not including, its initial client data: the program,
// the extra `arguments`, then "--database=", "--metrics-dir=" and "--url=" for those that are not
// empty, one "--annotation=key=value" per annotation in key order, and one "--attachment=" per
// attachment in the order given.
std::wstring HandlerCommandLine(const base::FilePath& handler, const base::FilePath& database,
                                const base::FilePath& metrics_dir, const std::string& url,
                                const std::map<std::string, std::string>& annotations,
                                const std::vector<std::string>& arguments,
                                const std::vector<base::FilePath>& attachments);

// Whether the handler is started through rundll32, whose program the system must take from the
// command line rather than from an application name.
bool StartsWithoutApplicationName(const base::FilePath& handler);

}  // namespace kerfmark
