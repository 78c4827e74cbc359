#include "core/adpcm_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/celp/speech_like.h"
#include "tests/lib/segmental_snr.h"

namespace varkel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Samples16 = std::vector<std::int16_t>;

constexpr std::uint8_t kWidths[] = {1, 2};

// Encodes in pieces of the given sizes, round and round, then finishes.
Bytes Encode(AdpcmSearchEncoder& e, const Samples16& in, std::vector<std::size_t> pieces = {4096}) {
  Bytes out(AdpcmSearchEncoder::MaxBytes(in.size()) + in.size());
  std::size_t n = 0;
  for (std::size_t done = 0, k = 0; done < in.size(); ++k) {
    const std::size_t take = std::min(pieces[k % pieces.size()], in.size() - done);
    n += e.Encode(in.data() + done, take, out.data() + n);
    done += take;
  }
  n += e.Finish(out.data() + n);
  out.resize(n);
  return out;
}

// What the modem plays of the data, and whether its state ever left the
// 16-bit range on the way: a second decoder follows in wide arithmetic and
// must agree with the wrapping one at every code.
struct Played {
  Bytes samples;
  bool wrapped = false;
  std::uint64_t squaredError = 0;  // against `source`, on the 16-bit scale
  AdpcmCoder coder;
};

Played Play(std::uint8_t bits, const Bytes& data, const Samples16& source) {
  Played p{{}, false, 0, AdpcmCoder(bits)};
  std::int64_t step = 5, predictor = 0;
  const auto& row = bits == 1 ? AdpcmCoder::kMultipliers2 : AdpcmCoder::kMultipliers3;
  const std::uint8_t sign = bits * 2;
  auto one = [&](std::uint8_t code) {
    const std::uint8_t magnitude = code & (sign - 1);
    const std::int64_t delta = (step >> 1) + magnitude * step;
    predictor += (code & sign) ? -delta : delta + (step & 1);
    step = (step * row[magnitude] + 0x2000) >> 14;
    const std::uint8_t out = p.coder.DecodeSample(code);
    if (step != p.coder.Step() || predictor != p.coder.Predictor()) p.wrapped = true;
    if (p.samples.size() < source.size()) {
      const std::int64_t e = (out - 128) * 256 - source[p.samples.size()];
      p.squaredError += static_cast<std::uint64_t>(e * e);
    }
    p.samples.push_back(out);
  };
  if (bits == 1) {
    for (std::uint8_t b : data)
      for (std::uint8_t c : UnpackAdpcm2(b)) one(c);
  } else {
    for (std::size_t i = 0; i + 2 < data.size(); i += 3)
      for (std::uint8_t c : UnpackAdpcm3(data[i], data[i + 1], data[i + 2])) one(c);
  }
  return p;
}

double Snr(const Samples16& source, const Bytes& played) {
  std::vector<double> y(played.size());
  for (std::size_t i = 0; i < played.size(); ++i) y[i] = (played[i] - 128) * 256.0;
  return testsignal::SegmentalSnr(std::span<const std::int16_t>(source), std::span<const double>(y), 9600);
}

TEST(AdpcmSearch, LevelZeroIsThePlainEncoder) {
  // The modem's own vectors, in 16 bits.
  const std::uint8_t input[] = {128, 128, 128, 128, 200, 200, 200, 200, 200, 200, 200, 200, 60, 60, 60, 60};
  Samples16 in;
  for (std::uint8_t s : input) in.push_back(static_cast<std::int16_t>((s - 128) * 256));
  AdpcmSearchEncoder two(1, 0), three(2, 0);
  EXPECT_EQ(Encode(two, in), (Bytes{0x56, 0x55, 0x55, 0xFF}));
  EXPECT_EQ(Encode(three, in), (Bytes{0x64, 0x46, 0xDB, 0x6D, 0xBF, 0xFE}));
  EXPECT_EQ(two.Step(), 382);
  EXPECT_EQ(three.Predictor(), -4751);

  // Speech between the 8-bit values: the plain encoder on it rounded.
  const Samples16 speech = testsignal::SpeechLike16(2.0, 4, 1.7);
  std::vector<std::int16_t> rounded;
  for (std::int16_t x : speech) rounded.push_back(static_cast<std::int16_t>(std::min(255, ((x + 128) >> 8) + 128)));
  for (std::uint8_t bits : kWidths) {
    SCOPED_TRACE(int{bits});
    AdpcmCoder plain(bits);
    Bytes want(rounded.size());
    want.resize(EncodeAdpcm(plain, rounded.data(), rounded.size(), want.data()));
    AdpcmSearchEncoder e(bits, 0);
    EXPECT_EQ(Encode(e, speech, {1, 333, 4096}), want);
    EXPECT_EQ(e.Step(), plain.Step());
    EXPECT_EQ(e.Predictor(), plain.Predictor());
  }
}

TEST(AdpcmSearch, EveryLevelPlaysAsItBelieved) {
  const Samples16 speech = testsignal::SpeechLike16(1.3, 2);  // a whole number of bytes in both widths
  ASSERT_EQ(speech.size() % 8, 0u);
  for (std::uint8_t bits : kWidths)
    for (int level = 1; level <= AdpcmSearchEncoder::kMaxLevel; ++level) {
      SCOPED_TRACE(testing::Message() << "bits " << int{bits} << " level " << level);
      AdpcmSearchEncoder e(bits, level);
      const Played p = Play(bits, Encode(e, speech), speech);
      ASSERT_EQ(p.samples.size(), speech.size());
      EXPECT_EQ(p.squaredError, e.SquaredError());
      EXPECT_EQ(p.coder.Step(), e.Step());
      EXPECT_EQ(p.coder.Predictor(), e.Predictor());
      EXPECT_FALSE(p.wrapped);
    }
}

TEST(AdpcmSearch, QualityRisesWithTheLevel) {
  const Samples16 speech = testsignal::SpeechLike16(2.6, 7, 2.0);
  for (std::uint8_t bits : kWidths) {
    std::vector<double> snr;
    for (int level = 0; level <= AdpcmSearchEncoder::kMaxLevel; ++level) {
      AdpcmSearchEncoder e(bits, level);
      snr.push_back(Snr(speech, Play(bits, Encode(e, speech), speech).samples));
    }
    SCOPED_TRACE(testing::PrintToString(snr));
    for (std::size_t level = 1; level < snr.size(); ++level) EXPECT_GT(snr[level], snr[level - 1]);
  }
}

TEST(AdpcmSearch, PiecesGiveTheBytesOfOneCall) {
  const Samples16 speech = testsignal::SpeechLike16(1.0, 5);
  for (std::uint8_t bits : kWidths)
    for (int level : {1, AdpcmSearchEncoder::kDefaultLevel, AdpcmSearchEncoder::kMaxLevel}) {
      SCOPED_TRACE(testing::Message() << "bits " << int{bits} << " level " << level);
      AdpcmSearchEncoder whole(bits, level), pieces(bits, level);
      EXPECT_EQ(Encode(pieces, speech, {1, 2, 3, 5, 31, 0, 700}), Encode(whole, speech));
      EXPECT_EQ(pieces.SquaredError(), whole.SquaredError());
    }
}

// Sounds that drive a coder to its edges: the search must follow them at
// least as well as the plain encoder, never wrap the decoder's state, and let
// the step fall back to its floor after a click.
TEST(AdpcmSearch, StaysSoundOnHardInput) {
  const std::size_t n = 9600;
  Samples16 silence(n, 0), square(n), click(n, 0);
  for (std::size_t i = 0; i < n; ++i) square[i] = (i / 24) % 2 ? -32768 : 32767;
  click[n / 2] = 32767;
  const struct {
    const char* name;
    const Samples16& sound;
  } cases[] = {{"silence", silence}, {"square", square}, {"click", click}};
  for (const auto& c : cases)
    for (std::uint8_t bits : kWidths) {
      AdpcmSearchEncoder plain(bits, 0);
      const Played base = Play(bits, Encode(plain, c.sound), c.sound);
      for (int level = 1; level <= AdpcmSearchEncoder::kMaxLevel; ++level) {
        SCOPED_TRACE(testing::Message() << c.name << " bits " << int{bits} << " level " << level);
        AdpcmSearchEncoder e(bits, level);
        const Played p = Play(bits, Encode(e, c.sound), c.sound);
        EXPECT_FALSE(p.wrapped);
        EXPECT_LE(p.squaredError, base.squaredError);
        if (&c.sound != &square) {
          // Silent again at the end, with the step of silence.
          EXPECT_EQ(p.samples.back(), 128);
          EXPECT_LE(p.coder.Step(), 8);
        }
      }
    }
  // Silence costs nothing at all.
  AdpcmSearchEncoder e(2, AdpcmSearchEncoder::kDefaultLevel);
  EXPECT_EQ(Play(2, Encode(e, silence), silence).squaredError, 0u);
}

}  // namespace
}  // namespace varkel
