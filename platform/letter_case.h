// Upper case as the old system's programs made it. Two rules: the file-name
// rule of the command-line tools (and of the name matching), which knows the
// German letters of code page 437, and the plain one of the main program,
// which knows a to z only. Texts are UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace varkel {

// a to z, and ä ö ü to Ä Ö Ü; every other character as it is.
char32_t UpperLetter(char32_t c);

// Every letter of the text through UpperLetter.
std::string UpperName(std::string_view text);

// Only a to z upper-cased.
std::string UpperAscii(std::string_view text);

}  // namespace varkel
