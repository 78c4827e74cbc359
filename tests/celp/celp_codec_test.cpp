// Encoder and decoder as a whole: frame timing, the first frames, and the
// bytes of the vectorised coder against a plain transcription.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "celp/celp_decoder.h"
#include "celp/celp_encoder.h"
#include "tests/celp/reference_coder.h"
#include "tests/celp/speech_like.h"

namespace varkel::celp {
namespace {

// Feeds the samples in pieces of the given size, which must not be zero or the loop would never
// advance. Frames arrive through the callback during Push, and samples too few for another frame
// are simply left in the encoder.
std::vector<std::uint8_t> EncodeAll(const std::vector<std::uint8_t>& samples, std::size_t chunk) {
  std::vector<std::uint8_t> out;
  CelpEncoder enc([&out](const celpcode& f) { out.insert(out.end(), f.begin(), f.end()); });
  for (std::size_t at = 0; at < samples.size(); at += chunk) {
    enc.Push(samples.data() + at, std::min(chunk, samples.size() - at));
  }
  return out;
}

// One decoder serves the whole stream because each frame builds on the history of those before it.
// A tail shorter than a frame is ignored.
std::vector<std::uint8_t> DecodeAll(const std::vector<std::uint8_t>& frames) {
  std::vector<std::uint8_t> out;
  CelpDecoder dec;
  DecodedFrame d;
  for (std::size_t at = 0; at + kFrameBytes <= frames.size(); at += kFrameBytes) {
    celpcode f;
    std::copy_n(frames.begin() + static_cast<std::ptrdiff_t>(at), kFrameBytes, f.begin());
    dec.Decode(f, d);
    out.insert(out.end(), d.begin(), d.end());
  }
  return out;
}

TEST(CelpEncoder, FrameTiming) {
  struct Case {
    // The first frame needs 481 samples and each further one 192 more, so from 481 on the count is
    // (samples - 481) / 192 + 1. For 9600 that is 9119 / 192 = 47, plus 1, or 48.
    std::size_t samples, frames;
  } cases[] = {{0, 0}, {480, 0}, {481, 1}, {672, 1}, {673, 2}, {864, 2}, {865, 3}, {9600, 48}};
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> in(c.samples, 128);
    EXPECT_EQ(EncodeAll(in, 4096).size(), c.frames * kFrameBytes) << c.samples;
    EXPECT_EQ(CelpEncoder::FramesFor(c.samples), c.frames);
  }
}

TEST(CelpEncoder, FirstSubframeTakesTheLongestLagAndEveryFrameHasItsMarker) {
  const auto in = testsignal::SpeechLike(3.0);
  const auto frames = EncodeAll(in, 1000);
  ASSERT_GT(frames.size(), 0u);
  celpcode first;
  std::copy_n(frames.begin(), kFrameBytes, first.begin());
  EXPECT_EQ(UnpackFrame(first).sub[0].pitch_lag, 127u);  // the history is still zero
  for (std::size_t at = 0; at < frames.size(); at += kFrameBytes) {
    // The top two bits of a frame's first byte are always 01, which leaves 0x40 to 0x7F.
    EXPECT_GE(frames[at], 0x40);
    EXPECT_LE(frames[at], 0x7F);
  }
}

TEST(CelpEncoder, ChunkingDoesNotChangeTheBytes) {
  const auto in = testsignal::SpeechLike(2.0, 9);
  const auto whole = EncodeAll(in, in.size());
  // The sizes include single samples, exactly one frame step of 192, and one less and one more
  // than 256, so frame ends fall at many places within a chunk.
  for (std::size_t chunk : {1, 7, 192, 255, 257}) EXPECT_EQ(EncodeAll(in, chunk), whole) << chunk;
}

TEST(CelpEncoder, VolumeScalesEachSampleFirst) {
  const auto in = testsignal::SpeechLike(1.0, 6);
  for (int volume : {0, 5, 9}) {
    std::vector<std::uint8_t> scaled(in.size()), a, b;
    // The raw byte is scaled from 0, not around the midpoint 128, and the fraction is cut: 200 at
    // volume 5 becomes 100. Volume 0 therefore gives a run of zeros instead of silence at 128.
    for (std::size_t i = 0; i < in.size(); ++i) scaled[i] = static_cast<std::uint8_t>(in[i] * volume / 10);
    CelpEncoder ea([&a](const celpcode& f) { a.insert(a.end(), f.begin(), f.end()); });
    CelpEncoder eb([&b](const celpcode& f) { b.insert(b.end(), f.begin(), f.end()); });
    ea.Push(in.data(), in.size(), volume);
    eb.Push(scaled.data(), scaled.size());
    EXPECT_EQ(a, b) << volume;
  }
}

TEST(CelpEncoder, ExtremeInputsStayInRange) {
  // Silence, full-scale square waves and noise: the encoder never writes a
  // frame without its marker and the decoder never leaves 0..255.
  std::vector<std::vector<std::uint8_t>> inputs;
  inputs.emplace_back(5000, 128);
  inputs.emplace_back(5000, 0);
  std::vector<std::uint8_t> square(5000), noise(5000);
  std::mt19937 rng(11);
  for (std::size_t i = 0; i < square.size(); ++i) {
    // The level changes every seven samples: 0 to 6 are low, 7 to 13 are high.
    square[i] = (i / 7) % 2 ? 255 : 0;
    noise[i] = static_cast<std::uint8_t>(rng());
  }
  inputs.push_back(square);
  inputs.push_back(noise);
  for (const auto& in : inputs) {
    const auto frames = EncodeAll(in, 512);
    EXPECT_EQ(frames.size(), CelpEncoder::FramesFor(in.size()) * kFrameBytes);
    for (std::size_t at = 0; at < frames.size(); at += kFrameBytes) EXPECT_EQ(frames[at] >> 6, 1);
    EXPECT_EQ(DecodeAll(frames), reference::Decode(frames));
  }
}

TEST(CelpCodec, BytesEqualThePlainTranscription) {
  for (std::uint32_t seed : {1u, 2u}) {
    const auto in = testsignal::SpeechLike(6.0, seed);
    const auto frames = EncodeAll(in, 4096);
    // Different frames would make the decoder comparison pointless, so the test stops here. Both
    // decoders then get the same frames, and a mismatch below can only come from decoding.
    ASSERT_EQ(frames, reference::Encode(in)) << seed;
    EXPECT_EQ(DecodeAll(frames), reference::Decode(frames)) << seed;
  }
}

TEST(CelpDecoder, AnyStreamDecodesLikeThePlainTranscription) {
  // Random frames drive the history far out of range: infinities and NaNs
  // must give the limiter's bytes, not undefined conversions.
  std::mt19937 rng(13);
  std::vector<std::uint8_t> frames(24 * 400);
  for (auto& b : frames) b = static_cast<std::uint8_t>(rng());
  EXPECT_EQ(DecodeAll(frames), reference::Decode(frames));

  // Maximum pitch gain on lag 20 grows without bound.
  std::vector<std::uint8_t> loud;
  for (int i = 0; i < 300; ++i) {
    FrameFields f;
    // Every subframe feeds the amplified history back into itself, so the values pass from finite
    // through infinity to NaN well within the 300 frames.
    for (auto& s : f.sub) s = {2047, 63, 0, 63};
    celpcode c;
    PackFrame(f, c);
    loud.insert(loud.end(), c.begin(), c.end());
  }
  const auto out = DecodeAll(loud);
  EXPECT_EQ(out, reference::Decode(loud));
  EXPECT_EQ(out.back(), 128);  // the history has become NaN
}

TEST(CelpCodec, RoundTripComesBackDelayedBy146Samples) {
  const auto in = testsignal::SpeechLike(4.0, 3);
  const auto out = DecodeAll(EncodeAll(in, 4096));
  // Pairs out[i] with in[i + lag] and sums the products. Taking 128 off both centres them on zero;
  // otherwise the constant offset would outweigh the match between the waves. The loop stops at
  // the end of the shorter side.
  auto correlation = [&](int lag) {
    double s = 0;
    for (std::size_t i = 0; i + lag < in.size() && i < out.size(); ++i) {
      s += (in[i + lag] - 128.0) * (out[i] - 128.0);
    }
    return s;
  };
  // Lag 0 is the starting candidate, so the winner must beat it as well as every other lag from
  // 100 to 199. On a tie the earlier lag stays.
  int best = 0;
  for (int lag = 100; lag < 200; ++lag) {
    if (correlation(lag) > correlation(best)) best = lag;
  }
  EXPECT_EQ(best, 146);
}

}  // namespace
}  // namespace varkel::celp
