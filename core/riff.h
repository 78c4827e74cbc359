// The one reader of RIFF WAVE files: the "RIFF"/"WAVE" head, the chunk list
// and the format chunk.
//
//   RiffReader riff(bytes);               // bytes: a ByteReader at offset 0
//   if (!riff.ReadWaveHead()) refuse("not a WAVE file");
//   RiffChunk c;
//   while (riff.Next(c)) { if (c.Is("fmt ")) ...; if (c.Is("data")) ...; }
//
// Chunks are padded to even sizes. A chunk whose length promises more than
// the file holds has `available` below `length`; the walk ends after it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/byte_io.h"

namespace varkel {

struct RiffChunk {
  std::array<char, 4> id{};
  std::uint32_t length = 0;
  std::uint64_t offset = 0;     // of the identifier
  std::uint64_t body = 0;       // offset + 8
  std::uint64_t available = 0;  // bytes of `length` the file holds

  bool Is(std::string_view name) const { return name == std::string_view(id.data(), id.size()); }
  bool Truncated() const { return available < length; }
  // Where the chunk after it starts.
  std::uint64_t end() const { return body + length + (length & 1); }
};

class RiffReader {
 public:
  explicit RiffReader(ByteReader& bytes) : bytes_(bytes), next_(bytes.Position()) {}

  // Reads "RIFF", its size and "WAVE"; false when the file is not a WAVE
  // file. The chunks follow.
  bool ReadWaveHead();
  // The next chunk's identifier and length; false when fewer than 8 bytes
  // remain. The reader then stands at the chunk's body.
  bool Next(RiffChunk& chunk);
  // Up to n bytes of the current chunk's body, from its start on.
  std::size_t ReadBody(std::uint8_t* dst, std::size_t n);
  // The next call of Next reads the chunk at `offset`.
  void NextAt(std::uint64_t offset) { next_ = offset; }

  ByteReader& Bytes() { return bytes_; }

 private:
  ByteReader& bytes_;
  std::uint64_t next_;
  RiffChunk current_;
};

inline constexpr std::uint16_t kWaveFormatPcm = 1;
inline constexpr std::uint16_t kWaveFormatExtensible = 0xFFFE;

// The fields of a format chunk.
struct WaveFormat {
  std::uint16_t tag = 0;  // of an extensible chunk (40 bytes or more): its sub-format
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::uint32_t byteRate = 0;
  std::uint16_t blockAlign = 0;
  std::uint16_t bits = 0;
};

// False when the body is shorter than the 16 bytes every format chunk has.
bool ParseWaveFormat(std::span<const std::uint8_t> body, WaveFormat& format);

}  // namespace varkel
