// The console dialogue the coder programs share: a prompt, then one file
// name per line of standard input.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

namespace varkel::celp {

// Prints the prompt and reads one whole line as a file name: the line end and
// surrounding blanks are removed, everything between is kept (names may hold
// blanks). An empty string at the end of the input.
std::string AskName(std::string_view prompt, std::FILE* in = stdin);

// Prints each byte as the character itself followed by a blank.
void EchoHeader(const unsigned char* bytes, std::size_t n);

// "File open error !" on standard output, the name and the system's reason on
// standard error.
void ReportOpenError(std::string_view program, std::string_view name, const std::error_code& ec);

// A read or write failure on standard error.
void ReportIoError(std::string_view program, std::string_view name, const std::error_code& ec);

inline constexpr const char* kNoMemory = "\nInsufficient memory for array declaration !";

}  // namespace varkel::celp
