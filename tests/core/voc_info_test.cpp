/*
 * Builds VOC files from single blocks and checks the record that ReadVocInfo returns for them. The
 * fixture puts the file header before a body, writes the file and reads it. The tests show how the
 * walk over blocks gathers size, rate, pack and repeat as it goes, while the duration appears only
 * once a terminator is reached. The last tests cover files that are missing, cut short or filled
 * with noise.
 */
#include "core/voc.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace varkel {
namespace {

using test::Append;
using test::Append16;
using test::Append24;
using test::Bytes;

class ReadVocInfoTest : public test::TempDir {
 protected:
  VocInfo Info(const Bytes& body, VocContinuationObserver obs = {}) {
    Bytes file = test::VocHead();
    Append(file, body);
    return ReadVocInfo(Write("a.voc", file), obs);
  }
};

Bytes Silence(std::uint16_t length, std::uint8_t tc) {
  Bytes b = {3};
  // The length 3 covers the 16-bit count and the time constant.
  Append24(b, 3);
  Append16(b, length);
  b.push_back(tc);
  return b;
}

// Writes n samples, but ReadVocInfo takes two off a continuation's length as it does for a sound
// block. Tests that want 9600 counted therefore pass 9602.
Bytes Continuation(std::size_t n) {
  Bytes b = {2};
  Append24(b, static_cast<std::uint32_t>(n));
  b.resize(b.size() + n, 128);
  return b;
}

TEST_F(ReadVocInfoTest, OneSecondAt152) {
  Bytes body = test::VocSound(Bytes(9600, 128));
  body.push_back(0);
  const VocInfo info = Info(body);
  EXPECT_EQ(info.DataBytes, 9600);
  EXPECT_NEAR(info.SampleRate, 9615.3846, 1e-3);
  // The duration is in hundredths of a second and uses the whole block length: 9602 * 100 /
  // 9615.38 = 99.86, rounded to 100.
  EXPECT_EQ(info.Duration, 100);
  EXPECT_FALSE(info.MultiBlock);
  EXPECT_EQ(info.Pack, 0);
  EXPECT_EQ(info.PackName, "8-Bit-unkomp.");
  EXPECT_FALSE(info.HasRepeat);
}

TEST_F(ReadVocInfoTest, WithoutTerminatorTheDurationStaysZero) {
  const VocInfo info = Info(test::VocSound(Bytes(9600, 128)));
  EXPECT_EQ(info.Duration, 0);
  EXPECT_EQ(info.DataBytes, 9600);
  EXPECT_EQ(info.PackName, "8-Bit-unkomp.");
}

TEST_F(ReadVocInfoTest, BlockCombinations) {
  Bytes text = {5};
  Append24(text, 300);
  text.resize(text.size() + 300, 'x');
  Bytes repeat = {6};
  Append24(repeat, 2);
  Append16(repeat, 7);
  Bytes repeat_end = {7};
  Append24(repeat_end, 0);
  // ReadVocInfo treats type 9 as unknown, though VocToZvd reads sound from such blocks.
  Bytes unknown = {9};
  Append24(unknown, 5);
  Append(unknown, {1, 1, 1, 1, 1});

  struct Case {
    const char* name;
    std::vector<Bytes> blocks;
    std::int32_t duration;
    bool multi;
    bool repeat;
    std::int32_t dataBytes;
  };
  // The text row counts 300 - 2 = 298 bytes of text in DataBytes, giving 9898, but no time for
  // them; the type-9 block adds to neither. MultiBlock is set by silence followed by sound, not by
  // continuations or text. Times add up before rounding: 10.40 + 99.86 gives 110.
  const Case cases[] = {
      // 1000 samples of silence: Round(100000 / 9615.38) = 10.
      {"silence", {Silence(1000, 152)}, 10, false, false, 0},
      // Text and unknown blocks are skipped whole; the walk goes on after them.
      {"text then sound", {text, unknown, test::VocSound(Bytes(9600, 1))}, 100, false, false, 9898},
      {"silence then sound", {Silence(1000, 152), test::VocSound(Bytes(9600, 1))}, 110, true, false, 9600},
      {"sound then continuations", {test::VocSound(Bytes(9600, 1)), Continuation(9602)}, 200, false, false, 19200},
      {"repeat adds no time", {repeat, test::VocSound(Bytes(9600, 1)), repeat_end}, 100, false, true, 9600},
      // No rate yet: nothing to time a continuation by.
      {"continuation first", {Continuation(100)}, 0, false, false, 98},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes body;
    for (const Bytes& b : c.blocks) Append(body, b);
    body.push_back(0);
    const VocInfo info = Info(body);
    EXPECT_EQ(info.Duration, c.duration);
    EXPECT_EQ(info.MultiBlock, c.multi);
    EXPECT_EQ(info.HasRepeat, c.repeat);
    EXPECT_EQ(info.DataBytes, c.dataBytes);
    if (c.repeat) {
      // The count is reported as it is stored in the block.
      EXPECT_EQ(info.RepeatCount, 7u);
    }
  }
}

TEST_F(ReadVocInfoTest, PackNamesAndFactors) {
  Bytes body = test::VocSound(Bytes(1000, 0), 152, 3);
  body.push_back(0);
  VocInfo info = Info(body);
  EXPECT_EQ(info.PackName, "2-Bit-komp.");
  // 1002 * 100 / 9615.38 * 4.0 = 41.68
  EXPECT_EQ(info.Duration, 42);

  // A pack above the tables: no name, no time, no crash.
  body = test::VocSound(Bytes(1000, 0), 152, 11);
  body.push_back(0);
  info = Info(body);
  EXPECT_EQ(info.Pack, 11);
  EXPECT_EQ(info.PackName, "");
  EXPECT_EQ(info.Duration, 0);
}

TEST_F(ReadVocInfoTest, HighestRateWins) {
  // The rates are 1000000 / 56 = 17857, then 1000000 / 156 = 6410, and 5000 for the silence. The
  // highest comes first, so later blocks must not overwrite it.
  Bytes body = test::VocSound(Bytes(10, 1), 200);
  Append(body, test::VocSound(Bytes(10, 1), 100));
  Append(body, Silence(10, 56));
  body.push_back(0);
  EXPECT_DOUBLE_EQ(Info(body).SampleRate, 1000000.0 / 56);
}

TEST_F(ReadVocInfoTest, ReportsContinuationBlocks) {
  std::vector<std::int32_t> seen;
  Bytes body = test::VocSound(Bytes(10, 1));
  Append(body, Continuation(502));
  Append(body, Continuation(12));
  body.push_back(0);
  Info(body, [&](std::int32_t n) { seen.push_back(n); });
  // Only the continuations are reported, in file order and each with two taken off its length; the
  // sound block before them is not.
  EXPECT_EQ(seen, (std::vector<std::int32_t>{500, 10}));
}

TEST_F(ReadVocInfoTest, ABlockLongerThanTheFileEndsTheWalk) {
  Bytes body = {1};
  Append24(body, 100000);
  Append(body, {152, 0, 1, 2, 3});
  const VocInfo info = Info(body);
  // DataBytes comes from the length the block claims, 100000 - 2, not from the five bytes present.
  // No terminator is reached, so the duration stays 0.
  EXPECT_EQ(info.DataBytes, 99998);
  EXPECT_EQ(info.Duration, 0);
}

TEST_F(ReadVocInfoTest, MissingFileGivesAClearRecord) {
  const VocInfo info = ReadVocInfo(Path("nothing.voc"));
  EXPECT_EQ(info.DataBytes, 0);
  EXPECT_EQ(info.SampleRate, 0.0);
  EXPECT_EQ(info.PackName, "");
}

TEST_F(ReadVocInfoTest, ShortAndRandomFilesNeverCrash) {
  const Bytes noise = test::Random(20000, 7);
  // The lengths lie around the edges of the format: 26 is a bare file header, 27 adds a block
  // type, and 30 completes the block's length.
  for (std::size_t n : {0u, 1u, 5u, 26u, 27u, 30u, 31u, 100u, 20000u}) {
    ReadVocInfo(Write("r.voc", Bytes(noise.begin(), noise.begin() + n)));
  }
  Bytes good = test::VocHead();
  Append(good, test::VocSound(Bytes(500, 3)));
  Append(good, Silence(10, 152));
  good.push_back(0);
  // Cuts a well-formed file of 540 bytes at each possible length, so the end falls once inside
  // every field. There is nothing to compare; the test passes if each call returns.
  for (std::size_t n = 0; n <= good.size(); ++n) ReadVocInfo(Write("t.voc", Bytes(good.begin(), good.begin() + n)));
}

}  // namespace
}  // namespace varkel
