/*
 * Upper-cases by fixed rules, whatever the locale: UpperLetter takes a code point, the other two
 * UTF-8 bytes, and both of those keep the byte count, which for UpperName the length test of
 * EqualFold relies on.
 */
#include "platform/letter_case.h"

namespace varkel {

char32_t UpperLetter(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - U'a' + U'A';
  // ä is U+00E4 and Ä U+00C4, 0x20 apart.
  if (c == U'ä' || c == U'ö' || c == U'ü') return c - 0x20;
  return c;
}

std::string UpperName(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= 'a' && c <= 'z') {
      out += static_cast<char>(c - 'a' + 'A');
    } else if (static_cast<unsigned char>(c) == 0xC3 && i + 1 < text.size() &&
               (text[i + 1] == '\xA4' || text[i + 1] == '\xB6' || text[i + 1] == '\xBC')) {
      out += c;  // ä ö ü -> Ä Ö Ü: the same lead byte, the second 0x20 lower
      out += static_cast<char>(text[++i] - 0x20);
    } else {
      out += c;
    }
  }
  return out;
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace varkel
