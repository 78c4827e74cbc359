// Text helpers: texts are UTF-8 throughout; every code point takes one cell.
// Code page 437 characters reach us as their Unicode equivalents; Cp437()
// converts a byte of the old character set, AsciiFallback() gives the stand-in
// shown when the terminal's locale is not UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// Decodes UTF-8 into code points; malformed bytes become U+FFFD.
std::u32string Utf8ToU32(std::string_view s);
std::string U32ToUtf8(std::u32string_view s);
void AppendUtf8(std::string& out, char32_t c);
// Number of cells a UTF-8 text takes.
int TextWidth(std::string_view s);

// The Unicode character of a code page 437 byte (0x00-0x1F as their glyphs
// except where a control meaning is needed: 0 stays 0).
char32_t Cp437(std::uint8_t byte);
// A string of code page 437 bytes as UTF-8.
std::string Cp437ToUtf8(std::string_view bytes);
// ASCII stand-in for a character outside ASCII.
char AsciiFallback(char32_t c);

// "~F~ile": width without the tildes, and the hot letter (upper case, 0 if none).
int TildeWidth(std::string_view s);
char32_t HotLetter(std::string_view s);
char32_t ToUpper(char32_t c);

// A static text's lines: broken at carriage returns (13) and line feeds,
// words wrapped at `width`; a line that begins with character 3 is centred.
struct TextLine {
  std::u32string text;
  bool centred = false;
};
std::vector<TextLine> BreakText(std::string_view s, int width);

}  // namespace ui
