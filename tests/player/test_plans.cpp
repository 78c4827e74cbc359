/*
 * Builds VOC and WAVE files byte by byte, lets the plan readers walk them, and checks the
 * resulting SoundPlan without playing anything. A plan is a list of segments that point into the
 * file, or into the plan's own texts, plus loops over ranges of those segments and warnings about
 * oddities that were tolerated. Files that cannot be played give no plan and a reason in the error
 * string. The last test for each format feeds truncated and random bytes to its reader and checks
 * that no plan reaches outside its file.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/voc.h"
#include "player/voc_plan.h"
#include "player/wav_plan.h"
#include "sound_fixtures.h"

using namespace varkel;
using namespace varkel::test;
using Kind = Segment::Kind;

namespace {

// The temporary file is closed and deleted on return, so callers can examine the plan but not play
// it.
std::optional<SoundPlan> VocPlanOf(const Bytes& data, std::string& error) {
  TempFile f(data);
  File file = f.Open();
  return ReadVocPlan(file, error);
}

std::optional<SoundPlan> WavPlanOf(const Bytes& data, std::string& error) {
  TempFile f(data);
  File file = f.Open();
  return ReadWavPlan(file, error);
}

// Looks for a fragment, so the tests do not depend on the full wording of a warning.
bool Warned(const SoundPlan& plan, const std::string& words) {
  for (const auto& w : plan.warnings)
    if (w.find(words) != std::string::npos) return true;
  return false;
}

// The rate is 1000000 / (256 - time constant), rounded to the nearest whole number: 152 gives
// 1000000 / 104 = 9615.4, so 9615, and 0 gives 1000000 / 256 = 3906.25, so 3906.
TEST(TimeConstant, RatesOfTheSuite) {
  EXPECT_EQ(VocSampleRate(152, RateRounding::kNearest), 9615u);
  EXPECT_EQ(VocSampleRate(156, RateRounding::kNearest), 10000u);
  EXPECT_EQ(VocSampleRate(0, RateRounding::kNearest), 3906u);
  EXPECT_EQ(VocSampleRate(255, RateRounding::kNearest), 1000000u);
}

TEST(VocPlan, OneSoundBlockAsTheConvertersWriteIt) {
  std::string error;
  auto plan = VocPlanOf(VocHead() + Sound(152, Ramp(9600)) + Terminator(), error);
  ASSERT_TRUE(plan) << error;
  ASSERT_EQ(plan->segments.size(), 1u);
  const Segment& s = plan->segments[0];
  EXPECT_EQ(s.kind, Kind::kSamples);
  EXPECT_EQ(s.rate, 9615u);
  // The samples start after the 26-byte file header, the 4-byte block header and the two bytes for
  // time constant and packing.
  EXPECT_EQ(s.offset, 32u);
  EXPECT_EQ(s.frames, 9600u);
  EXPECT_TRUE(plan->loops.empty());
  EXPECT_TRUE(plan->warnings.empty());
  EXPECT_NEAR(plan->Seconds(), 9600.0 / 9615, 1e-9);
}

TEST(VocPlan, EveryBlockKindInItsPlace) {
  std::string error;
  // The explicit length 7 keeps the two zero bytes in the string; the plan's text must come out
  // without them. The marker and the unknown block type 20 are skipped without leaving a segment,
  // so four segments remain.
  Bytes data = VocHead() + Text(std::string("hello\0\0", 7)) + Silence(500, 156) +
               Continuation(Ramp(10)) +  // takes the silence's rate
               Marker(7) + Block(20, Ramp(33)) + Sound(152, Ramp(4)) + Terminator() +
               Sound(152, Ramp(100));  // after the terminator: not played
  auto plan = VocPlanOf(data, error);
  ASSERT_TRUE(plan) << error;
  ASSERT_EQ(plan->segments.size(), 4u);
  EXPECT_EQ(plan->segments[0].kind, Kind::kText);
  // For a text segment, offset is an index into plan->texts and not a position in the file.
  EXPECT_EQ(plan->texts.at(plan->segments[0].offset), "hello");
  EXPECT_EQ(plan->segments[1].kind, Kind::kSilence);
  EXPECT_EQ(plan->segments[1].frames, 500u);
  EXPECT_EQ(plan->segments[1].rate, 10000u);
  EXPECT_EQ(plan->segments[2].kind, Kind::kSamples);
  EXPECT_EQ(plan->segments[2].rate, 10000u);
  EXPECT_EQ(plan->segments[2].frames, 10u);
  EXPECT_EQ(plan->segments[3].rate, 9615u);
  EXPECT_EQ(plan->segments[3].frames, 4u);
  // Counted back from the end of the file: the unplayed sound block takes 4 + 2 + 100 = 106 bytes,
  // the terminator 1 and the samples themselves 4.
  EXPECT_EQ(plan->segments[3].offset, data.size() - 106 - 1 - 4);
}

TEST(VocPlan, FirstBlockOffsetFromTheHeader) {
  std::string error;
  // The header is 26 bytes long, so the four 9s fill positions 26 to 29 and the first block begins
  // at 30. Its samples follow 6 bytes later, at 36. A reader that ignored the header's offset
  // would take the first 9 for a block type.
  Bytes data = VocHead(30) + Bytes{9, 9, 9, 9} + Sound(152, Ramp(8)) + Terminator();
  auto plan = VocPlanOf(data, error);
  ASSERT_TRUE(plan) << error;
  ASSERT_EQ(plan->segments.size(), 1u);
  EXPECT_EQ(plan->segments[0].offset, 36u);
  // An offset that points inside the header falls back to 26.
  plan = VocPlanOf(VocHead(3) + Sound(152, Ramp(8)) + Terminator(), error);
  ASSERT_TRUE(plan) << error;
  EXPECT_EQ(plan->segments.at(0).offset, 32u);
}

// A loop is written as first segment, end segment (not included) and number of plays, which is the
// stored count plus one. Repeats that would play once, or that hold no segment, leave no loop at
// all. In the nested case the inner start is ignored and the first end closes the outer repeat, so
// the loop covers segments 0 and 1 and plays twice.
TEST(VocPlan, RepeatRules) {
  struct Case {
    const char* what;
    Bytes blocks;
    std::vector<Loop> loops;
    const char* warning;  // nullptr: none
  } cases[] = {
      {"count 2 plays three times",
       RepeatStart(2) + Sound(152, Ramp(5)) + Silence(9, 152) + RepeatEnd(),
       {{0, 2, 3}},
       nullptr},
      {"count 0 plays once", RepeatStart(0) + Sound(152, Ramp(5)) + RepeatEnd(), {}, nullptr},
      {"endless plays once",
       RepeatStart(0xFFFF) + Sound(152, Ramp(5)) + RepeatEnd(),
       {},
       "endless"},
      {"without an end plays once",
       Sound(152, Ramp(3)) + RepeatStart(4) + Sound(152, Ramp(5)),
       {},
       "has no end"},
      {"end without a start", Sound(152, Ramp(5)) + RepeatEnd(), {}, "has no start"},
      {"nested start ignored",
       RepeatStart(1) + Sound(152, Ramp(5)) + RepeatStart(9) + Sound(152, Ramp(5)) + RepeatEnd() +
           Sound(152, Ramp(5)) + RepeatEnd(),
       {{0, 2, 2}},
       "inside another repeat"},
      {"nothing inside",
       Sound(152, Ramp(5)) + RepeatStart(65534) + Marker(1) + RepeatEnd(),
       {},
       nullptr},
      {"two in a row",
       RepeatStart(1) + Sound(152, Ramp(5)) + RepeatEnd() + RepeatStart(2) + Sound(152, Ramp(5)) +
           RepeatEnd(),
       {{0, 1, 2}, {1, 2, 3}},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    auto plan = VocPlanOf(VocHead() + c.blocks + Terminator(), error);
    ASSERT_TRUE(plan) << error;
    // The sizes must match before the loop below may index both lists.
    ASSERT_EQ(plan->loops.size(), c.loops.size());
    for (std::size_t i = 0; i < c.loops.size(); ++i) {
      EXPECT_EQ(plan->loops[i].first, c.loops[i].first);
      EXPECT_EQ(plan->loops[i].end, c.loops[i].end);
      EXPECT_EQ(plan->loops[i].plays, c.loops[i].plays);
    }
    if (c.warning)
      EXPECT_TRUE(Warned(*plan, c.warning));
    else
      EXPECT_TRUE(plan->warnings.empty());
  }
}

TEST(VocPlan, RepeatsCountInThePlayingTime) {
  std::string error;
  auto plan = VocPlanOf(VocHead() + Sound(156, Ramp(100)) + RepeatStart(3) + Silence(1000, 156) +
                            RepeatEnd() + Terminator(),
                        error);
  ASSERT_TRUE(plan) << error;
  // A count of 3 means four plays, so 100 + 4 * 1000 = 4100 frames at 10000 per second last 0.41
  // seconds.
  EXPECT_NEAR(plan->Seconds(), (100 + 4 * 1000) / 10000.0, 1e-9);
}

// The main program shows, and times job 10's bar by, the playing time that
// ReadVocInfo reckons; the player must play that long. ReadVocInfo counts a
// sound block's two header bytes and the unrounded rate, so each block may
// differ by a hundredth.
TEST(VocPlan, PlaysAsLongAsTheFileInformationSays) {
  const Bytes files[] = {
      VocHead() + Sound(152, Ramp(9600)) + Terminator(),
      VocHead() + Sound(152, Ramp(4000)) + Continuation(Ramp(3000)) + Silence(1000, 152) +
          Sound(156, Ramp(5000)) + Terminator(),
      VocHead() + Silence(20000, 140) + Text("x") + Marker(2) + Sound(140, Ramp(30000)) +
          Terminator(),
  };
  for (const Bytes& data : files) {
    TempFile f(data);
    File file = f.Open();
    std::string error;
    auto plan = ReadVocPlan(file, error);
    ASSERT_TRUE(plan) << error;
    VocInfo info = ReadVocInfo(f.Path());
    ASSERT_GT(info.Duration, 0);
    // Duration is in hundredths of a second. For the first file the plan gives 9600 / 9615 s, or
    // 99.84 hundredths, while two more bytes at the unrounded rate give 99.86. The allowance grows
    // with the number of segments because each can add its own difference.
    EXPECT_NEAR(plan->Seconds() * 100, info.Duration, 1.0 * plan->segments.size());
  }
}

// One bad block refuses the whole file, even when good sound comes before it; nothing is planned
// up to the fault. The short blocks each lack a byte of their fixed fields: a sound block needs
// time constant and packing, a silence block a 16-bit length and a time constant, a repeat block a
// 16-bit count.
TEST(VocPlan, Refusals) {
  const Bytes header = VocHead();
  struct Case {
    const char* what;
    Bytes data;
    const char* reason;
  } cases[] = {
      {"no signature", Bytes(40, 'x'), "not a VOC file"},
      {"shorter than the header", Bytes(header.begin(), header.begin() + 20), "not a VOC file"},
      {"packed", VocHead() + Sound(152, Ramp(5), 1) + Terminator(),
       "packed sound data (4-Bit-komp.)"},
      {"packed beyond the names", VocHead() + Sound(152, Ramp(5), 200) + Terminator(),
       "pack 200"},
      {"packed after good sound",
       VocHead() + Sound(152, Ramp(5)) + Sound(152, Ramp(5), 3) + Terminator(), "2-Bit-komp."},
      {"continuation first", VocHead() + Continuation(Ramp(5)) + Terminator(),
       "before any sound data"},
      {"sound block too short", VocHead() + Block(1, {152}) + Terminator(), "damaged sound data"},
      {"silence block too short", VocHead() + Block(3, {1, 0}) + Terminator(), "damaged silence"},
      {"repeat block too short", VocHead() + Block(6, {1}) + Terminator(), "damaged repeat"},
      {"extended block", VocHead() + Block(8, {0, 0, 0, 0}) + Sound(152, Ramp(5)) + Terminator(),
       "type 8"},
      {"new sound block", VocHead() + Block(9, Bytes(12, 0) + Ramp(5)) + Terminator(), "type 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh string for each case, so that a reason left by an earlier refusal cannot satisfy the
    // check.
    std::string error;
    EXPECT_FALSE(VocPlanOf(c.data, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(VocPlan, LengthsThatPromiseMoreThanTheFileHolds) {
  // The block really holds 2 + 50 = 52 bytes, so the plan is cut to 50 frames and the warning
  // names both numbers.
  Bytes sound = VocHead() + Block(1, Bytes{152, 0} + Ramp(50), 1000);  // promises 998 samples
  std::string error;
  auto plan = VocPlanOf(sound, error);
  ASSERT_TRUE(plan) << error;
  ASSERT_EQ(plan->segments.size(), 1u);
  EXPECT_EQ(plan->segments[0].frames, 50u);
  EXPECT_TRUE(Warned(*plan, "52 of its 1000 bytes"));

  // Cut inside a block's length field and inside its fields.
  for (Bytes cut : {VocHead() + Sound(152, Ramp(5)) + Bytes{1, 200},
                    VocHead() + Sound(152, Ramp(5)) + Bytes{3, 3, 0, 0, 1}}) {
    // The first cut leaves one of the three length bytes; the second leaves one of the three bytes
    // that the silence block announces. The broken block is dropped with a warning and the sound
    // before it is kept.
    plan = VocPlanOf(cut, error);
    ASSERT_TRUE(plan) << error;
    EXPECT_EQ(plan->segments.size(), 1u);
    EXPECT_FALSE(plan->warnings.empty());
  }

  // Without a terminator the walk ends at the end of the file, quietly.
  plan = VocPlanOf(VocHead() + Sound(152, Ramp(5)), error);
  ASSERT_TRUE(plan) << error;
  EXPECT_EQ(plan->segments.size(), 1u);
  EXPECT_TRUE(plan->warnings.empty());
}

// Every plan stays inside its file, whatever the bytes: each prefix of a
// file with every block kind, and random bytes after a good header.
void ExpectInsideTheFile(const Bytes& data, const SoundPlan& plan) {
  for (const Segment& s : plan.segments) {
    if (s.kind == Kind::kText) {
      EXPECT_LT(s.offset, plan.texts.size());
    } else if (s.kind == Kind::kSamples) {
      // The playing time divides by the rate, so a zero must not get into a plan.
      EXPECT_GT(s.rate, 0u);
      // Offsets are in bytes but lengths are in frames: 10 frames of 16-bit stereo take 10 * 2 *
      // 16 / 8 = 40 bytes.
      EXPECT_LE(s.offset + s.frames * s.channels * s.bits / 8, data.size());
    }
  }
  for (const Loop& l : plan.loops) {
    // Strictly less, because a loop without segments must have been left out of the plan.
    EXPECT_LT(l.first, l.end);
    EXPECT_LE(l.end, plan.segments.size());
    // The largest finite count is 65534, which makes 65535 plays; 65535 itself stands for endless
    // and plays once.
    EXPECT_LE(l.plays, 65535u);
  }
  EXPECT_LT(plan.Seconds(), 65535.0 * data.size() / 3906 + 1);
}

TEST(VocPlan, TruncatedAndRandomFiles) {
  Bytes rich = VocHead() + Text("t") + Sound(152, Ramp(40)) + Continuation(Ramp(9)) +
               Silence(20, 150) + RepeatStart(2) + Marker(1) + Sound(160, Ramp(7)) + RepeatEnd() +
               Block(30, Ramp(3)) + Terminator();
  // n runs up to and including the full size, so the undamaged file is tested as well.
  for (std::size_t n = 0; n <= rich.size(); ++n) {
    Bytes cut(rich.begin(), rich.begin() + static_cast<long>(n));
    std::string error;
    auto plan = VocPlanOf(cut, error);
    // Below 26 bytes the header is incomplete and the file is refused. From there on each cut must
    // still give a plan, if only an empty one, since a cut block is tolerated.
    if (n < 26) {
      EXPECT_FALSE(plan);
    } else {
      ASSERT_TRUE(plan) << n << ": " << error;
      ExpectInsideTheFile(cut, *plan);
    }
  }
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 rng(1996);
  for (int round = 0; round < 300; ++round) {
    Bytes data = VocHead() + Ramp(rng() % 300);
    // Only bytes behind the header are changed, so that the walk over the blocks is reached. Odd
    // rounds draw from 0 to 11, which makes known block types and short lengths frequent; even
    // rounds use the full range of a byte.
    for (std::size_t i = 26; i < data.size(); ++i)
      data[i] = static_cast<std::uint8_t>(rng() % (round % 2 ? 12 : 256));
    std::string error;
    auto plan = VocPlanOf(data, error);
    if (plan)
      ExpectInsideTheFile(data, *plan);
    else
      EXPECT_FALSE(error.empty());
  }
}

// The canonical offset 44 is 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk
// header. A LIST chunk of 5 bytes adds 8 + 5 + 1 pad byte, giving 58. Frames are whole ones only:
// 9 bytes of 16-bit mono make 4, and 40 bytes of 16-bit stereo make 10.
TEST(WavPlan, Layouts) {
  struct Case {
    const char* what;
    Bytes data;
    unsigned rate, channels, bits;
    std::uint64_t offset, frames;
  } cases[] = {
      {"canonical 44 bytes", CanonicalWav(Ramp(100)), 11025, 1, 8, 44, 100},
      {"chunk before the data",
       Riff(Format(1, 1, 8000, 8) + Chunk("LIST", Ramp(5)) + Chunk("data", Ramp(10))), 8000, 1, 8,
       58, 10},
      {"16-bit stereo", Riff(Format(1, 2, 44100, 16) + Chunk("data", Ramp(40))), 44100, 2, 16, 44,
       10},
      {"data size beyond the file", Riff(Format(1, 1, 11025, 8) + Chunk("data", Ramp(10), 5000)),
       11025, 1, 8, 44, 10},
      {"data size of a very short converted file",
       Riff(Format(1, 1, 11025, 8) + Chunk("data", Ramp(10), -8)), 11025, 1, 8, 44, 10},
      {"half a frame at the end", Riff(Format(1, 1, 11025, 16) + Chunk("data", Ramp(9))), 11025, 1,
       16, 44, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    auto plan = WavPlanOf(c.data, error);
    ASSERT_TRUE(plan) << error;
    ASSERT_EQ(plan->segments.size(), 1u);
    const Segment& s = plan->segments[0];
    EXPECT_EQ(s.rate, c.rate);
    EXPECT_EQ(s.channels, c.channels);
    EXPECT_EQ(s.bits, c.bits);
    EXPECT_EQ(s.offset, c.offset);
    EXPECT_EQ(s.frames, c.frames);
  }
}

TEST(WavPlan, DataSizeIsHonouredWhereTheFileHoldsIt) {
  // The suite's own WAV files carry fill bytes beyond the announced size.
  Bytes data = Riff(Format(1, 1, 11025, 8) + Chunk("data", Ramp(10), 6)) + Ramp(20);
  std::string error;
  auto plan = WavPlanOf(data, error);
  ASSERT_TRUE(plan) << error;
  // The chunk announces 6 bytes although 30 follow its header; the rest is neither played nor
  // worth a warning.
  EXPECT_EQ(plan->segments.at(0).frames, 6u);
  EXPECT_TRUE(plan->warnings.empty());
}

TEST(WavPlan, Refusals) {
  Bytes not_wave = Riff(Format(1, 1, 8000, 8) + Chunk("data", Ramp(12)));
  // Byte 8 is the W of "WAVE", after the four letters of "RIFF" and the 4-byte size.
  not_wave[8] = 'X';
  // Most of these files are well formed apart from one thing, so the expected reason names the
  // check that refused them. The short format chunk has 10 bytes where Format writes 16, and the
  // format chunk must come before the data it describes.
  struct Case {
    const char* what;
    Bytes data;
    const char* reason;
  } cases[] = {
      {"not RIFF", Bytes(50, 'x'), "not a WAVE file"},
      {"RIFF but not WAVE", not_wave, "not a WAVE file"},
      {"compressed", Riff(Format(2, 1, 8000, 4) + Chunk("data", Ramp(10))),
       "compressed WAVE data (format 2)"},
      {"24 bits", Riff(Format(1, 1, 8000, 24) + Chunk("data", Ramp(12))), "24 bits"},
      {"six channels", Riff(Format(1, 6, 8000, 16) + Chunk("data", Ramp(12))), "6 channels"},
      {"rate 0", Riff(Format(1, 1, 0, 8) + Chunk("data", Ramp(12))), "no sample rate"},
      {"short format", Riff(Chunk("fmt ", Ramp(10)) + Chunk("data", Ramp(12))), "damaged format"},
      {"data before format", Riff(Chunk("data", Ramp(12)) + Format(1, 1, 8000, 8)),
       "no format chunk before"},
      {"no data", Riff(Format(1, 1, 8000, 8)), "no data chunk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(WavPlanOf(c.data, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(WavPlan, TruncatedAndRandomFiles) {
  Bytes rich = Riff(Format(1, 2, 22050, 16) + Chunk("LIST", Ramp(7)) + Chunk("data", Ramp(64)));
  for (std::size_t n = 0; n <= rich.size(); ++n) {
    Bytes cut(rich.begin(), rich.begin() + static_cast<long>(n));
    std::string error;
    auto plan = WavPlanOf(cut, error);
    // Either outcome is allowed for a cut file, but a plan must stay inside it and a refusal must
    // give a reason.
    if (plan)
      ExpectInsideTheFile(cut, *plan);
    else
      EXPECT_FALSE(error.empty());
  }
  std::mt19937 rng(1997);
  for (int round = 0; round < 300; ++round) {
    Bytes data = Riff(Format(1, 1, 11025, 8)) + Ramp(rng() % 200);
    // The first 12 bytes keep "RIFF" and "WAVE" intact. After them about one byte in four is
    // replaced, so the format chunk is often damaged only in part.
    for (std::size_t i = 12; i < data.size(); ++i)
      if (rng() % 4 == 0) data[i] = static_cast<std::uint8_t>(rng());
    std::string error;
    auto plan = WavPlanOf(data, error);
    if (plan)
      ExpectInsideTheFile(data, *plan);
    else
      EXPECT_FALSE(error.empty());
  }
}

}  // namespace
