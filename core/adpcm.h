// The modem's 2-bit and 3-bit ADPCM coder, bit for bit.
//
// One coder for both widths: they differ only in Bits and the multiplier row.
// It knows nothing of files; bytes leave the encoder through a sink and codes
// enter the decoder one by one (see UnpackAdpcm2 / UnpackAdpcm3 for the
// packing of codes into bytes).
//
// All arithmetic on Step, Predictor, BitBuffer and the encoder's difference is
// 16-bit two's complement and wraps: that is part of the format, the modem
// decodes the same way.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace varkel {

class AdpcmCoder {
 public:
  // Multipliers in units of 1/16384, by magnitude.
  static constexpr std::array<std::uint16_t, 4> kMultipliers2 = {0x3800, 0x5600, 0, 0};
  static constexpr std::array<std::uint16_t, 4> kMultipliers3 = {0x399A, 0x3A9F, 0x4D14, 0x6607};

  // A coder after reset with the given Bits (1 = 2-bit, 2 = 3-bit).
  explicit AdpcmCoder(std::uint8_t bits = 2) { Reset(bits); }

  // Step 5, Predictor 0, BitBuffer 0, BitsLeft 8, Bits and multipliers by bits.
  void Reset(std::uint8_t bits) {
    step_ = 5;
    predictor_ = 0;
    bitBuffer_ = 0;
    bitsLeft_ = 8;
    SetBits(bits);
  }

  // Bits and the multiplier row (2-bit for 1, 3-bit otherwise); leaves the rest.
  void SetBits(std::uint8_t bits) {
    bits_ = bits;
    multipliers_ = bits == 1 ? kMultipliers2 : kMultipliers3;
    signBit_ = static_cast<std::uint8_t>(bits * 2);
  }

  // Updates Step and Predictor for one code; shared by both directions.
  void Adapt(std::uint8_t code) {
    const std::uint8_t sign = code & signBit_;
    const std::uint8_t magnitude = code & static_cast<std::uint8_t>(~signBit_) & 3;
    // Free of branches: in speech the sign and the step's low bit are as good
    // as random, and a mispredicted branch costs more than the sample.
    const auto up = static_cast<std::uint16_t>(step_ & 1 & (sign == 0));
    const std::int32_t product =
        static_cast<std::int32_t>(static_cast<std::int16_t>(step_)) * multipliers_[magnitude];
    const auto new_step =
        static_cast<std::uint16_t>((static_cast<std::uint32_t>(product) + 0x2000u) >> 14);
    const auto delta = static_cast<std::uint16_t>((step_ >> 1) + magnitude * step_);
    const auto negate = static_cast<std::uint16_t>(0u - (sign != 0));  // all ones for minus
    predictor_ = static_cast<std::uint16_t>(predictor_ + up + ((delta ^ negate) - negate));
    step_ = new_step;
  }

  // Chooses and packs the code for one sample (normally 0 to 255; louder
  // scaled samples are taken too), hands each completed byte to sink(uint8_t),
  // and adapts. Returns the code.
  template <class Sink>
  std::uint8_t EncodeSample(std::int16_t sample, Sink&& sink) {
    bitBuffer_ &= 0xFF00;
    const auto d = static_cast<std::int16_t>(
        static_cast<std::uint16_t>(static_cast<std::uint16_t>(sample - 128) << 6) + 32 - predictor_);
    // The sign, then one more for each further step the difference's size
    // stays above zero after the first is taken off, up to the width's
    // largest magnitude (1 for 2-bit, 3 for 3-bit); no code for no difference.
    // Computed without branches, as Adapt is.
    const bool minus = d < 0;
    const auto size = static_cast<std::uint16_t>(minus ? 0u - static_cast<std::uint16_t>(d) : d);
    const auto d1 = static_cast<std::int16_t>(size - step_);
    const auto d2 = static_cast<std::int16_t>(d1 - step_);
    const auto d3 = static_cast<std::int16_t>(d2 - step_);
    const bool more1 = d1 > 0;
    const bool more2 = more1 && signBit_ > 2 && d2 > 0;
    const bool more3 = more2 && d3 > 0;
    auto code = static_cast<std::uint8_t>((minus ? signBit_ : 0) + more1 + more2 + more3);
    code = d != 0 ? code : 0;
    bitBuffer_ |= static_cast<std::uint16_t>(code << (7 - bits_));
    for (int i = 0; i <= bits_; ++i) {
      bitBuffer_ = static_cast<std::uint16_t>(bitBuffer_ << 1);
      if (--bitsLeft_ == 0) {
        sink(static_cast<std::uint8_t>(bitBuffer_ >> 8));
        bitsLeft_ = 8;
      }
    }
    Adapt(code);  // the encoder tracks the decoder's state
    return code;
  }

  // Adapts to one code and returns the reconstructed sample, 0 to 255.
  std::uint8_t DecodeSample(std::uint8_t code) {
    Adapt(code);
    std::int16_t v = static_cast<std::int16_t>(predictor_);
    if (v > 8191) v = 8191;
    if (v < -8192) v = -8192;
    return static_cast<std::uint8_t>((v >> 6) + 128);
  }

  std::uint8_t Bits() const { return bits_; }
  std::uint16_t Step() const { return step_; }
  std::int16_t Predictor() const { return static_cast<std::int16_t>(predictor_); }
  std::uint16_t BitBuffer() const { return bitBuffer_; }
  std::uint8_t BitsLeft() const { return bitsLeft_; }

 private:
  template <class Sample>
  friend std::size_t EncodeAdpcmArray(AdpcmCoder&, const Sample*, std::size_t, std::uint8_t*);
  friend void DecodeAdpcm2(AdpcmCoder&, const std::uint8_t*, std::size_t, std::uint8_t*);
  friend void DecodeAdpcm3(AdpcmCoder&, const std::uint8_t*, std::size_t, std::uint8_t*);

  std::uint16_t step_ = 5;
  std::uint16_t predictor_ = 0;  // signed on the 14-bit scale, kept as raw bits
  std::uint16_t bitBuffer_ = 0;
  std::uint8_t bitsLeft_ = 8;
  std::uint8_t bits_ = 2;
  std::uint8_t signBit_ = 4;
  std::array<std::uint16_t, 4> multipliers_ = kMultipliers3;
};

// The four 2-bit codes of one data byte, first code in bits 7-6.
inline std::array<std::uint8_t, 4> UnpackAdpcm2(std::uint8_t byte) {
  return {static_cast<std::uint8_t>(byte >> 6), static_cast<std::uint8_t>((byte >> 4) & 3),
          static_cast<std::uint8_t>((byte >> 2) & 3), static_cast<std::uint8_t>(byte & 3)};
}

// The eight 3-bit codes of a group of three data bytes; the bit string runs on
// across the byte boundaries, most significant bit first.
inline std::array<std::uint8_t, 8> UnpackAdpcm3(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
  const std::uint32_t bits = (std::uint32_t{b0} << 16) | (std::uint32_t{b1} << 8) | b2;
  std::array<std::uint8_t, 8> codes{};
  for (int i = 0; i < 8; ++i) codes[i] = static_cast<std::uint8_t>((bits >> (21 - 3 * i)) & 7);
  return codes;
}

// The coder over arrays, the inner loops of the converters. They keep the
// coder's state in registers and are written for speed, not to be read as
// the coder: the results, and the state they leave, are the same as those
// of EncodeSample and DecodeSample, one sample at a time, for any input.

// Encodes n samples into out (n / 4 bytes for 2-bit, 3 n / 8 for 3-bit, as
// the bytes complete); returns the bytes written. Scaled samples may be
// louder than a byte holds.
std::size_t EncodeAdpcm(AdpcmCoder& coder, const std::uint8_t* samples, std::size_t n, std::uint8_t* out);
std::size_t EncodeAdpcm(AdpcmCoder& coder, const std::int16_t* samples, std::size_t n, std::uint8_t* out);

// Decodes n bytes of 2-bit data into 4 n samples.
void DecodeAdpcm2(AdpcmCoder& coder, const std::uint8_t* data, std::size_t n, std::uint8_t* out);

// Decodes n groups of three bytes of 3-bit data into 8 n samples.
void DecodeAdpcm3(AdpcmCoder& coder, const std::uint8_t* data, std::size_t n, std::uint8_t* out);

}  // namespace varkel
