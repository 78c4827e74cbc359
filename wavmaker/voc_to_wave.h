// VOC blocks to WAVE samples: the block walk, silence, repeat loops, and the
// rate and channel conversion of each data block.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>

#include "core/voc_blocks.h"
#include "core/byte_io.h"
#include "wavmaker/command_line.h"

namespace varkel::wave {

inline constexpr std::size_t kWaveHeaderBytes = 44;
// The largest OutBytes whose RIFF size (even-rounded, plus 36) fits 32 bits.
inline constexpr std::uint64_t kMaxOutBytes = 0xFFFFFFFFull - 37;

std::array<std::uint8_t, kWaveHeaderBytes> WaveHeader(const WaveOptions& options, std::uint32_t outBytes);

// SourceRate of a sound data block's time constant: the rate rounded down,
// except the two sound-card rates 166 and 211 stand for.
std::uint32_t SourceRateOf(std::uint8_t tc);

// Converts `bytes` data bytes at `in` (S = sourceRate, Cs = sourceChannels)
// into frames of the target layout. The caller moves past the block.
void ConvertDataBlock(ByteReader& in, ByteWriter& out, std::uint64_t bytes, std::uint32_t sourceRate,
                      int sourceChannels, const WaveOptions& options);

// Writes the silence of a type-3 block: trunc(n * TargetRate / r) frames.
void WriteSilence(ByteWriter& out, std::uint16_t n, std::uint8_t tc, const WaveOptions& options);

// Walks the blocks from the current position of `in` (after the file
// header) to the terminator or the end of the data. `console` receives
// "Pack data, skip" (may be null). Stops early when `out` fails.
class BlockWalker {
 public:
  BlockWalker(ByteReader& in, ByteWriter& out, const WaveOptions& options, std::FILE* console)
      : in_(in), out_(out), options_(options), console_(console), blocks_(in) {}

  void Run();

 private:
  enum class Next { Go, Ended, LoopEnd };
  Next Step(bool inLoop);
  void DataBlock(std::uint64_t bytes);
  bool Stopped() const { return out_.Failed() || in_.Failure(); }

  ByteReader& in_;
  ByteWriter& out_;
  const WaveOptions& options_;
  std::FILE* console_;
  std::uint32_t sourceRate_ = 0;   // SourceRate, 0 = not yet known
  int sourceChannels_ = 1;         // SourceChannels
  VocBlockReader blocks_;  // the block heads; the samples are read from in_ itself
};

}  // namespace varkel::wave
