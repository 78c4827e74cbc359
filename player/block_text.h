// The text of a VOC text block, made safe to show on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace varkel {

// Converts code page 437 text to UTF-8 (or, with `utf8` false, to ASCII
// with '?' for what ASCII lacks). Line ends of any kind become '\n' and
// tabs stay; every other control character is dropped, so that a file
// cannot send escape sequences to the user's terminal. The result ends
// with a newline unless it is empty.
std::string BlockTextForTerminal(std::string_view cp437, bool utf8);

}  // namespace varkel
