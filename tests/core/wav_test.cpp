/*
 * Checks the conversions between WAV and ZVD by running them on real files in a temporary
 * directory. The fixture writes the source, opens a codec on the pair of paths and returns the
 * status; the test then reads the target back. Expected bytes are rebuilt in the tests with
 * AdpcmCoder and a plain walk over the samples, so the rate change is checked sample by sample.
 * The WAV header functions are called directly, without a codec.
 */
#include "core/wav.h"

#include <gtest/gtest.h>

#include "core/adpcm.h"
#include "core/wav_codec.h"
#include "test_support.h"

namespace varkel {
namespace {

using test::Append;
using test::Bytes;

// The helpers use fixed file names, so a second conversion in the same direction within a test
// works on the same source and target paths.
class WavTest : public test::TempDir {
 protected:
  WavConvStatus ZvdToWav(const Bytes& zvd, WavRate rate = WavRate::kSuite, std::uint8_t volume = 10,
                         Progress* bar = nullptr) {
    Write("in.zvd", zvd);
    WavCodec codec = OpenWavCodec(Path("in.zvd"), Path("out.wav"), 0, volume, bar);
    EXPECT_TRUE(codec.IsOpen());
    // Under this rule a CELP source is refused with kUnsupportedCompression, which
    // ZvdToWavStatusesRemoveTheTarget relies on.
    return codec.ZvdToWav(CelpSourceRule::kRefuseFirst, rate);
  }
  WavConvStatus WavToZvd(const Bytes& wav, std::uint8_t compression = 1, Progress* bar = nullptr) {
    Write("in.wav", wav);
    WavCodec codec = OpenWavCodec(Path("in.wav"), Path("out.zvd"), compression, 10, bar);
    EXPECT_TRUE(codec.IsOpen());
    return codec.WavToZvd();
  }
};

TEST_F(WavTest, WrittenHeader) {
  const Bytes expected = test::WavHead(11025, 11025, 1000);
  const auto h = MakeWavHeader(1000);
  EXPECT_EQ(Bytes(h.begin(), h.end()), expected);
}

TEST_F(WavTest, ReadWavInfo) {
  Bytes file = test::WavHead(11025, 11025, 110250);
  // Only 100 sample bytes follow, while the header announces 110250. The size and the 10 seconds
  // (110250 / 11025) must come from the header, not from the length of the file.
  file.resize(file.size() + 100, 128);
  WavInfo info = ReadWavInfo(Write("a.wav", file));
  EXPECT_EQ(info.DataBytes, 110250u);
  EXPECT_EQ(info.ByteRate, 11025u);
  EXPECT_DOUBLE_EQ(info.Seconds, 10.0);

  // A byte rate of 0 must give 0 seconds instead of a division by zero.
  info = ReadWavInfo(Write("zero.wav", test::WavHead(0, 0, 5000)));
  EXPECT_EQ(info.DataBytes, 5000u);
  EXPECT_EQ(info.Seconds, 0.0);

  // Past 2^31 the sizes are large, not negative.
  info = ReadWavInfo(Write("huge.wav", test::WavHead(0xFFFFFFFE, 0xFFFFFFFE, 0x80000000)));
  EXPECT_EQ(info.ByteRate, 0xFFFFFFFEu);
  EXPECT_EQ(info.DataBytes, 0x80000000u);
  EXPECT_NEAR(info.Seconds, 0.5, 1e-9);

  // The 32 bytes end just after the byte rate at offset 28, so that field is read while the data
  // size at offset 40 stays 0.
  info = ReadWavInfo(Write("short.wav", Bytes(32, 1)));
  EXPECT_EQ(info.DataBytes, 0u);
  EXPECT_EQ(info.ByteRate, 0x01010101u);

  info = ReadWavInfo(Path("missing.wav"));
  EXPECT_EQ(info.ByteRate, 0u);
}

TEST_F(WavTest, SourceTest) {
  // Changes one byte of an otherwise valid header, so that a case can fail for that byte alone: 22
  // is the channel count, 34 the bits per sample, 36 the start of the data chunk's name.
  auto with = [](std::size_t off, std::uint8_t v) {
    Bytes b = test::WavHead(11025, 11025, 10);
    b[off] = v;
    return b;
  };
  const Bytes good = test::WavHead(11025, 11025, 10);
  Bytes fmt18 = good;
  fmt18[16] = 18;
  struct Case {
    const char* name;
    Bytes header;
    WavConvStatus status;
  };
  // Both ends of the range 10000 to 12000 are accepted. A rate outside it gives kBadRate, while a
  // wrong layout or sample format gives kBadWav even when the rates are in range.
  const Case cases[] = {
      {"11025", test::WavHead(11025, 11025, 10), WavConvStatus::kOk},
      {"12000", test::WavHead(12000, 12000, 10), WavConvStatus::kOk},
      {"10000", test::WavHead(10000, 10000, 10), WavConvStatus::kOk},
      {"12001", test::WavHead(12001, 12001, 10), WavConvStatus::kBadRate},
      {"9999", test::WavHead(9999, 9999, 10), WavConvStatus::kBadRate},
      {"22050", test::WavHead(22050, 22050, 10), WavConvStatus::kBadRate},
      // A stereo or 16-bit file at 11025 has 22050 bytes per second.
      {"16-bit by its byte rate", test::WavHead(11025, 22050, 10), WavConvStatus::kBadRate},
      {"stereo, rates in range", with(22, 2), WavConvStatus::kBadWav},
      {"16-bit, rates in range", with(34, 16), WavConvStatus::kBadWav},
      {"format chunk of 18", fmt18, WavConvStatus::kBadWav},
      {"not RIFF", with(0, 'X'), WavConvStatus::kBadWav},
      {"another chunk before data", with(36, 'L'), WavConvStatus::kBadWav},
      {"cut short", Bytes(good.begin(), good.begin() + 40), WavConvStatus::kBadWav},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TestWavSource(c.header), c.status);
  }
}

// Decoded 2-bit samples of `data`.
Bytes Decode2(const Bytes& data) {
  // One coder must serve the whole run, because ADPCM decodes each sample from the state the
  // earlier ones left. Every byte yields four samples.
  AdpcmCoder coder(1);
  Bytes out;
  for (std::uint8_t b : data)
    for (std::uint8_t c : UnpackAdpcm2(b)) out.push_back(coder.DecodeSample(c));
  return out;
}

TEST_F(WavTest, ZvdToWavSizesAndRateChange) {
  const Bytes data = test::Random(9600, 21);
  ASSERT_EQ(ZvdToWav(test::Zvd(1, data)), WavConvStatus::kOk);
  const Bytes wav = Read("out.wav");
  // 9600 data bytes give (9600 * 11025 / 9600 - 16) * 4 = 44036, rounded up to a multiple of 16:
  // 44048. The fill is this number less the 38400 decoded samples, 5648; the inserted means are
  // not subtracted.
  EXPECT_EQ(test::Le32(wav, 40), 44048u);
  EXPECT_EQ(test::Le32(wav, 4), 44048u + 36);
  EXPECT_EQ(test::Le32(wav, 24), 11025u);
  EXPECT_EQ(test::Le32(wav, 28), 11025u);
  // 38400 decoded + 3490 means, 5648 fill bytes, a byte 0.
  ASSERT_EQ(wav.size(), 44u + 41890 + 5648 + 1);
  const Bytes s = Decode2(data);
  std::size_t at = 44;
  std::uint8_t previous = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A mean goes in before every 11th decoded sample, which turns 11 samples into 12 and brings
    // 9600 per second near 11025. 38400 / 11 gives the 3490 means.
    if ((i + 1) % 11 == 0) {
      // Each half is rounded down before the sum: 101 and 103 give 50 + 51 = 101, not 102.
      ASSERT_EQ(wav[at++], previous / 2 + s[i] / 2) << i;
    }
    ASSERT_EQ(wav[at++], s[i]) << i;
    previous = s[i];
  }
  // The fill has the value 127; the last byte is left out here because it must be 0.
  for (; at < wav.size() - 1; ++at) ASSERT_EQ(wav[at], 127);
  EXPECT_EQ(wav.back(), 0);
}

TEST_F(WavTest, ZvdToWavCountsWithoutOverflow) {
  // 194,784 data bytes and more overflowed the old 32-bit count.
  const std::size_t n = 200000;
  ASSERT_EQ(ZvdToWav(test::Zvd(1, Bytes(n, 0x66))), WavConvStatus::kOk);
  const Bytes wav = Read("out.wav");
  // 200000 * 11025 is 2205000000, more than a signed 32-bit integer holds. In 64 bits the count is
  // (229687 - 16) * 4 = 918684, which rounds up to 918688.
  const std::uint64_t count = (n * 11025 / 9600 - 16) * 4;
  EXPECT_EQ(test::Le32(wav, 40), (count + 15) / 16 * 16);
  EXPECT_EQ(wav.size(), 44 + n * 4 + n * 4 / 11 + ((count + 15) / 16 * 16 - n * 4) + 1);
}

TEST_F(WavTest, TinyZvdAnnouncesZeroBytes) {
  // Up to 13 bytes the scaled count is below the 16 that are subtracted (13 * 11025 / 9600 = 14),
  // so the announced size must stop at 0 and not wrap. The samples are still written: 13 bytes
  // give 52, with 4 means and the closing 0.
  for (std::size_t n : {0u, 1u, 13u}) {
    SCOPED_TRACE(n);
    ASSERT_EQ(ZvdToWav(test::Zvd(1, Bytes(n, 0x12))), WavConvStatus::kOk);
    const Bytes wav = Read("out.wav");
    EXPECT_EQ(test::Le32(wav, 40), 0u);
    EXPECT_EQ(wav.size(), 44 + n * 4 + n * 4 / 11 + 1);
  }
}

TEST_F(WavTest, NativeRateKeepsTheSamples) {
  const Bytes data = test::Random(2400, 4);
  ASSERT_EQ(ZvdToWav(test::Zvd(1, data), WavRate::kNative), WavConvStatus::kOk);
  const Bytes wav = Read("out.wav");
  const Bytes s = Decode2(data);
  EXPECT_EQ(test::Le32(wav, 24), 9600u);
  EXPECT_EQ(test::Le32(wav, 40), s.size());
  // At the native rate the file ends with the last sample: no means, no fill and no closing 0.
  EXPECT_EQ(Bytes(wav.begin() + 44, wav.end()), s);
}

TEST_F(WavTest, ZvdToWavStatusesRemoveTheTarget) {
  Bytes not_zvd = test::Zvd(1, Bytes(10, 1));
  not_zvd[0] = 'z';
  struct Case {
    const char* name;
    Bytes file;
    WavConvStatus status;
  };
  // Compression 0 is looked at before the rest of the header: the last case has 3 in byte 5 and
  // would otherwise be kBadZvd.
  const Case cases[] = {
      {"byte 5 not 2", test::Zvd(1, Bytes(10, 1), 0), WavConvStatus::kBadZvd},
      {"bad magic", not_zvd, WavConvStatus::kBadZvd},
      {"CELP", test::Zvd(0, Bytes(48, 1)), WavConvStatus::kUnsupportedCompression},
      {"compression 7", test::Zvd(7, Bytes(48, 1)), WavConvStatus::kUnsupportedCompression},
      // Too short to hold a compression byte: not a CELP file, not a ZVD file.
      {"empty", Bytes{}, WavConvStatus::kBadZvd},
      {"ten bytes", Bytes{'Z', 'y', 'X', 'E', 'L', 2, 0, 0, 0, 0}, WavConvStatus::kBadZvd},
      {"byte 10 is 0 in a cut header", Bytes{'Z', 'y', 'X', 'E', 'L', 3, 0, 0, 0, 0, 0},
       WavConvStatus::kUnsupportedCompression},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one target path, so a file left by one of them would show up in the check
    // below.
    EXPECT_EQ(ZvdToWav(c.file), c.status);
    EXPECT_FALSE(Exists("out.wav"));
  }
}

TEST_F(WavTest, WavToZvdTakesNineOfTen) {
  class QuietBar : public Progress {
   public:
    void Update(std::int64_t) override {}
    void HandleNextEvent() override {}
    bool Aborted() const override { return false; }
  } bar;
  // Groups of ten that straddle the reader's blocks (1024 bytes with a bar,
  // larger without) and runs longer than one batch of the coder.
  struct Case {
    std::size_t length;
    bool withBar;
  };
  // The lengths differ in how the last group of ten ends: 20 ends whole, 200003 leaves three
  // bytes, and 3079 and 200009 leave nine, so their last byte has no partner.
  for (const Case c : {Case{20, false}, Case{3 * 1024 + 7, true}, Case{200003, false}, Case{200009, true}}) {
    SCOPED_TRACE(c.length);
    Bytes samples;
    for (std::size_t i = 0; i < c.length; ++i) samples.push_back(static_cast<std::uint8_t>(100 + 7 * i + i / 5));
    Bytes wav = test::WavHead(11025, 11025, static_cast<std::uint32_t>(c.length));
    Append(wav, samples);
    ASSERT_EQ(WavToZvd(wav, 2, c.withBar ? &bar : nullptr), WavConvStatus::kOk);

    // Every ninth sample is the mean of two source bytes; a ninth byte
    // without a partner stands alone.
    Bytes expected_samples;
    for (std::size_t i = 0, counter = 0; i < samples.size(); ++i) {
      std::uint8_t x = samples[i];
      if (++counter == 9) {
        counter = 0;
        // ++i consumes the tenth byte together with the ninth, so ten source bytes give nine
        // samples.
        if (i + 1 < samples.size()) x = static_cast<std::uint8_t>(x / 2 + samples[++i] / 2);
      }
      expected_samples.push_back(x);
    }
    AdpcmCoder coder(2);
    Bytes expected = test::Zvd(2, {});
    // Only bytes that EncodeSample hands over are expected. Nothing is flushed after the last
    // sample, so the converted file must end at the same byte.
    for (std::uint8_t s : expected_samples) coder.EncodeSample(s, [&](std::uint8_t b) { expected.push_back(b); });
    EXPECT_EQ(Read("out.zvd"), expected);
  }
}

TEST_F(WavTest, WavToZvdLastByteWithoutPartnerStandsAlone) {
  Bytes wav = test::WavHead(11025, 11025, 9);
  // The last byte stands out on purpose: averaged with a missing partner taken as 0, it would be
  // 100 instead of 200.
  Append(wav, {10, 20, 30, 40, 50, 60, 70, 80, 200});
  ASSERT_EQ(WavToZvd(wav, 1), WavConvStatus::kOk);
  AdpcmCoder coder(1);
  Bytes expected = test::Zvd(1, {});
  for (std::uint8_t s : {10, 20, 30, 40, 50, 60, 70, 80, 200})
    coder.EncodeSample(s, [&](std::uint8_t b) { expected.push_back(b); });
  EXPECT_EQ(Read("out.zvd"), expected);
}

TEST_F(WavTest, WavToZvdFailuresRemoveTheTarget) {
  EXPECT_EQ(WavToZvd(test::WavHead(22050, 22050, 0)), WavConvStatus::kBadRate);
  EXPECT_FALSE(Exists("out.zvd"));
  // Ten bytes cannot hold the 44-byte header.
  EXPECT_EQ(WavToZvd(Bytes(10, 0)), WavConvStatus::kBadWav);
  EXPECT_FALSE(Exists("out.zvd"));
}

TEST_F(WavTest, EventsAreFetchedButAbortIsIgnored) {
  // Reports an abort from the start, yet the conversion must return kOk and write the whole file.
  class AbortingBar : public Progress {
   public:
    void Update(std::int64_t) override { ++updates; }
    void HandleNextEvent() override {}
    bool Aborted() const override { return true; }
    int updates = 0;
  } bar;
  ASSERT_EQ(ZvdToWav(test::Zvd(1, Bytes(3000, 0x21)), WavRate::kSuite, 10, &bar), WavConvStatus::kOk);
  EXPECT_EQ(bar.updates, 3);  // 3016 bytes in blocks of 1024
  // The announced size is (3445 - 16) * 4 = 13716, rounded up to 13728. That leaves 1728 fill
  // bytes after 12000 samples and 1090 means.
  EXPECT_EQ(Read("out.wav").size(), 44 + 12000 + 12000 / 11 +
                                        ((3000 * 11025 / 9600 - 16) * 4 + 15) / 16 * 16 - 12000 + 1);
}

// The source has 11000 samples per second, but the way back through ZVD must mark 11025 in both
// rate fields.
TEST_F(WavTest, WriteAfterRateConversionStillMarks11025) {
  Bytes wav = test::WavHead(11000, 11000, 100);
  wav.resize(wav.size() + 100, 128);
  ASSERT_EQ(WavToZvd(wav), WavConvStatus::kOk);
  ASSERT_EQ(ZvdToWav(Read("out.zvd")), WavConvStatus::kOk);
  const Bytes out = Read("out.wav");
  EXPECT_EQ(test::Le32(out, 24), 11025u);
  EXPECT_EQ(test::Le32(out, 28), 11025u);
}

}  // namespace
}  // namespace varkel
