/*
 * Walks the chunks by a position of its own, next_, and seeks there before each header, so that
 * callers may move the shared ByteReader between calls. ReadBody works on the chunk that Next last
 * returned.
 */
#include "core/riff.h"

#include <algorithm>
#include <cstring>

#include "core/le.h"

namespace varkel {

bool RiffReader::ReadWaveHead() {
  bytes_.Seek(next_);
  std::uint8_t h[12];
  if (bytes_.Read(h, sizeof h) != sizeof h || std::memcmp(h, "RIFF", 4) != 0 ||
      std::memcmp(h + 8, "WAVE", 4) != 0)
    return false;
  next_ = bytes_.Position();
  return true;
}

bool RiffReader::Next(RiffChunk& c) {
  // At the end of the list the caller's chunk is left blank but for its offset, while current_
  // stays on the last good one.
  c = RiffChunk{};
  bytes_.Seek(next_);
  c.offset = bytes_.Position();
  std::uint8_t h[8];
  if (bytes_.Read(h, sizeof h) != sizeof h) return false;
  std::memcpy(c.id.data(), h, 4);
  c.length = Le32(h + 4);
  c.body = c.offset + 8;
  const std::uint64_t size = bytes_.Size();
  // With size 100, body 44 and length 200 this is 56, and the following call finds no header.
  c.available = std::min<std::uint64_t>(c.length, size > c.body ? size - c.body : 0);
  // A chunk cut off by the file's end is the last one.
  next_ = c.Truncated() ? size : c.end();
  current_ = c;
  return true;
}

std::size_t RiffReader::ReadBody(std::uint8_t* dst, std::size_t n) {
  // Each call starts at the body again, so a repeated call rereads the same bytes.
  bytes_.Seek(current_.body);
  return bytes_.Read(dst, static_cast<std::size_t>(std::min<std::uint64_t>(n, current_.available)));
}

bool ParseWaveFormat(std::span<const std::uint8_t> f, WaveFormat& w) {
  if (f.size() < 16) return false;
  w.tag = Le16(&f[0]);
  // The extensible form names its real format in the sub-format's first word.
  if (w.tag == kWaveFormatExtensible && f.size() >= 40) w.tag = Le16(&f[24]);
  w.channels = Le16(&f[2]);
  w.rate = Le32(&f[4]);
  w.byteRate = Le32(&f[8]);
  w.blockAlign = Le16(&f[12]);
  w.bits = Le16(&f[14]);
  return true;
}

}  // namespace varkel
