/*
 * Checks the change of a VOC file to the modem's rate at three levels: the step for a time
 * constant, one chunk of samples, and whole files. A positive step N inserts a mean before every
 * Nth sample of a slow source; a negative one merges every Nth sample of a fast source into its
 * neighbours. The file tests build sources block by block, run ResampleVoc in a directory of their
 * own and take the result NoName.Voc apart. They depend on the current directory, because the
 * result has no path.
 */
#include "app/jobs/resample.h"

#include "core/voc.h"
#include "core/voc_codec.h"
#include "tests/lib/voice_headers.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace varkel {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(RateStep, ExamplesAndFixedValues) {
  // For tc 151, 9600 * 105 = 1008000 lies 8000 above a million, and 126 is the first N with N *
  // 8000 over a million. For tc 152, 9600 * 104 = 998400 lies 1600 below, which gives -625.
  const std::pair<int, int> cases[] = {{152, -625}, {151, 126}, {165, -8}, {211, -2}, {100, 3},
                                       {0, 1},      {131, 5},   {156, -26}, {255, -2}};
  for (auto [tc, step] : cases) EXPECT_EQ(RateStep(static_cast<std::uint8_t>(tc)), step) << "tc " << tc;
}

// The smallest N by search, in exact integers, for every time constant but
// the two where the products meet exactly.
TEST(RateStep, SmallestStepByExactSearch) {
  for (int tc = 0; tc < 256; ++tc) {
    // Here N times the difference is exactly a million, 5 * 200000 and 25 * 40000. The search
    // would give 6 and -25, while the table above fixes 5 and -26.
    if (tc == 131 || tc == 156) continue;
    const std::int64_t p = 9600LL * (256 - tc);
    std::int64_t n = 1;
    if (p > 1000000) {
      while (!(n * (p - 1000000) > 1000000)) ++n;
      EXPECT_EQ(RateStep(static_cast<std::uint8_t>(tc)), n) << "tc " << tc;
    } else {
      while (!(n * (1000000 - p) >= 1000000)) ++n;
      EXPECT_EQ(RateStep(static_cast<std::uint8_t>(tc)), -n) << "tc " << tc;
    }
  }
}

Bytes Chunk(const Bytes& in, std::int16_t step, unsigned volume = 10, std::uint8_t previous = 0) {
  // Step 1 puts a mean before every sample and so doubles the input; the buffer holds that and two
  // bytes more. The 0xEE filling makes a counted but unwritten byte likely to show up in a
  // comparison.
  Bytes out(2 * in.size() + 2, 0xEE);
  out.resize(ResampleChunk(in, previous, step, volume, out.data()));
  return out;
}

Bytes Distinct(std::size_t n) {
  Bytes b(n);
  // Neighbours differ and no value returns within 251 samples, so a lost, doubled or shifted
  // sample changes the result.
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 7 + 3) % 251);
  return b;
}

TEST(ResampleChunk, SlowSourceInsertsAveragesBeforeEveryNthSample) {
  const Bytes in = Distinct(512);
  const Bytes out = Chunk(in, RateStep(131));
  // 512 samples and 512 / 5 = 102 means.
  ASSERT_EQ(out.size(), 614u);
  // Before source positions 5, 10, ... 510 (1-based) stands the mean of the
  // sample and its predecessor.
  std::size_t o = 0;
  for (std::size_t i = 1; i <= 512; ++i) {
    if (i % 5 == 0) {
      EXPECT_EQ(out[o++], (in[i - 2] + in[i - 1]) / 2) << i;
    }
    EXPECT_EQ(out[o++], in[i - 1]) << i;
  }
}

TEST(ResampleChunk, FastSourceMergesEverySecondSample) {
  const Bytes in = Distinct(512);
  const Bytes out = Chunk(in, RateStep(211));
  // The first sample, 255 merges at positions 3 to 511, and one for the last sample, which has no
  // successor.
  ASSERT_EQ(out.size(), 257u);
  EXPECT_EQ(out[0], in[0]);
  int before = in[0];
  for (std::size_t k = 1; k < 256; ++k) {  // odd positions 3, 5, ... 511
    // The value before is the previous merged output, not the source sample, so each merge carries
    // on into the next.
    const int merged = (before + in[2 * k - 1] + in[2 * k]) / 3;
    EXPECT_EQ(out[k], merged) << k;
    before = merged;
  }
  EXPECT_EQ(out[256], (before + in[511] + in[511]) / 3);  // the scratch copy
}

TEST(ResampleChunk, LargeStepOnlyScales) {
  const Bytes in = Distinct(512);
  // Step -625 is longer than the chunk of 512, so no merge position is reached.
  EXPECT_EQ(Chunk(in, RateStep(152)), in);
  // Volume 10 leaves a sample as it is. 5 halves it and rounds down, 255 to 127; 15 takes 200 to
  // 300, which is cut to 255.
  EXPECT_EQ(Chunk({128, 0, 255}, -625, 5), (Bytes{64, 0, 127}));
  EXPECT_EQ(Chunk({200, 100, 170}, -625, 15), (Bytes{255, 150, 255}));  // clipped, not wrapped
}

TEST(ResampleChunk, InsertedSamplesGetTheVolumeAndTheFirstUsesThePreviousChunk) {
  // The mean before the fifth sample is (200 + 100) / 2 = 150 and is then halved to 75 like its
  // neighbours.
  EXPECT_EQ(Chunk({100, 200, 100, 200, 100}, 5, 5), (Bytes{50, 100, 50, 100, 75, 50}));
  // Step 1 needs a mean before the very first sample, taken with the last argument: (30 + 10) / 2
  // = 20.
  EXPECT_EQ(Chunk({10, 20, 30}, 1, 10, 30), (Bytes{20, 10, 15, 20, 25, 30}));
  EXPECT_TRUE(Chunk({}, 1).empty());
}

TEST(ResampleChunk, PartialChunkMergesIntoACopyOfItsLastSample) {
  // Three samples, step -3: position 3 merges into the copy behind it.
  EXPECT_EQ(Chunk({30, 60, 90}, -3), (Bytes{30, 60, (60 + 90 + 90) / 3}));
}

// ---- whole files

using test::VocHead;

// A given `len` goes into the length field in place of the body's size, so a block can announce
// more than it holds.
void Block(Bytes& v, std::uint8_t type, const Bytes& body, std::int64_t len = -1) {
  const std::uint32_t l = static_cast<std::uint32_t>(len < 0 ? static_cast<std::int64_t>(body.size()) : len);
  v.insert(v.end(), {type, static_cast<std::uint8_t>(l), static_cast<std::uint8_t>(l >> 8),
                     static_cast<std::uint8_t>(l >> 16)});
  v.insert(v.end(), body.begin(), body.end());
}
// The body of a type 1 block. Its size, and so the block's length, counts tc and pack as well as
// the samples.
Bytes Sound(std::uint8_t tc, const Bytes& samples, std::uint8_t pack = 0) {
  Bytes b{tc, pack};
  b.insert(b.end(), samples.begin(), samples.end());
  return b;
}
std::uint32_t Le24(const Bytes& b, std::size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16; }

class CountingBar final : public Progress {
 public:
  void SetTotal(std::int64_t t) override { total = t; }
  void Update(std::int64_t c) override {
    // Progress may stand still but must not go back.
    EXPECT_GE(c, last);
    last = c;
    ++updates;
  }
  void HandleNextEvent() override { ADD_FAILURE() << "the resampler fetches no events"; }
  bool Aborted() const override { return false; }
  std::int64_t total = -1, last = 0, updates = 0;
};

class ResampleFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("rs-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    old_ = std::filesystem::current_path();
    // ResampleVoc writes NoName.Voc into the current directory, so each test moves into a fresh
    // one, named after the process and the test.
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // The old directory is restored first, so that the process does not stay in one that is being
    // removed.
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  static void Write(const std::string& name, const Bytes& b) {
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
  }
  static Bytes Read(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }
  // The samples of the one output block; checks its frame on the way.
  static Bytes Samples(const Bytes& out, std::uint8_t pack = 0) {
    EXPECT_GE(out.size(), 26u + 6 + 1);
    // EXPECT_GE does not stop the function, so a short file must leave here before its bytes are
    // indexed.
    if (out.size() < 33) return {};
    EXPECT_EQ(out[26], 1);
    EXPECT_EQ(out[30], kModemTimeConstant);
    EXPECT_EQ(out[31], pack);
    // The length includes the time constant and the pack byte.
    const std::uint32_t n = Le24(out, 27) - 2;
    EXPECT_EQ(out.size(), 26u + 6 + n + 1);
    EXPECT_EQ(out.back(), 0);
    return Bytes(out.begin() + 32, out.begin() + 32 + std::min<std::size_t>(n, out.size() - 33));
  }
  std::filesystem::path dir_, old_;
};

TEST_F(ResampleFile, ModemRateSourceKeepsItsSamplesAndHeader) {
  Bytes v = VocHead();
  v[24] = 0x55;  // the header is copied as it is, check word and all
  const Bytes samples = Distinct(1500);
  Block(v, 1, Sound(152, samples, 3));
  v.push_back(0);
  Write("in.voc", v);
  CountingBar bar;
  ResampleResult r = ResampleVoc("in.voc", 10, &bar);
  ASSERT_TRUE(r.Ok()) << r.Message();
  const Bytes out = Read("NoName.Voc");
  EXPECT_TRUE(std::equal(v.begin(), v.begin() + 26, out.begin()));
  EXPECT_EQ(Samples(out, 3), samples);
  EXPECT_EQ(bar.total, static_cast<std::int64_t>(v.size()));
  // 1500 samples make chunks of 512, 512 and 476, with one update for each.
  EXPECT_EQ(bar.updates, 3);
}

TEST_F(ResampleFile, BlocksStartAtTheHeadersOffset) {
  Bytes v = VocHead();
  // Byte 20 is the low byte of the offset to the first block, here 26 + 6.
  v[20] = 32;
  for (std::uint8_t x : {1, 2, 3, 4, 5, 6}) v.push_back(x);  // what lies between: copied too
  const Bytes samples = Distinct(300);
  Block(v, 1, Sound(152, samples));
  v.push_back(0);
  Write("in.voc", v);
  ASSERT_TRUE(ResampleVoc("in.voc", 10, nullptr).Ok());
  const Bytes out = Read("NoName.Voc");
  ASSERT_GE(out.size(), 32u);
  EXPECT_TRUE(std::equal(v.begin(), v.begin() + 32, out.begin()));
  EXPECT_EQ(Bytes(out.begin() + 38, out.end() - 1), samples);
}

TEST_F(ResampleFile, FinalPartialChunkTakesExactlyTheRemainingSamples) {
  Bytes v = VocHead();
  Block(v, 1, Sound(131, Distinct(700)));
  v.push_back(0x55);  // not a terminator: must not become a sample
  Write("in.voc", v);
  ASSERT_TRUE(ResampleVoc("in.voc", 10, nullptr).Ok());
  const Bytes s = Samples(Read("NoName.Voc"));
  // 700 samples are one full chunk, which gives 614, and 188 more with 188 / 5 = 37 means.
  // Counting for the N-th sample starts anew with the second chunk.
  EXPECT_EQ(s.size(), 614u + 188 + 188 / 5);
  EXPECT_EQ(s.back(), Distinct(700).back());
}

TEST_F(ResampleFile, SeveralBlocksSilenceAndLoopsBecomeOneBlock) {
  Bytes v = VocHead();
  Block(v, 5, {'h', 'i'});
  Block(v, 1, Sound(131, Bytes(10, 100)));  // 10 -> 12
  Block(v, 3, {104, 0, 131});               // 104 at 8000/s -> 125 at 9615/s
  Block(v, 6, {5, 0});                      // the body plays once
  Block(v, 2, Bytes(10, 50));               // still at 8000: 10 -> 12
  Block(v, 7, {});
  Block(v, 8, {0, 0, 0, 0});
  Block(v, 1, Sound(211, Bytes(8, 30)));    // 8 -> 5
  v.push_back(0);
  Write("in.voc", v);
  ASSERT_TRUE(ResampleVoc("in.voc", 5, nullptr).Ok());
  const Bytes s = Samples(Read("NoName.Voc"));
  // Volume 5 halves everything, the silence value 128 included. Each block holds one constant
  // value, so means and merges inside it do not change it and only the counts matter. The last 8
  // samples at step -2 give 1 + 3 merges + 1 = 5.
  Bytes want(12, 50);
  want.insert(want.end(), 125, 64);
  want.insert(want.end(), 12, 25);
  want.insert(want.end(), 5, 15);
  EXPECT_EQ(s, want);
}

// Below 4800/s the first sample of a chunk averages with the sample before
// it: silence, whether the silence opens the file or not.
TEST_F(ResampleFile, SlowestRatesAverageWithASilenceBefore) {
  for (bool leading : {true, false}) {
    Bytes v = VocHead();
    // A sound that opens the file has no sample before it, and the mean in front of its first
    // sample equals that sample.
    if (!leading) Block(v, 1, Sound(0, {10}));  // 10 -> 10, 10
    // One unit of silence at the modem's own rate is one sample of 128, which the next chunk then
    // averages with 200 to 164.
    Block(v, 3, {1, 0, 152});
    Block(v, 1, Sound(0, {200, 100}));
    v.push_back(0);
    Write("in.voc", v);
    ASSERT_TRUE(ResampleVoc("in.voc", 10, nullptr).Ok());
    Bytes want = leading ? Bytes{} : Bytes{10, 10};
    want.insert(want.end(), {128, (128 + 200) / 2, 200, 150, 100});
    EXPECT_EQ(Samples(Read("NoName.Voc")), want) << (leading ? "leading silence" : "silence between");
  }
}

TEST_F(ResampleFile, OutputPastTheBlockLengthContinuesInType2Blocks) {
  const std::size_t n = 14'000'000;  // at 8000/s: 614 for each 512
  Bytes v = VocHead();
  Block(v, 1, Sound(131, Bytes(n, 77)));
  Write("in.voc", v);
  ASSERT_TRUE(ResampleVoc("in.voc", 10, nullptr).Ok());
  const Bytes out = Read("NoName.Voc");
  // 27343 full chunks and a rest of 384 samples give 16789062 samples.
  const std::size_t want = n / 512 * 614 + 384 + 384 / 5;
  ASSERT_EQ(out.size(), 26u + 6 + want + 4 + 1);
  EXPECT_EQ(Le24(out, 27), 0xFFFFFFu);
  // The first block's 24-bit length also counts tc and pack, so it holds 0xFFFFFD samples; the
  // remaining 11849 go into the type 2 block behind its 4-byte head.
  const std::size_t second = 26 + 6 + 0xFFFFFD;
  EXPECT_EQ(out[second], 2);
  EXPECT_EQ(Le24(out, second + 1), want - 0xFFFFFD);
  EXPECT_EQ(out.back(), 0);
}

TEST_F(ResampleFile, ResultFileItselfAsSource) {
  Bytes v = VocHead();
  Block(v, 1, Sound(152, Bytes(100, 200)));
  Write("noname.voc", v);
  // Source and result are the same file under two spellings. The samples must come out complete
  // and halved, so the source may not be emptied before it has been read.
  ASSERT_TRUE(ResampleVoc("NONAME.VOC", 5, nullptr).Ok());
  EXPECT_EQ(Samples(Read("noname.voc")), Bytes(100, 100));
  EXPECT_FALSE(std::filesystem::exists("NoName.Voc"));  // one file, its own spelling
  // One entry also means that no temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1);
}

TEST_F(ResampleFile, FailuresLeaveNoResult) {
  ResampleResult r = ResampleVoc("missing.voc", 10, nullptr);
  EXPECT_EQ(r.status, ResampleStatus::SourceMissing);
  EXPECT_EQ(r.Message(), "Cannot open missing.voc: No such file or directory");
  // One byte less than the 26 of the header.
  Write("short.voc", Bytes(25, 1));
  EXPECT_EQ(ResampleVoc("short.voc", 10, nullptr).status, ResampleStatus::SourceTooShort);
  EXPECT_FALSE(std::filesystem::exists("NoName.Voc"));
  // A source without any sound keeps only the header.
  Bytes v = VocHead();
  Block(v, 5, {'x'});
  v.push_back(0);
  Write("text.voc", v);
  ASSERT_TRUE(ResampleVoc("text.voc", 10, nullptr).Ok());
  // Without sound there is no block and no terminator either, just the 26 bytes.
  EXPECT_EQ(Read("NoName.Voc"), VocHead());
}

TEST_F(ResampleFile, AFailedWriteKeepsTheEarlierResult) {
  Write("NoName.Voc", Bytes(10, 7));
  Bytes v = VocHead();
  Block(v, 1, Sound(152, Distinct(100000)));
  Write("long.voc", v);
  // A full disk: the file-size limit stands in.
  struct rlimit saved, small;
  getrlimit(RLIMIT_FSIZE, &saved);
  small = saved;
  // Only the soft limit is lowered, because an unprivileged process could not raise the hard one
  // again. Writing past it also raises SIGXFSZ, which ends a process by default, so the error code
  // is seen only where that signal is ignored or handled.
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  const ResampleResult r = ResampleVoc("long.voc", 10, nullptr);
  // The limit holds for the whole process, so it is restored before the checks may write any
  // output.
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(r.status, ResampleStatus::TargetFailed);
  EXPECT_EQ(r.ec, std::errc::file_too_large);
  EXPECT_EQ(Read("NoName.Voc"), Bytes(10, 7));
  // Just long.voc and the earlier result: the partial output is gone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 2);
}

// Output of cut and random sources is still a well-formed file: the header,
// sound blocks whose lengths fit, a terminator at the very end.
TEST_F(ResampleFile, TruncatedAndRandomSources) {
  Bytes v = VocHead();
  Block(v, 1, Sound(131, Distinct(600)));
  Block(v, 3, {10, 0, 100});
  // The block announces 0xFFFFFF bytes but holds 300, so even the uncut source ends early.
  Block(v, 2, Distinct(300), 0xFFFFFF);
  std::mt19937 rng(4);
  auto check = [&](const Bytes& src) {
    Write("in.voc", src);
    ResampleResult r = ResampleVoc("in.voc", 10, nullptr);
    if (src.size() < 26) {
      EXPECT_EQ(r.status, ResampleStatus::SourceTooShort);
      return;
    }
    ASSERT_TRUE(r.Ok());
    const Bytes out = Read("NoName.Voc");
    // A source may contain no usable sound; then only the header is written, as in
    // FailuresLeaveNoResult.
    if (out.size() == 26) return;
    std::size_t at = 26;
    while (at < out.size() - 1) {
      ASSERT_TRUE(out[at] == 1 || out[at] == 2) << at;
      // Each step skips the 4-byte block head and the announced length. A wrong length would land
      // on another type or miss the final byte checked below.
      at += 4 + Le24(out, at + 1);
    }
    EXPECT_EQ(at, out.size() - 1);
    EXPECT_EQ(out.back(), 0);
  };
  for (std::size_t n = 0; n <= v.size(); n += 7) check(Bytes(v.begin(), v.begin() + static_cast<long>(n)));
  for (int round = 0; round < 300; ++round) {
    Bytes r = VocHead();
    const int n = static_cast<int>(rng() % 300);
    for (int i = 0; i < n; ++i) {
      const unsigned x = rng();
      // Every fourth byte is a number below 10 and the one after it is below 64. Read as block
      // types and low length bytes, they lead further into the block handling than even noise
      // would. The fixed seed repeats the same sources in each run.
      r.push_back(static_cast<std::uint8_t>(i % 4 == 0 ? x % 10 : (i % 4 == 1 ? x % 64 : x)));
    }
    check(r);
  }
}

// What the resampling is for: the result is one block at 9600 that the
// VOC-to-ZVD conversion accepts.
TEST_F(ResampleFile, ResultIsAcceptedByTheZvdConversion) {
  Bytes v = VocHead();
  Block(v, 1, Sound(131, Distinct(3000)));
  Block(v, 3, {0x40, 0x1F, 131});
  Block(v, 1, Sound(100, Distinct(700)));
  v.push_back(0);
  Write("in.voc", v);
  const VocInfo before = ReadVocInfo("in.voc");
  // Makes sure the source really has several blocks; otherwise the check for a single block
  // afterwards would prove nothing.
  ASSERT_TRUE(before.MultiBlock);
  ASSERT_TRUE(ResampleVoc("in.voc", 10, nullptr).Ok());
  const VocInfo after = ReadVocInfo("NoName.Voc");
  EXPECT_FALSE(after.MultiBlock);
  // The time constant 152 stands for 1000000 / (256 - 152) = 9615.38 samples per second, the
  // nearest that a VOC byte can come to 9600.
  EXPECT_NEAR(after.SampleRate, 1000000.0 / 104, 1e-6);
  // The playing time stays within the coarse steps of the rate change.
  EXPECT_NEAR(after.Duration, before.Duration, before.Duration * 0.02);
  EXPECT_EQ(OpenVocCodec("NoName.Voc", "out.zvd", 1, 10).VocToZvd(), VocConvStatus::kOk);
}

TEST_F(ResampleFile, SoxReadsTheResult) {
  if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
  Bytes v = VocHead();
  Block(v, 1, Sound(131, Distinct(8000)));
  Block(v, 3, {0x40, 0x1F, 131});
  v.push_back(0);
  Write("in.voc", v);
  ASSERT_TRUE(ResampleVoc("in.voc", 10, nullptr).Ok());
  // The first command prints the rate. The second writes the bare samples, one byte each, so that
  // wc counts samples.
  std::FILE* p = ::popen("sox --i -r NoName.Voc && sox NoName.Voc -t raw - | wc -c", "r");
  ASSERT_NE(p, nullptr);
  char buf[256] = {};
  std::string text(buf, std::fread(buf, 1, sizeof buf - 1, p));
  EXPECT_EQ(::pclose(p), 0);
  // 15 full chunks give 9210 samples and the rest of 320 gives 384. The silence lasts 8000 units
  // of 125 microseconds and becomes 9615 samples of 104.
  const std::size_t samples = 8000 / 512 * 614 + 320 + 320 / 5 + 8000 * 125 / 104;
  EXPECT_EQ(text, "9615.38\n" + std::to_string(samples) + "\n");
}

}  // namespace
}  // namespace varkel
