/*
 * Checks the ADPCM coder against fixed vectors and then against itself. Samples go through
 * EncodeSample, which returns a code and hands each filled byte to a callback; the unpack
 * functions turn bytes back into codes for DecodeSample. Encoder and decoder each carry a step and
 * a predictor, so the tests compare that state as well as the output: one wrong update would spoil
 * later samples. The array loops are held to the results of the one-sample calls, across split
 * runs and starts inside a byte.
 */
#include "core/adpcm.h"

#include <gtest/gtest.h>

#include <vector>

namespace varkel {
namespace {

using Samples = std::vector<std::uint8_t>;

// Sixteen samples fill whole bytes at both widths: 32 bits make 4 bytes and 48 bits make 6, so no
// code is left waiting in the bit buffer.
const Samples kInput = {128, 128, 128, 128, 200, 200, 200, 200,
                        200, 200, 200, 200, 60,  60,  60,  60};

// One expected run in both directions. The step and predictor are those after the last sample, and
// the same pair must come out of encoding the input and of decoding the bytes.
struct Vector {
  const char* name;
  // The coder's own number for the width, one less than the bits in a code: 1 gives 2-bit codes, 2
  // gives 3-bit codes.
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
      // Eight 3-bit codes span exactly three bytes, so the bytes are taken in threes; the six
      // bytes of the vector give 16 samples.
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
  // 0x1B is 00 01 10 11 in binary, so each code differs and a reversed order would show.
  EXPECT_EQ(UnpackAdpcm2(0x1B), (std::array<std::uint8_t, 4>{0, 1, 2, 3}));
  // 000 001 010 011 100 101 110 111, running across the byte boundaries.
  EXPECT_EQ(UnpackAdpcm3(0x05, 0x39, 0x77), (std::array<std::uint8_t, 8>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(AdpcmCoder, DropsCodesOfAPartialByte) {
  AdpcmCoder coder(1);
  int bytes = 0;
  // Three 2-bit codes are only six bits, so the callback must not run yet; the fourth sample
  // completes the eight.
  for (int i = 0; i < 3; ++i) coder.EncodeSample(128, [&](std::uint8_t) { ++bytes; });
  EXPECT_EQ(bytes, 0);
  coder.EncodeSample(128, [&](std::uint8_t) { ++bytes; });
  EXPECT_EQ(bytes, 1);
}

TEST(AdpcmCoder, ResetRestoresTheStartState) {
  AdpcmCoder coder(2);
  for (std::uint8_t s : kInput) coder.EncodeSample(s, [](std::uint8_t) {});
  // Reset also takes a new width, so the coder moves from 3-bit to 2-bit codes here. Eight bits
  // left with a zero buffer means that a whole byte is free.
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
  // The cap ends the loop should the predictor stop climbing, and the assertion after it then
  // reports that. The last value of out comes from the very code that took the predictor past
  // 8191.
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
      // The modulus gives 0 to 382, beyond what a byte holds. The state is compared after each
      // sample, so a failure names the first index where the two sides part.
      const auto s = static_cast<std::int16_t>((x >> 16) % 383);
      const std::uint8_t code = enc.EncodeSample(s, [](std::uint8_t) {});
      dec.DecodeSample(code);
      ASSERT_EQ(enc.Step(), dec.Step()) << i;
      ASSERT_EQ(enc.Predictor(), dec.Predictor()) << i;
    }
  }
}

// The array loops of the converters compute the coder's arithmetic their own
// way; they must agree with it sample by sample, state and all, for any
// input: quiet and loud samples, states that wrap, starts inside a byte.
TEST(AdpcmCoder, ArrayLoopsAgreeWithTheCoderSampleBySample) {
  struct Input {
    const char* name;
    std::int16_t (*sample)(std::uint32_t);
    bool bytes;  // also through the loop that takes bytes
  };
  // The shifts set the ranges: x >> 29 leaves 0 to 7, so near silence spans 126 to 133, and x >>
  // 24 gives 0 to 255. Those two fit a byte and may take the byte loop as well; the others would
  // lose their high bits there.
  const Input inputs[] = {
      {"near silence", [](std::uint32_t x) { return static_cast<std::int16_t>(126 + (x >> 29)); }, true},
      {"bytes", [](std::uint32_t x) { return static_cast<std::int16_t>(x >> 24); }, true},
      {"loud scaled", [](std::uint32_t x) { return static_cast<std::int16_t>((x >> 16) % 383); }, false},
      {"any 16-bit", [](std::uint32_t x) { return static_cast<std::int16_t>(x >> 16); }, false},
  };
  // The vectors cover only 1 and 2. For 0 and 3 no fixed output is asked, only that both ways
  // agree.
  for (std::uint8_t bits : {1, 2, 0, 3}) {
    for (const Input& input : inputs) {
      SCOPED_TRACE(testing::Message() << input.name << ", bits " << int{bits});
      std::uint32_t x = 99u + bits;
      std::vector<std::int16_t> samples(60001);
      for (auto& s : samples) {
        x = x * 1664525u + 1013904223u;
        s = input.sample(x);
      }
      AdpcmCoder one(bits), array(bits);
      // One byte per sample is more than 2-bit or 3-bit codes need; got is cut to the count really
      // written before the comparison.
      std::vector<std::uint8_t> want, got(samples.size());
      for (std::int16_t s : samples) one.EncodeSample(s, [&](std::uint8_t b) { want.push_back(b); });
      // Five samples alone leave the array loop a start inside a byte.
      std::size_t n = 0;
      for (int i = 0; i < 5; ++i) array.EncodeSample(samples[i], [&](std::uint8_t b) { got[n++] = b; });
      // Each call returns the bytes it wrote, and n carries the place for the next. With 2-bit
      // codes, five samples make 10 bits: one byte out and two bits waiting. The second run, after
      // 30005 samples, starts inside a byte too.
      n += EncodeAdpcm(array, samples.data() + 5, 30000, got.data() + n);
      n += EncodeAdpcm(array, samples.data() + 30005, samples.size() - 30005, got.data() + n);
      got.resize(n);
      EXPECT_EQ(got, want);
      EXPECT_EQ(array.Step(), one.Step());
      EXPECT_EQ(array.Predictor(), one.Predictor());
      EXPECT_EQ(array.BitBuffer(), one.BitBuffer());
      EXPECT_EQ(array.BitsLeft(), one.BitsLeft());

      if (!input.bytes) continue;
      const std::vector<std::uint8_t> bytes(samples.begin(), samples.end());
      AdpcmCoder byte_array(bits);
      std::vector<std::uint8_t> from_bytes(bytes.size());
      // The loop writes into the full-size vector first, and its return value then shrinks the
      // vector to what was written.
      from_bytes.resize(EncodeAdpcm(byte_array, bytes.data(), bytes.size(), from_bytes.data()));
      AdpcmCoder byte_one(bits);
      std::vector<std::uint8_t> want_bytes;
      for (std::uint8_t s : bytes) byte_one.EncodeSample(s, [&](std::uint8_t b) { want_bytes.push_back(b); });
      EXPECT_EQ(from_bytes, want_bytes);
      EXPECT_EQ(byte_array.Step(), byte_one.Step());
      EXPECT_EQ(byte_array.Predictor(), byte_one.Predictor());
    }

    // Decoding: any data, in two runs, from a state the loud input left.
    SCOPED_TRACE(testing::Message() << "decode, bits " << int{bits});
    std::uint32_t x = 7u + bits;
    std::vector<std::uint8_t> data(30000);
    for (auto& b : data) {
      x = x * 1664525u + 1013904223u;
      b = static_cast<std::uint8_t>(x >> 24);
    }
    AdpcmCoder start(bits);
    for (int i = 0; i < 1000; ++i) start.EncodeSample(static_cast<std::int16_t>(i * 37 % 383), [](std::uint8_t) {});
    for (bool three : {false, true}) {
      // Both decoders are copies of one used coder, so they begin with the same state, not the
      // reset one.
      AdpcmCoder one = start, array = start;
      // Four samples per byte is the larger need, that of 2-bit codes; 3-bit codes give eight
      // samples per three bytes.
      std::vector<std::uint8_t> want, got(data.size() * 4);
      if (three) {
        for (std::size_t i = 0; i + 2 < data.size(); i += 3)
          for (std::uint8_t c : UnpackAdpcm3(data[i], data[i + 1], data[i + 2])) want.push_back(one.DecodeSample(c));
        // The count is in groups of three bytes: 4000 groups read 12000 bytes and give 32000
        // samples, which is where the second run starts in both arrays.
        DecodeAdpcm3(array, data.data(), 4000, got.data());
        DecodeAdpcm3(array, data.data() + 12000, data.size() / 3 - 4000, got.data() + 32000);
      } else {
        for (std::uint8_t b : data)
          for (std::uint8_t c : UnpackAdpcm2(b)) want.push_back(one.DecodeSample(c));
        // Here the count is in bytes: 10001 of them give 40004 samples.
        DecodeAdpcm2(array, data.data(), 10001, got.data());
        DecodeAdpcm2(array, data.data() + 10001, data.size() - 10001, got.data() + 40004);
      }
      got.resize(want.size());
      EXPECT_EQ(got, want) << (three ? "3-bit" : "2-bit");
      EXPECT_EQ(array.Step(), one.Step());
      EXPECT_EQ(array.Predictor(), one.Predictor());
    }
  }
}

}  // namespace
}  // namespace varkel
