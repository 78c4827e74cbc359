#include "ui/text.h"

#include <array>

namespace ui {

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::u32string Utf8ToU32(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (n == 0) { out += c; ++i; continue; }
    if (n < 0 || i + n >= s.size()) {
      out += U'\uFFFD'; ++i; continue;
    }
    char32_t cp = c & (0x3F >> n);
    bool ok = true;
    for (int k = 1; k <= n; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) { ok = false; break; }
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) { out += U'\uFFFD'; ++i; continue; }
    out += cp;
    i += n + 1;
  }
  return out;
}

std::string U32ToUtf8(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) AppendUtf8(out, c);
  return out;
}

int TextWidth(std::string_view s) {
  int n = 0;
  for (unsigned char c : s) if ((c & 0xC0) != 0x80) ++n;
  return n;
}

namespace {
constexpr std::array<char16_t, 32> kLow = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr std::array<char16_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
}  // namespace

char32_t Cp437(std::uint8_t b) {
  if (b < 0x20) return kLow[b];
  if (b < 0x7F) return b;
  if (b == 0x7F) return 0x2302;
  return kHigh[b - 0x80];
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  for (unsigned char b : bytes) {
    // Carriage return and the centring mark keep their control meaning.
    if (b == 3 || b == 13 || b == 10) out += static_cast<char>(b);
    else AppendUtf8(out, Cp437(b));
  }
  return out;
}

char AsciiFallback(char32_t c) {
  if (c < 0x80) return static_cast<char>(c);
  switch (c) {
    case 0x2500: case 0x2550: case 0x2580: case 0x2584: case 0x25AC: return '-';
    case 0x2502: case 0x2551: case 0x258C: case 0x2590: return '|';
    case 0x2591: case 0x2592: case 0x2593: return '#';
    case 0x2588: case 0x25A0: return '#';
    case 0x25BA: case 0x2192: case 0x00BB: return '>';
    case 0x25C4: case 0x2190: case 0x00AB: return '<';
    case 0x25B2: case 0x2191: return '^';
    case 0x25BC: case 0x2193: return 'v';
    case 0x2195: case 0x2194: return '|';
    case 0x2022: case 0x2219: case 0x00B7: return '*';
    case 0x00BD: return '%';
    case 0x00BF: return '?';
    case 0x00A0: return ' ';
    case 0x00FC: return 'u';
    case 0x00E4: return 'a';
    case 0x00F6: return 'o';
    case 0x00DF: return 's';
    default: break;
  }
  if (c >= 0x2500 && c <= 0x257F) return '+';  // remaining box corners and joints
  return '?';
}

char32_t ToUpper(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  return c;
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
      if (cut == std::u32string::npos || cut == 0) cut = width;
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

}  // namespace ui
