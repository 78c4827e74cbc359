/*
 * Checks the WAV to VOC conversion from end to end on files built in memory. Small helpers
 * assemble the WAV byte by byte, and Convert parses it and then writes the VOC from the same
 * reader, handing back either the refusal text or the output bytes. The tests compare those bytes
 * or texts with worked values, and the last one feeds in truncated and random input.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/byte_io.h"
#include "wavmaker/wav_to_voc.h"

namespace varkel::wave {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the low n bytes of v, lowest first: 8000 (0x1F40) with n = 4 gives 40 1F 00 00. Keep n
// at 4 or less, since a shift by 32 is undefined.
void Le(Bytes& b, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// size is passed apart from body so a header can announce a length the body lacks. An odd body
// gets a zero pad byte that size does not count.
void Chunk(Bytes& b, const char* id, const Bytes& body, std::uint32_t size) {
  b.insert(b.end(), id, id + 4);
  Le(b, size, 4);
  b.insert(b.end(), body.begin(), body.end());
  if (body.size() & 1) b.push_back(0);
}
Bytes Fmt(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
  Bytes f;
  const std::uint16_t align = static_cast<std::uint16_t>(channels * ((bits + 7) / 8));
  Le(f, tag, 2), Le(f, channels, 2), Le(f, rate, 4), Le(f, rate * align, 4), Le(f, align, 2), Le(f, bits, 2);
  return f;
}
// The RIFF length stays zero, so the conversions expected to succeed also require the parser to
// accept that. extra must be whole chunks, padding included, as it is copied raw.
Bytes Wav(const Bytes& fmt, const Bytes& data, const Bytes& extra = {}) {
  Bytes w{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  Chunk(w, "fmt ", fmt, static_cast<std::uint32_t>(fmt.size()));
  w.insert(w.end(), extra.begin(), extra.end());
  Chunk(w, "data", data, static_cast<std::uint32_t>(data.size()));
  return w;
}

struct Result {
  bool ok;
  std::string why;
  Bytes voc;
};

// On refusal voc stays empty and why holds the reason. A failed write is only recorded as a test
// failure, because ASSERT macros cannot return from a non-void function.
Result Convert(const Bytes& wav) {
  MemoryInput input(wav);
  ByteReader in(input, 16384);
  WavLayout layout;
  Result r;
  r.ok = ParseWav(in, layout, r.why);
  if (!r.ok) return r;
  MemoryOutput sink;
  ByteWriter out(sink);
  EXPECT_TRUE(WriteVoc(in, out, layout));
  r.voc = sink.Bytes();
  return r;
}

// The expected values are 256 - 1000000 / rate with the quotient rounded to nearest: 11025 gives
// 90.7, so 256 - 91 = 165.
TEST(NearestTimeConstant, Rates) {
  const std::pair<std::uint32_t, int> cases[] = {{8000, 131}, {9600, 152}, {11025, 165}, {22050, 211},
                                                 {44100, 233}, {4000, 6},  {10000, 156}};
  for (auto [rate, tc] : cases) EXPECT_EQ(NearestTimeConstant(rate), tc) << rate;
}

TEST(WavToVoc, CanonicalMonoBecomesOneBlockAndTerminator) {
  const Bytes data{0, 128, 255, 7, 9};
  Result r = Convert(Wav(Fmt(1, 1, 8000, 8), data));
  ASSERT_TRUE(r.ok) << r.why;
  // A 26-byte header comes first. The block length 7 is the five samples plus the rate and codec
  // bytes, so samples start at offset 32.
  Bytes want{'C', 'r', 'e', 'a', 't', 'i', 'v', 'e', ' ', 'V', 'o', 'i', 'c', 'e', ' ', 'F', 'i', 'l', 'e',
             0x1A, 0x1A, 0x00, 0x0A, 0x01, 0x29, 0x11, 1, 7, 0, 0, 131, 0};
  want.insert(want.end(), data.begin(), data.end());
  want.push_back(0);
  EXPECT_EQ(r.voc, want);
}

TEST(WavToVoc, WiderAndStereoLayoutsReduceToEightBitMono) {
  Bytes s16;
  for (int v : {0, -32768, 32767, 256}) Le(s16, static_cast<std::uint16_t>(v), 2);
  Result r = Convert(Wav(Fmt(1, 2, 22050, 16), s16));
  ASSERT_TRUE(r.ok) << r.why;
  EXPECT_EQ(r.voc[30], 211);
  // Each sample becomes unsigned 8-bit before averaging: 0 and -32768 turn into 128 and 0, giving
  // 64.
  EXPECT_EQ(Bytes(r.voc.begin() + 32, r.voc.end()), (Bytes{(128 + 0) / 2, (255 + 129) / 2, 0}));

  Bytes ext = Fmt(0xFFFE, 1, 11025, 24);
  Le(ext, 22, 2), Le(ext, 24, 2), Le(ext, 4, 4), Le(ext, 1, 2);  // sub-format PCM
  ext.resize(40);
  Bytes s24;
  Le(s24, 0x7F0000, 3);
  // The odd-sized LIST chunk checks that its pad byte is skipped too, or the data chunk would be
  // missed.
  Result e = Convert(Wav(ext, s24, {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0}));
  ASSERT_TRUE(e.ok) << e.why;
  EXPECT_EQ(Bytes(e.voc.begin() + 32, e.voc.end()), (Bytes{255, 0}));
}

TEST(WavToVoc, RefusedLayouts) {
  const std::pair<Bytes, const char*> cases[] = {
      {Wav(Fmt(3, 1, 8000, 32), {}), "not integer PCM (format 3)"},
      {Wav(Fmt(1, 1, 3999, 8), {}), "sample rate 3999 outside 4000 to 44100"},
      {Wav(Fmt(1, 1, 44101, 8), {}), "sample rate 44101 outside 4000 to 44100"},
      {Wav(Fmt(1, 0, 8000, 8), {}), "unsupported sample layout (channels 0, bits 8)"},
      {Wav(Fmt(1, 1, 8000, 40), {}), "unsupported sample layout (channels 1, bits 40)"},
      {Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, "not a RIFF WAVE file"},
      {Bytes{'R', 'I', 'F', 'F'}, "not a RIFF WAVE file"},
      {Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "no format chunk"},
  };
  for (const auto& [wav, why] : cases) {
    Result r = Convert(wav);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.why, why);
  }
  Bytes dataFirst{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  Chunk(dataFirst, "data", {1}, 1);
  EXPECT_EQ(Convert(dataFirst).why, "data chunk before the format chunk");
}

TEST(WavToVoc, AnnouncedDataBeyondTheFileTakesWhatIsThere) {
  Bytes w = Wav(Fmt(1, 2, 8000, 8), {1, 3, 5, 7, 9});
  // The data size sits at offset 40: 12 bytes of RIFF head, 24 of format chunk, 4 of chunk id.
  w[40] = 0xFF, w[41] = 0xFF, w[42] = 0xFF, w[43] = 0xFF;  // streaming size
  Result r = Convert(w);
  ASSERT_TRUE(r.ok);
  // Five bytes and the pad byte make three whole stereo frames.
  EXPECT_EQ(Bytes(r.voc.begin() + 32, r.voc.end()), (Bytes{2, 6, 4, 0}));
}

// Every prefix of a valid file and random bytes after the RIFF head either
// convert to a well-formed VOC or are refused; nothing else.
TEST(WavToVoc, TruncatedAndRandomFiles) {
  const Bytes good = Wav(Fmt(1, 2, 16000, 16), Bytes(400, 3), {'f', 'a', 'c', 't', 4, 0, 0, 0, 1, 2, 3, 4});
  std::mt19937 rng(11);
  auto check = [](const Bytes& w) {
    Result r = Convert(w);
    if (!r.ok) return;
    // 33 is header, block head, rate and codec bytes and terminator with no samples. It must hold
    // before the length bytes are indexed.
    ASSERT_GE(r.voc.size(), 33u);
    const std::size_t n = r.voc[27] | r.voc[28] << 8 | r.voc[29] << 16;
    EXPECT_EQ(r.voc.size(), 26 + 4 + n + 1);
  };
  for (std::size_t n = 0; n <= good.size(); ++n) check(Bytes(good.begin(), good.begin() + static_cast<long>(n)));
  for (int round = 0; round < 2000; ++round) {
    Bytes w(good.begin(), good.begin() + 12);
    const int n = static_cast<int>(rng() % 120);
    for (int i = 0; i < n; ++i) w.push_back(static_cast<std::uint8_t>(rng()));
    // Odd rounds plant a format id so the random bytes reach the format parsing; the resize makes
    // room for its four bytes.
    if (round % 2) {
      w.resize(std::max<std::size_t>(w.size(), 16));
      std::memcpy(&w[12], "fmt ", 4);
    }
    check(w);
  }
}

}  // namespace
}  // namespace varkel::wave
