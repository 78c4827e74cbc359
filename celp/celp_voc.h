// The VOC side of the coder programs: the encoder's walk over the sound
// blocks of its input, and the decoder's fixed-shape output (one sound block
// per 28800 samples, padded, terminated).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "celp/celp_io.h"

namespace varkel::celp {

inline constexpr std::size_t kVocHeaderBytes = 26;
inline constexpr std::size_t kZvdHeaderBytes = 16;

// "ZyXEL", 2, then zeros: compression byte 10 is 0, CELP.
inline constexpr std::array<std::uint8_t, kZvdHeaderBytes> kCelpZvdHeader = {
    'Z', 'y', 'X', 'E', 'L', 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

inline constexpr std::array<std::uint8_t, kVocHeaderBytes> kVocFileHeader = {
    'C', 'r', 'e', 'a', 't', 'i', 'v', 'e', ' ', 'V', 'o', 'i', 'c',
    'e', ' ', 'F', 'i', 'l', 'e', 0x1A, 0x1A, 0x00, 0x0A, 0x01, 0x29, 0x11};

// Time constants the encoder takes (about 9174 to 10101 samples/s).
inline constexpr int kMinTimeConstant = 147;
inline constexpr int kMaxTimeConstant = 157;

enum class VocWalkEnd {
  kEndOfData,   // no more blocks where a type byte was due
  kTerminator,  // block type 0
  kBadRate,     // sound block with a time constant outside 147..157
  kPacked,      // sound block with compressed data
  kOtherBlock,  // block type 8 or above
  kTruncated,   // the data ended inside a block
  kStopped,     // the sample sink asked to stop
};

// Takes the next sound bytes; false stops the walk.
using SampleSink = std::function<bool(const std::uint8_t*, std::size_t)>;

// Reads the blocks that follow the 26-byte header and hands the bytes of
// sound and continuation blocks to `samples`, in order. Silence, markers,
// text and repeats are skipped. Stops at the first block it cannot use; the
// samples before it have been handed over.
VocWalkEnd WalkVocSamples(BufferedReader& in, const SampleSink& samples);

// The decoder's output after the 26-byte file header: blocks of exactly
// 28800 samples at time constant 152, the last one padded with 0x7F.
class VocBlockWriter {
 public:
  static constexpr std::uint32_t kBlockSamples = 28800;

  explicit VocBlockWriter(BufferedWriter& out) : out_(out) {}
  void Put(const std::uint8_t* samples, std::size_t n);
  // Pads the open block and writes the terminator.
  void Finish();
  std::uint64_t samples() const { return total_; }

 private:
  BufferedWriter& out_;
  bool first_ = true;
  std::uint32_t count_ = 0;  // samples in the current block
  std::uint64_t total_ = 0;
};

}  // namespace varkel::celp
