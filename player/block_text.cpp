/*
 * Converts the bytes in a single pass, deciding for each one whether to keep, drop or map it.
 */
#include "player/block_text.h"

#include <cstdint>

#include "ui/terminal.h"

namespace varkel {

std::string BlockTextForTerminal(std::string_view cp437, bool utf8) {
  std::string out;
  for (std::size_t i = 0; i < cp437.size(); ++i) {
    auto c = static_cast<std::uint8_t>(cp437[i]);
    if (c == '\r') {
      // Takes the LF of a CR LF pair along, so that "a\r\nb" gives one line end, not two.
      if (i + 1 < cp437.size() && cp437[i + 1] == '\n') ++i;
      out += '\n';
    } else if (c == '\n' || c == '\t') {
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      // dropped
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (utf8) {
      ui::AppendUtf8(out, ui::Cp437(c));
    } else {
      out += '?';
    }
  }
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out;
}

}  // namespace varkel
