#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

namespace base {

// printf-style formatting into a std::string, with positional parameters ("%1$s"). errno and the
// thread's last Windows error are the same afterwards, so a caller may format between a failed
// system call and the read of its error. A format error, or a text of 32 MiB or more, gives what
// was there before (for PrintfToString, the empty string); nothing is logged.
std::string PrintfToString(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Appends to `*destination`. Formats on the stack when the text is shorter than 1,024 bytes.
void AppendFormatted(std::string* destination, const char* format, va_list arguments);

// Formats into `buffer`. When the text and its NUL fit, answers the text's length; otherwise
// buffer[0] becomes NUL and the answer is the length that the whole text needs, or -1 for a
// format error.
int FormatIntoBuffer(char* buffer, size_t size, const char* format, va_list arguments);

}  // namespace base
