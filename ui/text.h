// Text layout: texts are UTF-8 throughout; every code point takes one cell.
// The characters themselves (code page 437, UTF-8, letter case) are in
// ui/terminal.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/terminal.h"

namespace varkel::ui {

// Number of cells a UTF-8 text takes.
int TextWidth(std::string_view s);
// At most `max` characters of a UTF-8 text, never a broken sequence.
std::string CutText(std::string_view s, std::size_t max);

// "~F~ile": width without the tildes, and the hot letter (upper case, 0 if none).
int TildeWidth(std::string_view s);
char32_t HotLetter(std::string_view s);

// A static text's lines: broken at carriage returns (13) and line feeds,
// words wrapped at `width`; a line that begins with character 3 is centred.
struct TextLine {
  std::u32string text;
  bool centred = false;
};
std::vector<TextLine> BreakText(std::string_view s, int width);

}  // namespace varkel::ui
