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

// Prints each byte followed by a blank: on a terminal as the old console
// showed it (its code page 437 glyph, a control byte as its picture), so that
// no NUL, line feed or end-of-file byte reaches the terminal; elsewhere (a
// file, a pipe, the main program's null device) as the byte itself.
void EchoHeader(const unsigned char* bytes, std::size_t n);
void EchoHeader(const unsigned char* bytes, std::size_t n, bool terminal, std::FILE* out);

// "File open error !" on standard output, the name and the system's reason on
// standard error.
void ReportOpenError(std::string_view program, std::string_view name, const std::error_code& ec);

// A read or write failure on standard error.
void ReportIoError(std::string_view program, std::string_view name, const std::error_code& ec);

inline constexpr const char* kNoMemory = "\nInsufficient memory for array declaration !";

}  // namespace varkel::celp
