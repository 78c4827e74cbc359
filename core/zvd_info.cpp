/*
 * Finds ZVD files and fills their information record step by step. ReadZvdInfo returns early at
 * the first test that fails, keeping the fields set so far, so a partly filled record shows how
 * far it got.
 */
#include "core/zvd_info.h"

#include "core/zvd.h"
#include "platform/files.h"

namespace varkel {

bool FileExists(std::string_view name) {
  if (name.find_first_of("*?") != std::string_view::npos) {
    std::error_code ec;
    return !FindFiles(name, ec).empty();
  }
  const auto slash = name.rfind('/');
  const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  // A path ending in a slash leaves an empty base and is refused, like a hidden name.
  if (base.empty() || base.front() == '.') return false;
  return IsRegularFile(name);
}

ZvdInfo ReadZvdInfo(std::string_view name) {
  if (!FileExists(name)) return {};
  return WithFileInput(name, [](ByteInput& input) { return ReadZvdInfo(input); });
}

ZvdInfo ReadZvdInfo(ByteInput& input) {
  ZvdInfo info;
  std::error_code ec;
  const std::uint64_t size = input.Size();
  // Zeroed because only five bytes are read, while From copies all sixteen.
  std::uint8_t head[ZvdHeader::kSize]{};
  if (input.ReadAt(0, head, 5, ec) != 5) return info;
  ZvdHeader header = ZvdHeader::From(std::span<const std::uint8_t, ZvdHeader::kSize>(head));
  if (!header.HasMagic()) return info;
  info.HasMagic = true;
  std::uint8_t compression;
  if (input.ReadAt(ZvdHeader::kCompressionOffset, &compression, 1, ec) != 1) return info;
  info.Compression = compression;
  const std::int32_t rate = ZvdDataRate(compression);
  // An unknown compression keeps HasMagic and its raw byte, but no sizes or name.
  if (rate == 0) return info;
  // 64 bits: a file past 2 GB keeps its true size.
  info.DataBytes = static_cast<std::int64_t>(size) - 16;
  // Whole seconds, rounded down: 5000 bytes at 2400 give 2.
  info.Seconds = info.DataBytes / rate;
  info.CompressionName = std::string(ZvdCompressionName(compression));
  return info;
}

}  // namespace varkel
