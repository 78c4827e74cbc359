#include "core/adpcm.h"

#include <gtest/gtest.h>

#include <vector>

namespace varkel {
namespace {

using Samples = std::vector<std::uint8_t>;

const Samples kInput = {128, 128, 128, 128, 200, 200, 200, 200,
                        200, 200, 200, 200, 60,  60,  60,  60};

struct Vector {
  const char* name;
  std::uint8_t bits;
  std::vector<std::uint8_t> codes;
  std::vector<std::uint8_t> bytes;
  Samples decoded;
  std::uint16_t step;
  std::int16_t predictor;
};

// The modem's own vectors, from reset.
const Vector kVectors[] = {
    {"2-bit", 1, {1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 3, 3}, {0x56, 0x55, 0x55, 0xFF},
     {128, 128, 128, 128, 128, 129, 129, 130, 131, 132, 133, 135, 132, 129, 124, 117}, 382, -659},
    {"3-bit", 2, {3, 1, 0, 4, 3, 3, 3, 3, 3, 3, 3, 3, 7, 7, 7, 6},
     {0x64, 0x46, 0xDB, 0x6D, 0xBF, 0xFE},
     {128, 128, 128, 128, 128, 129, 129, 131, 132, 135, 140, 147, 136, 117, 87, 53}, 1044, -4751},
};

TEST(AdpcmCoder, EncodesTheModemVectors) {
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(v.name);
    AdpcmCoder coder(v.bits);
    std::vector<std::uint8_t> codes, bytes;
    for (std::uint8_t s : kInput)
      codes.push_back(coder.EncodeSample(s, [&](std::uint8_t b) { bytes.push_back(b); }));
    EXPECT_EQ(codes, v.codes);
    EXPECT_EQ(bytes, v.bytes);
    EXPECT_EQ(coder.Step(), v.step);
    EXPECT_EQ(coder.Predictor(), v.predictor);
  }
}

TEST(AdpcmCoder, DecodesTheModemVectors) {
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(v.name);
    AdpcmCoder coder(v.bits);
    Samples out;
    if (v.bits == 1) {
      for (std::uint8_t b : v.bytes)
        for (std::uint8_t c : UnpackAdpcm2(b)) out.push_back(coder.DecodeSample(c));
    } else {
      for (std::size_t i = 0; i + 2 < v.bytes.size(); i += 3)
        for (std::uint8_t c : UnpackAdpcm3(v.bytes[i], v.bytes[i + 1], v.bytes[i + 2]))
          out.push_back(coder.DecodeSample(c));
    }
    EXPECT_EQ(out, v.decoded);
    EXPECT_EQ(coder.Step(), v.step);
    EXPECT_EQ(coder.Predictor(), v.predictor);
  }
}

TEST(AdpcmCoder, UnpacksCodesMostSignificantFirst) {
  EXPECT_EQ(UnpackAdpcm2(0x1B), (std::array<std::uint8_t, 4>{0, 1, 2, 3}));
  // 000 001 010 011 100 101 110 111, running across the byte boundaries.
  EXPECT_EQ(UnpackAdpcm3(0x05, 0x39, 0x77), (std::array<std::uint8_t, 8>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(AdpcmCoder, DropsCodesOfAPartialByte) {
  AdpcmCoder coder(1);
  int bytes = 0;
  for (int i = 0; i < 3; ++i) coder.EncodeSample(128, [&](std::uint8_t) { ++bytes; });
  EXPECT_EQ(bytes, 0);
  coder.EncodeSample(128, [&](std::uint8_t) { ++bytes; });
  EXPECT_EQ(bytes, 1);
}

TEST(AdpcmCoder, ResetRestoresTheStartState) {
  AdpcmCoder coder(2);
  for (std::uint8_t s : kInput) coder.EncodeSample(s, [](std::uint8_t) {});
  coder.Reset(1);
  EXPECT_EQ(coder.Step(), 5);
  EXPECT_EQ(coder.Predictor(), 0);
  EXPECT_EQ(coder.BitBuffer(), 0);
  EXPECT_EQ(coder.BitsLeft(), 8);
  EXPECT_EQ(coder.Bits(), 1);
}

TEST(AdpcmCoder, DecoderLimitsOutputButNotThePredictor) {
  AdpcmCoder coder(2);
  // Upward codes of magnitude 3 drive the predictor far above 8191.
  std::uint8_t out = 0;
  int steps = 0;
  while (coder.Predictor() <= 8191 && steps++ < 100) out = coder.DecodeSample(3);
  ASSERT_GT(coder.Predictor(), 8191);
  EXPECT_EQ(out, 255);
}

TEST(AdpcmCoder, EncoderAndDecoderStayInStepOnLoudInput) {
  // Pathological input with volume-scaled values above 255 wraps the 16-bit
  // state; a decoder reading the codes must follow the same states.
  for (std::uint8_t bits : {1, 2}) {
    AdpcmCoder enc(bits), dec(bits);
    std::uint32_t x = 12345;
    for (int i = 0; i < 20000; ++i) {
      x = x * 1103515245 + 12345;
      const auto s = static_cast<std::int16_t>((x >> 16) % 383);
      const std::uint8_t code = enc.EncodeSample(s, [](std::uint8_t) {});
      dec.DecodeSample(code);
      ASSERT_EQ(enc.Step(), dec.Step()) << i;
      ASSERT_EQ(enc.Predictor(), dec.Predictor()) << i;
    }
  }
}

}  // namespace
}  // namespace varkel
