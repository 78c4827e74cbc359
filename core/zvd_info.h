// File information of ZVD files: size, playing time and compression, from the
// header and the file size alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/byte_io.h"

namespace varkel {

struct ZvdInfo {
  std::int64_t DataBytes = 0;    // file size - 16; 0 unless "ZyXEL" and a known compression
  std::int64_t Seconds = 0;      // DataBytes div the compression's data rate
  std::uint8_t Compression = 0;  // the byte at offset 10
  std::string CompressionName;   // "CELP", "2-Bit-ADPCM", "3-Bit-ADPCM"; empty otherwise
  bool HasMagic = false;         // bytes 0 to 4 are "ZyXEL" (Compression is then the file's)
};

// Describes an ordinary file (hidden files and directories are not found).
// Only bytes 0 to 4 are tested, so a byte 5 other than 2 is described
// normally. Never fails: anything unreadable leaves the record clear.
ZvdInfo ReadZvdInfo(std::string_view name);
// The same of bytes already open.
ZvdInfo ReadZvdInfo(ByteInput& input);

// The directory search "with the archive attribute": true when `name` denotes
// an ordinary file, found DOS-style; directories and hidden files (names
// beginning with '.') do not count. A name with wildcards is true when any
// file matches it.
bool FileExists(std::string_view name);

}  // namespace varkel
