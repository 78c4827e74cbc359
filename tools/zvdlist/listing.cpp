#include "tools/zvdlist/listing.h"

#include <cwchar>

#include "tools/common/screen.h"

namespace varkel::zvdlist {

namespace {

// The code point of the UTF-8 sequence at s[i], and its length; 0 for an
// invalid, overlong or surrogate sequence.
std::size_t DecodeUtf8(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = b(0);
  std::size_t n;
  char32_t min;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    n = 2, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

void AppendOctal(std::string& out, unsigned char byte) {
  out += '\\';
  out += static_cast<char>('0' + (byte >> 6));
  out += static_cast<char>('0' + ((byte >> 3) & 7));
  out += static_cast<char>('0' + (byte & 7));
}

std::string PadRight(std::string s, std::size_t width) {
  const std::size_t w = DisplayWidth(s);
  if (w < width) s.append(width - w, ' ');
  return s;
}

std::string PadLeft(const std::string& s, std::size_t width) {
  return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
}

}  // namespace

std::string EscapedName(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    char32_t cp;
    const std::size_t n = DecodeUtf8(name, i, cp);
    if (n == 0) {
      AppendOctal(out, static_cast<unsigned char>(name[i]));
      ++i;
      continue;
    }
    if (cp == '\\') {
      out += "\\\\";
    } else if (IsControl(cp)) {
      static constexpr char kLetters[] = "abtnvfr";  // 7 to 13
      if (cp >= 7 && cp <= 13) {
        out += '\\';
        out += kLetters[cp - 7];
      } else {
        for (std::size_t k = 0; k < n; ++k) AppendOctal(out, static_cast<unsigned char>(name[i + k]));
      }
    } else {
      out.append(name.substr(i, n));
    }
    i += n;
  }
  return out;
}

std::size_t DisplayWidth(std::string_view text) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp;
    std::size_t n = DecodeUtf8(text, i, cp);
    if (n == 0) n = 1, cp = '?';
    const int w = cp < 0x80 ? 1 : ::wcwidth(static_cast<wchar_t>(cp));
    width += w < 0 ? 1 : static_cast<std::size_t>(w);
    i += n;
  }
  return width;
}

std::vector<std::string> ListingLines(const std::vector<Entry>& entries) {
  // The old layout, 15 + 15 + 6 + 4. A longer name widens its column for
  // every line, so that it keeps a blank before the compression. A size or a
  // time wider than its field only pushes the rest of its own line: the
  // padded compression and " Bytes " keep them apart, and 8.3 listings stay
  // as they always were.
  std::size_t name_w = 15;
  std::int64_t total = 0;
  for (const Entry& e : entries) {
    name_w = std::max(name_w, DisplayWidth(e.name) + 1);
    total += e.dataBytes;
  }
  const std::size_t more = name_w - 15;
  const std::string rule = tools::RepeatChar(static_cast<int>(57 + more), 196);

  std::vector<std::string> lines = {
      "",
      " Varkel Directory Lister  V" + std::string(kVersion),
      "",
      "   Filename      " + std::string(more, ' ') + "Algorythm     Filesize    Playing Time",
      rule,
  };
  for (const Entry& e : entries) {
    lines.push_back(PadRight(e.name, name_w) + PadRight(e.compression, 15) + PadLeft(std::to_string(e.dataBytes), 6) +
                    " Bytes " + PadLeft(std::to_string(e.seconds), 4) + " sec.");
  }
  lines.push_back(rule);
  lines.push_back(std::to_string(total) + " bytes in " + std::to_string(entries.size()) + " files.");
  return lines;
}

}  // namespace varkel::zvdlist
