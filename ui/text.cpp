#include "ui/text.h"

namespace varkel::ui {

int TextWidth(std::string_view s) {
  int n = 0;
  for (unsigned char c : s) if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string CutText(std::string_view s, std::size_t max) {
  std::size_t chars = 0, i = 0;
  for (; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (chars == max) break;
      ++chars;
    }
  }
  return std::string(s.substr(0, i));
}

int TildeWidth(std::string_view s) {
  int n = 0;
  for (unsigned char c : s) if (c != '~' && (c & 0xC0) != 0x80) ++n;
  return n;
}

char32_t HotLetter(std::string_view s) {
  auto u = Utf8ToU32(s);
  auto p = u.find(U'~');
  if (p == std::u32string::npos || p + 1 >= u.size()) return 0;
  return ToUpper(u[p + 1]);
}

std::vector<TextLine> BreakText(std::string_view s, int width) {
  std::vector<TextLine> lines;
  if (width <= 0) return lines;
  std::u32string u = Utf8ToU32(s);
  std::size_t i = 0;
  bool centred = false;
  bool atLineStart = true;
  while (i < u.size() || atLineStart) {
    if (atLineStart && i < u.size() && u[i] == 3) { centred = true; ++i; }
    atLineStart = false;
    // Collect one paragraph up to CR/LF.
    std::size_t end = i;
    while (end < u.size() && u[end] != U'\r' && u[end] != U'\n') ++end;
    std::u32string para = u.substr(i, end - i);
    if (para.empty()) lines.push_back({U"", centred});
    while (!para.empty()) {
      if (static_cast<int>(para.size()) <= width) {
        lines.push_back({para, centred});
        break;
      }
      // Wrap at the last blank that fits, else cut hard.
      std::size_t cut = para.rfind(U' ', width);
      const std::size_t lead = para.find_first_not_of(U' ');
      if (cut != std::u32string::npos && lead != std::u32string::npos && cut < lead) {
        // Only the indentation fits before the first word: the word starts
        // the line without it, as after any other wrap.
        para.erase(0, lead);
        continue;
      }
      if (cut == std::u32string::npos) cut = width;
      lines.push_back({para.substr(0, cut), centred});
      std::size_t next = cut;
      while (next < para.size() && para[next] == U' ') ++next;
      para.erase(0, next);
    }
    if (end >= u.size()) break;
    i = end + 1;
    if (u[end] == U'\r' && i < u.size() && u[i] == U'\n') ++i;
    centred = false;
    atLineStart = true;
    if (i >= u.size()) break;  // a closing carriage return adds no line
  }
  return lines;
}

}  // namespace varkel::ui
