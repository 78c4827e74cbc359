/*
 * Plays plans into a recording sink instead of a sound device and compares the exact bytes, rates
 * and texts that arrive. Play carries most tests: it writes the file, reads its plan, runs
 * PlayPlan with a filter and hooks, and returns everything that was recorded. The file must still
 * be there while the plan is played, because the samples are read from it at that time. Other
 * tests use the speaker filter and the conversion of block texts directly, without a file.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>

#include "player/block_text.h"
#include "player/playback.h"
#include "player/voc_plan.h"
#include "player/wav_plan.h"
#include "sound_fixtures.h"

using namespace varkel;
using namespace varkel::test;

namespace {

// Collects what a player sends to the device.
class Recorder : public SampleSink {
 public:
  PlayStatus SetRate(unsigned rate, std::string&) override {
    rates.push_back(rate);
    return PlayStatus::kOk;
  }
  PlayStatus Write(std::span<const std::uint8_t> s, std::string& error) override {
    // Zero means never fail. The limit is checked before the samples are stored, so the write that
    // reaches it still succeeds and the next one fails.
    if (failAfter && samples.size() >= failAfter) {
      error = "device gone";
      return PlayStatus::kFailed;
    }
    samples.insert(samples.end(), s.begin(), s.end());
    return PlayStatus::kOk;
  }
  PlayStatus Finish(std::string&) override {
    ++finished;
    return PlayStatus::kOk;
  }
  std::vector<unsigned> rates;
  Bytes samples;
  int finished = 0;
  std::size_t failAfter = 0;
};

struct Played {
  PlayStatus status;
  Recorder sink;
  std::vector<std::string> texts;
  double lastPlayed = 0, total = 0;
  std::string error;
};

Played Play(const Bytes& data, bool wav = false, int filter = 0, std::size_t fail_after = 0) {
  Played p;
  TempFile f(data);
  File file = f.Open();
  auto plan = wav ? ReadWavPlan(file, p.error) : ReadVocPlan(file, p.error);
  if (!plan) {
    // ASSERT macros return without a value and cannot be used in a function that returns Played,
    // so the failure is added by hand.
    ADD_FAILURE() << p.error;
    p.status = PlayStatus::kFailed;
    return p;
  }
  SpeakerFilter speaker(filter);
  PlaybackHooks hooks;
  // The text is copied into a string, since a view need not stay valid after the hook returns.
  hooks.onText = [&](std::string_view t) { p.texts.emplace_back(t); };
  // Each call overwrites the last, so what remains is the final progress report.
  hooks.onProgress = [&](double played, double total) {
    p.lastPlayed = played;
    p.total = total;
  };
  p.sink.failAfter = fail_after;
  p.status = PlayPlan(*plan, file, p.sink, speaker, hooks, p.error);
  return p;
}

Bytes Repeat(const Bytes& b, int times) {
  Bytes out;
  for (int i = 0; i < times; ++i) out = out + b;
  return out;
}

TEST(Playback, SilenceAndRepeatsArePlayedOut) {
  Played p =
      Play(VocHead() + Sound(152, Ramp(5, 10)) + RepeatStart(2) + Sound(152, Ramp(3, 100)) +
           Silence(4, 152) + RepeatEnd() + Continuation(Ramp(2, 50)) + Terminator());
  ASSERT_EQ(p.status, PlayStatus::kOk) << p.error;
  // A count of 2 plays the repeated part three times, which makes 5 + 3 * (3 + 4) + 2 = 28
  // samples. Silence is 128, the middle of unsigned 8-bit sound.
  Bytes expected = Ramp(5, 10) + Repeat(Ramp(3, 100) + Bytes(4, 128), 3) + Ramp(2, 50);
  EXPECT_EQ(p.sink.samples, expected);
  EXPECT_EQ(p.sink.rates, std::vector<unsigned>{9615});
  EXPECT_EQ(p.sink.finished, 1);
  EXPECT_NEAR(p.lastPlayed, p.total, 1e-9);
  EXPECT_NEAR(p.total, expected.size() / 9615.0, 1e-9);
}

TEST(Playback, LongSoundCrossesMany) {
  // The pattern repeats every 251 samples, which fits no power-of-two buffer size, so a buffer
  // that is lost, doubled or swapped changes the result.
  Bytes samples(5000);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::uint8_t>(i * 7 % 251);
  Played p = Play(VocHead() + Sound(152, samples) + RepeatStart(1) + Silence(3000, 152) +
                  RepeatEnd() + Terminator());
  ASSERT_EQ(p.status, PlayStatus::kOk) << p.error;
  EXPECT_EQ(p.sink.samples, samples + Bytes(6000, 128));
}

TEST(Playback, RatesFollowTheBlocks) {
  // The sink hears of a rate only when it changes. Silence does not change a rate already in use
  // but is converted to it: 1000 frames at 9615 last 0.104 s, which is 1040 frames at 10000. In
  // the last case 5 frames at 10000 become 4.8 at 9615, rounded to 5, and the new rate is set only
  // for the continuation.
  struct Case {
    const char* what;
    Bytes blocks;
    std::vector<unsigned> rates;
    Bytes samples;
  } cases[] = {
      {"a new rate for each change",
       Sound(152, Ramp(3)) + Sound(152, Ramp(2)) + Sound(156, Ramp(4)),
       {9615, 10000},
       Ramp(3) + Ramp(2) + Ramp(4)},
      {"silence lasts as long at the rate being played",
       Sound(156, Ramp(3)) + Silence(1000, 152),
       {10000},
       Ramp(3) + Bytes(1040, 128)},
      {"silence first sets the rate",
       Silence(10, 156) + Sound(156, Ramp(3)),
       {10000},
       Bytes(10, 128) + Ramp(3)},
      {"continuation after silence plays at the silence's rate",
       Sound(152, Ramp(2)) + Silence(5, 156) + Continuation(Ramp(3)),
       {9615, 10000},
       Ramp(2) + Bytes(5, 128) + Ramp(3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Played p = Play(VocHead() + c.blocks + Terminator());
    ASSERT_EQ(p.status, PlayStatus::kOk) << p.error;
    EXPECT_EQ(p.sink.rates, c.rates);
    EXPECT_EQ(p.sink.samples, c.samples);
  }
}

TEST(Playback, TextIsShownOnTheFirstPassOnly) {
  Played p = Play(VocHead() + Text("before") + RepeatStart(3) + Text("inside") +
                  Sound(152, Ramp(2)) + RepeatEnd() + Terminator());
  ASSERT_EQ(p.status, PlayStatus::kOk) << p.error;
  EXPECT_EQ(p.texts, (std::vector<std::string>{"before", "inside"}));
  // A count of 3 gives four plays of two samples, while the text inside the repeat appeared once.
  EXPECT_EQ(p.sink.samples.size(), 8u);
}

TEST(Playback, NothingToPlayTouchesNoRate) {
  Played p = Play(VocHead() + Marker(1) + Terminator());
  ASSERT_EQ(p.status, PlayStatus::kOk);
  EXPECT_TRUE(p.sink.rates.empty());
  EXPECT_TRUE(p.sink.samples.empty());
}

TEST(Playback, WaveDataIsMixedDownToEightBitMono) {
  // Each pair of values is one stereo frame. The channels are averaged first, so 256 and -256
  // cancel out to 128, the middle.
  Bytes stereo16;
  for (int v : {32767, 32767, -32768, -32768, 0, 0, 256, -256, 32767, -32768})
    Put16(stereo16, static_cast<unsigned>(v & 0xFFFF));
  Played p = Play(Riff(Format(1, 2, 22050, 16) + Chunk("data", stereo16)), true);
  ASSERT_EQ(p.status, PlayStatus::kOk) << p.error;
  EXPECT_EQ(p.sink.rates, std::vector<unsigned>{22050});
  EXPECT_EQ(p.sink.samples, (Bytes{255, 0, 128, 128, 128}));

  // These values sit on the edges of the 8-bit steps: -1 still belongs to 127, 0 and 255 both give
  // 128, and 256 is the first to give 129.
  Bytes mono16;
  for (int v : {-32768, -1, 0, 255, 256, 32767}) Put16(mono16, static_cast<unsigned>(v & 0xFFFF));
  p = Play(Riff(Format(1, 1, 8000, 16) + Chunk("data", mono16)), true);
  EXPECT_EQ(p.sink.samples, (Bytes{0, 127, 128, 128, 129, 255}));

  p = Play(Riff(Format(1, 2, 8000, 8) + Chunk("data", Bytes{10, 21, 0, 255, 200, 200})), true);
  // For 8-bit stereo a half is rounded up: 10 and 21 average 15.5 and give 16, 0 and 255 average
  // 127.5 and give 128.
  EXPECT_EQ(p.sink.samples, (Bytes{16, 128, 200}));

  p = Play(CanonicalWav(Ramp(300)), true);
  EXPECT_EQ(p.sink.samples, Ramp(300));
}

TEST(Playback, FailuresStopThePlay) {
  Played p = Play(VocHead() + Sound(152, Bytes(4000, 7)) + Terminator(), false, 0, 1024);
  EXPECT_EQ(p.status, PlayStatus::kFailed);
  EXPECT_EQ(p.error, "device gone");
  // After a failed write the sink must not be asked to finish.
  EXPECT_EQ(p.sink.finished, 0);

  // The file loses its end after the plan was made.
  TempFile f(VocHead() + Sound(152, Bytes(4000, 7)) + Terminator());
  File file = f.Open();
  std::string error;
  auto plan = ReadVocPlan(file, error);
  ASSERT_TRUE(plan) << error;
  // The plan still promises 4000 samples, but only 2000 - 32 = 1968 are left behind the headers.
  ASSERT_EQ(truncate(f.Path().c_str(), 2000), 0);
  Recorder sink;
  SpeakerFilter none;
  EXPECT_EQ(PlayPlan(*plan, file, sink, none, {}, error), PlayStatus::kFailed);
  EXPECT_NE(error.find("shorter"), std::string::npos) << error;
}

// Energy of the steps between neighbours: what a low-pass takes away.
double Roughness(const Bytes& b) {
  double sum = 0;
  for (std::size_t i = 1; i < b.size(); ++i) sum += std::pow(int(b[i]) - int(b[i - 1]), 2);
  return sum;
}

// Works on a copy with a new filter, so no state is carried over from another call. The rate is
// set before any samples are filtered.
Bytes Filtered(const Bytes& in, int level, unsigned rate = 9615) {
  SpeakerFilter f(level);
  f.SetRate(rate);
  Bytes out = in;
  f.Apply(out);
  return out;
}

TEST(SpeakerFilter, LevelsFromNoneToStrongest) {
  Bytes square;  // 1200 Hz at 9615 samples per second, full scale
  // Four low and four high samples make a period of 8, and 9615 / 8 is about 1200 Hz.
  for (int i = 0; i < 4000; ++i) square.push_back((i / 4) % 2 ? 255 : 0);
  EXPECT_EQ(Filtered(square, 0), square);
  double previous = Roughness(square);
  for (int level = 1; level <= kMaxSpeakerFilter; ++level) {
    double r = Roughness(Filtered(square, level));
    // Each level must take away at least a tenth of the roughness that the level before it left.
    EXPECT_LT(r, previous * 0.9) << "level " << level;
    previous = r;
  }
  EXPECT_LT(previous, Roughness(square) * 0.05);
}

TEST(SpeakerFilter, KeepsLevelAndContinuity) {
  // A steady level is kept; nothing wraps around at full scale.
  for (int level = 1; level <= kMaxSpeakerFilter; ++level) {
    Bytes loud = Filtered(Bytes(3000, 255), level);
    EXPECT_EQ(loud.back(), 255) << level;
    Bytes quiet = Filtered(Bytes(3000, 0), level);
    EXPECT_EQ(quiet.back(), 0) << level;
    // The filter starts at the middle and climbs to 255, so a sample lower than its neighbour
    // would mean an overflow.
    for (std::size_t i = 1; i < loud.size(); ++i) ASSERT_GE(loud[i], loud[i - 1]) << level;
  }
  // Silence stays silence: no click at the start.
  EXPECT_EQ(Filtered(Bytes(100, 128), 7), Bytes(100, 128));
  // Filtering in pieces is filtering the whole.
  Bytes noise(2000);
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 73 % 256);
  SpeakerFilter f(5);
  f.SetRate(11025);
  // The second piece must continue from the state that the first one left in f; a filter that
  // started anew would differ from sample 777 on.
  Bytes a(noise.begin(), noise.begin() + 777), b(noise.begin() + 777, noise.end());
  f.Apply(a);
  f.Apply(b);
  EXPECT_EQ(a + b, Filtered(noise, 5, 11025));
}

TEST(Playback, SpeakerFilterAppliesToSilenceToo) {
  // Sound, then silence: the filter lets the sound die away into the silence.
  Played p =
      Play(VocHead() + Sound(152, Bytes(200, 255)) + Silence(200, 152) + Terminator(), false, 7);
  ASSERT_EQ(p.status, PlayStatus::kOk);
  ASSERT_EQ(p.sink.samples.size(), 400u);
  // Sample 200 is the first one of the silence and is still near full scale; by the last one the
  // filter has settled at 128.
  EXPECT_GT(p.sink.samples[200], 200);
  EXPECT_EQ(p.sink.samples.back(), 128);
}

TEST(BlockText, SafeOnATerminal) {
  // Bytes above 127 are read as code page 437, and each becomes "?" when the terminal has no
  // UTF-8. Losing only the escape byte leaves "[2J" as harmless letters. CR, LF and the pair each
  // end one line, and a final newline is added unless nothing is left to show. The literals are
  // split after \xe1 because the following "e" would count as another hex digit.
  struct Case {
    std::string in;
    bool utf8;
    std::string out;
  } cases[] = {
      {"Hello", true, "Hello\n"},
      {"line\r\nnext\rthird\nend\n", true, "line\nnext\nthird\nend\n"},
      {"tab\there", true, "tab\there\n"},
      {"\x1b[2Jgone\x07\x7f", true, "[2Jgone\n"},
      {"Gr\x81\xe1"
       "e \xc9\xcd\xbb \xab",
       true, "Grüße ╔═╗ ½\n"},
      {"Gr\x81\xe1"
       "e",
       false, "Gr??e\n"},
      {"", true, ""},
      {"\x01\x02", true, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(BlockTextForTerminal(c.in, c.utf8), c.out) << c.in;
}

}  // namespace
