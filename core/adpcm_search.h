// An ADPCM encoder that searches for the codes: the modem's decoder is fixed,
// but the codes that drive it are free. Beside the plain encoder, which picks
// each code from the current sample alone, this one keeps the best few code
// sequences (paths) of the last samples and decides a code only once the
// samples after it have been weighed. What it writes is a normal ZVD data
// stream for the same decoder.
//
// The paths are ranked by the squared difference between what the decoder
// will play (its 8-bit output, limit included) and the 16-bit source, and by
// the least the next sample can add to it. Paths
// that reach nearly the same predictor and step keep only the better one, and a code
// is decided a fixed number of samples after its own: memory and time per
// sample stay the same however long the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/adpcm.h"

namespace varkel {

class AdpcmSearchEncoder {
 public:
  // Level 0 is the plain encoder on the samples rounded to 8 bits, byte for
  // byte; each level above keeps more paths and costs more time.
  static constexpr int kMaxLevel = 6;
  static constexpr int kDefaultLevel = 3;
  // Samples held back before their code is decided, at most.
  static constexpr std::size_t kMaxDelay = 32;

  // A coder after reset for bits (1 = 2-bit, 2 = 3-bit) searching at level
  // (0 to kMaxLevel).
  AdpcmSearchEncoder(std::uint8_t bits, int level);

  // Encodes n samples (signed 16-bit, 0 silence) into out and returns the
  // bytes written: the codes decided so far, packed as the plain encoder
  // packs them. out holds at least MaxBytes(n).
  std::size_t Encode(const std::int16_t* samples, std::size_t n, std::uint8_t* out);

  // Decides the codes still held back and writes their completed bytes (at
  // most MaxBytes(0)); the bits of a last partial byte are dropped, as the
  // plain encoder drops them. The encoder takes no samples after this.
  std::size_t Finish(std::uint8_t* out);

  // Room for the bytes of Encode(n) or of Finish, whichever comes.
  static constexpr std::size_t MaxBytes(std::size_t n) { return 3 * (n + kMaxDelay) / 8 + 2; }

  // After Finish: the decoder's Step and Predictor after the last code, and
  // the squared error (on the 16-bit scale) summed over every sample, as a
  // decoder that reads every code, a dropped partial byte's too, plays them.
  // Level 0 gives the state; its error is not followed.
  std::uint16_t Step() const;
  std::int16_t Predictor() const;
  std::uint64_t SquaredError() const { return best_.error; }

  int Level() const { return level_; }
  std::uint8_t Bits() const { return bits_; }

 private:
  struct Path {
    std::int64_t cost;    // the rank, above the best path's
    std::uint64_t error;  // the squared error of every code so far
    std::uint64_t codes;  // the undecided codes, the newest in the low bits
    std::int32_t step;
    std::int32_t predictor;  // never wraps: paths that would are dropped
  };
  // Codes for n samples; ahead[t] is the sample after samples[t], none
  // without `ahead`.
  std::size_t Searched(const std::int16_t* samples, std::size_t n, const std::int16_t* ahead, std::uint8_t* out);
  template <bool kThreeBit>
  std::size_t Search(const std::int16_t* samples, std::size_t n, const std::int16_t* ahead, std::uint8_t* out);
  void Put(std::uint32_t code, std::uint8_t*& out);

  std::uint8_t bits_;
  int level_;
  AdpcmCoder plain_;  // level 0
  std::size_t beam_ = 1;
  std::size_t delay_ = 1;
  std::size_t held_ = 0;  // undecided codes on every path
  Path best_{};
  std::vector<Path> paths_, next_;
  // Candidates of one sample, by parent and code.
  std::vector<std::int64_t> candCost_, candSpent_;  // the rank; the error so far alone
  std::vector<std::int32_t> candStep_, candPredictor_;
  std::vector<std::uint64_t> keys_;
  std::vector<std::int64_t> cheapest_, order_;  // by path: its cheapest candidate
  std::vector<std::uint32_t> slotKey_, slotStamp_;
  std::uint32_t stamp_ = 0;
  std::int16_t waitingSample_ = 0;  // the last sample given, weighed once the next one comes
  bool waiting_ = false;
  std::uint32_t packed_ = 0;  // bits waiting for a whole byte
  int packedBits_ = 0;
  std::vector<std::int16_t> rounded_;  // level 0: the samples in 8 bits
};

}  // namespace varkel
