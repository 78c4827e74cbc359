#include "core/adpcm.h"

#include <algorithm>

namespace varkel {

namespace {

// The array loops below keep the decoder in registers and take what a code
// does from small tables, so that each sample costs a few instructions beyond
// the step's own chain of arithmetic. The results are AdpcmCoder's, bit for
// bit, for every state (tested against DecodeSample).

// For each code: its multiplier, and the factor of the predictor's change.
// The change is (factor * step + (step & 1)) / 2, exact in 32 bits: for an
// upward code of magnitude m, factor 2m + 1 gives (step >> 1) + m * step plus
// the odd bit; for a downward one, -(2m + 1) gives minus (step >> 1) + m * step.
struct CodeTerms {
  std::uint32_t multiplier;  // times four, see Decoder::Sample
  std::int32_t factor;
};

using CodeTable = std::array<CodeTerms, 8>;

CodeTable Terms(std::uint8_t sign_bit, const std::array<std::uint16_t, 4>& multipliers) {
  CodeTable t{};
  for (std::uint8_t code = 0; code < 8; ++code) {
    const int magnitude = code & static_cast<std::uint8_t>(~sign_bit) & 3;
    const int factor = 2 * magnitude + 1;
    t[code] = {4u * multipliers[magnitude], (code & sign_bit) != 0 ? -factor : factor};
  }
  return t;
}

using OutputTable = std::array<std::uint8_t, 65536>;

// The output sample for each 16-bit predictor: limited to 14 bits, then its
// top eight, offset to unsigned. Made at the first decoding.
const OutputTable& Outputs() {
  static const OutputTable table = [] {
    OutputTable t{};
    for (int p = 0; p < 65536; ++p) {
      const int v = std::clamp(p < 32768 ? p : p - 65536, -8192, 8191);
      t[p] = static_cast<std::uint8_t>((v >> 6) + 128);
    }
    return t;
  }();
  return table;
}

struct Decoder {
  std::int32_t step;        // 16 bits, sign-extended: the product takes it so
  std::uint32_t predictor;  // only the low 16 bits count
  const OutputTable& output;

  std::uint8_t Sample(const CodeTerms& t) {
    const auto u = static_cast<std::int32_t>(static_cast<std::uint16_t>(step));
    // Bits 14-29 of step * multiplier + 0x2000, sign-extended: one shift
    // fewer on the chain from one sample's step to the next.
    step = static_cast<std::int32_t>(static_cast<std::uint32_t>(step) * t.multiplier + 0x8000u) >> 16;
    predictor += static_cast<std::uint32_t>((t.factor * u + (u & 1)) >> 1);
    return output[static_cast<std::uint16_t>(predictor)];
  }
};

// The encoder's state in registers, with EncodeSample's choice and Adapt's
// update written as masks: the sign of the difference is as good as random
// in speech, and a branch on it costs more than the sample.
template <bool kThreeBit>
struct Encoder {
  std::int32_t step;        // 16 bits, sign-extended
  std::uint32_t predictor;  // only the low 16 bits count
  std::array<std::uint32_t, 4> multipliers;  // times four, as the decoder's

  std::uint32_t Code(std::int32_t sample) {
    const auto u = static_cast<std::uint32_t>(static_cast<std::uint16_t>(step));
    const std::int32_t d = static_cast<std::int16_t>(static_cast<std::uint32_t>(sample - 128) * 64u + 32u - predictor);
    const auto minus = static_cast<std::uint32_t>(d >> 31);
    const auto nonzero = 0u - static_cast<std::uint32_t>(d != 0);
    const std::uint32_t size = (static_cast<std::uint32_t>(d) ^ minus) - minus;
    // All ones where the size, less k steps, is still above zero (16-bit).
    auto above = [&](std::uint32_t k) {
      const std::int32_t rest = static_cast<std::int16_t>(size - k * u);
      return static_cast<std::uint32_t>(-rest >> 31);
    };
    const std::uint32_t more1 = above(1) & nonzero;
    std::uint32_t more2 = 0, more3 = 0;
    if constexpr (kThreeBit) {
      more2 = more1 & above(2);
      more3 = more2 & above(3);
    }
    // The product with the multiplier of the magnitude, built from the
    // products of each further step, which do not wait for the choice.
    const auto s = static_cast<std::uint32_t>(step);
    std::uint32_t product = s * multipliers[0] + (more1 & s * (multipliers[1] - multipliers[0]));
    if constexpr (kThreeBit)
      product += (more2 & s * (multipliers[2] - multipliers[1])) + (more3 & s * (multipliers[3] - multipliers[2]));
    step = static_cast<std::int32_t>(product + 0x8000u) >> 16;
    // Upward adds (u + 1) >> 1, downward takes away u >> 1; both with the
    // magnitude's whole steps.
    const std::uint32_t delta = ((u + 1 + minus) >> 1) + (more1 & u) + (more2 & u) + (more3 & u);
    predictor += (delta ^ minus) - minus;
    return (minus & (kThreeBit ? 4u : 2u)) + (more1 & 1) + (more2 & 1) + (more3 & 1);
  }
};

}  // namespace

template <class Sample>
std::size_t EncodeAdpcmArray(AdpcmCoder& coder, const Sample* samples, std::size_t n, std::uint8_t* out) {
  std::uint8_t* to = out;
  auto sink = [&to](std::uint8_t b) { *to++ = b; };
  std::size_t i = 0;
  // Sample by sample up to a byte boundary, where whole groups of codes
  // (four of two bits, eight of three) fill whole bytes.
  while (i < n && coder.bitsLeft_ != 8) coder.EncodeSample(samples[i++], sink);
  auto groups = [&]<bool kThreeBit>(std::bool_constant<kThreeBit>) {
    constexpr std::size_t kGroup = kThreeBit ? 8 : 4;
    if (n - i < kGroup) return;
    Encoder<kThreeBit> e{static_cast<std::int16_t>(coder.step_), coder.predictor_, {}};
    for (int k = 0; k < 4; ++k) e.multipliers[k] = 4u * coder.multipliers_[k];
    for (; n - i >= kGroup; i += kGroup) {
      std::uint32_t word = 0;
      for (std::size_t k = 0; k < kGroup; ++k) word = (word << (kThreeBit ? 3 : 2)) | e.Code(samples[i + k]);
      if constexpr (kThreeBit) {
        *to++ = static_cast<std::uint8_t>(word >> 16);
        *to++ = static_cast<std::uint8_t>(word >> 8);
      }
      *to++ = static_cast<std::uint8_t>(word);
    }
    coder.step_ = static_cast<std::uint16_t>(e.step);
    coder.predictor_ = static_cast<std::uint16_t>(e.predictor);
    coder.bitBuffer_ = static_cast<std::uint16_t>(to[-1] << 8);  // as EncodeSample leaves it
  };
  if (coder.bits_ == 1) groups(std::false_type{});
  if (coder.bits_ == 2) groups(std::true_type{});
  while (i < n) coder.EncodeSample(samples[i++], sink);
  return static_cast<std::size_t>(to - out);
}

std::size_t EncodeAdpcm(AdpcmCoder& coder, const std::uint8_t* samples, std::size_t n, std::uint8_t* out) {
  return EncodeAdpcmArray(coder, samples, n, out);
}

std::size_t EncodeAdpcm(AdpcmCoder& coder, const std::int16_t* samples, std::size_t n, std::uint8_t* out) {
  return EncodeAdpcmArray(coder, samples, n, out);
}

void DecodeAdpcm2(AdpcmCoder& coder, const std::uint8_t* data, std::size_t n, std::uint8_t* out) {
  const CodeTable terms = Terms(coder.signBit_, coder.multipliers_);
  Decoder d{static_cast<std::int16_t>(coder.step_), coder.predictor_, Outputs()};
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = data[i];
    out[4 * i] = d.Sample(terms[b >> 6]);
    out[4 * i + 1] = d.Sample(terms[(b >> 4) & 3]);
    out[4 * i + 2] = d.Sample(terms[(b >> 2) & 3]);
    out[4 * i + 3] = d.Sample(terms[b & 3]);
  }
  coder.step_ = static_cast<std::uint16_t>(d.step);
  coder.predictor_ = static_cast<std::uint16_t>(d.predictor);
}

void DecodeAdpcm3(AdpcmCoder& coder, const std::uint8_t* data, std::size_t n, std::uint8_t* out) {
  const CodeTable terms = Terms(coder.signBit_, coder.multipliers_);
  Decoder d{static_cast<std::int16_t>(coder.step_), coder.predictor_, Outputs()};
  for (std::size_t i = 0; i < n; ++i, data += 3, out += 8) {
    const std::uint32_t bits = (std::uint32_t{data[0]} << 16) | (std::uint32_t{data[1]} << 8) | data[2];
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) out[k] = d.Sample(terms[(bits >> (21 - 3 * k)) & 7]);
  }
  coder.step_ = static_cast<std::uint16_t>(d.step);
  coder.predictor_ = static_cast<std::uint16_t>(d.predictor);
}

}  // namespace varkel
