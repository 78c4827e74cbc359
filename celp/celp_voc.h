// The VOC side of the decoder: its fixed-shape output (one sound block per
// 28800 samples, padded, terminated). The encoder reads its input through
// the core's walk (core/voc_samples.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/byte_io.h"
#include "core/voc_blocks.h"
#include "core/zvd.h"

namespace varkel::celp {

inline constexpr std::size_t kZvdHeaderBytes = ZvdHeader::kSize;

// "ZyXEL", 2, then zeros: compression byte 10 is 0, CELP.
inline constexpr std::array<std::uint8_t, kZvdHeaderBytes> kCelpZvdHeader = {
    'Z', 'y', 'X', 'E', 'L', 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The decoder's output after the 26-byte file header: blocks of exactly
// 28800 samples at time constant 152, the last one padded with 0x7F.
class VocBlockWriter {
 public:
  static constexpr std::uint32_t kBlockSamples = 28800;

  explicit VocBlockWriter(ByteWriter& out) : out_(out) {}
  void Put(const std::uint8_t* samples, std::size_t n);
  // Pads the open block and writes the terminator.
  void Finish();
  std::uint64_t Samples() const { return total_; }

 private:
  ByteWriter& out_;
  bool first_ = true;
  std::uint32_t count_ = 0;  // samples in the current block
  std::uint64_t total_ = 0;
};

}  // namespace varkel::celp
