// The table Zvdlist prints: file name, compression, data size and playing
// time, in columns that never run together.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varkel::zvdlist {

// The version the listing's header names, and --version.
inline constexpr std::string_view kVersion = "1.0";

// A file name made safe for a terminal, as `ls -b` shows it: control
// characters as \n, \t, ... or \ooo, every byte of invalid UTF-8 as \ooo,
// a backslash doubled; printable UTF-8 as it is.
std::string EscapedName(std::string_view name);

// Terminal columns the (escaped, valid UTF-8) text takes.
std::size_t DisplayWidth(std::string_view text);

struct Entry {
  std::string name;         // as shown (escaped)
  std::string compression;  // "2-Bit-ADPCM", ...
  std::int64_t dataBytes = 0;
  std::int64_t seconds = 0;
};

// Header, rule, one line per entry, rule, total; each without its line end.
std::vector<std::string> ListingLines(const std::vector<Entry>& entries);

}  // namespace varkel::zvdlist
