/*
 * Checks the command line, the sample conversion, the walk over VOC blocks and the conversion of
 * whole files, from the smallest piece up to real files. The middle tests build their input as
 * byte vectors, run it through in-memory readers and writers and compare the result byte by byte.
 * Convert calls the sample conversion directly, while RunWalk drives it through a block sequence
 * laid out with VocHead, Block and Sound. FileConversion goes through ConvertFile in a temporary
 * folder and also captures the messages.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/byte_io.h"
#include "tests/lib/voice_headers.h"
#include "wavmaker/command_line.h"
#include "wavmaker/convert_file.h"
#include "wavmaker/voc_to_wave.h"

namespace varkel::wave {
namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- command line

struct SwitchCase {
  const char* arg;
  // When false, the loop skips the remaining fields, so such rows just hold zeros.
  bool valid;
  std::uint16_t channels;
  std::uint32_t rate;
  bool silence, loops;
};

TEST(Switches, EachFormAndItsEffect) {
  // Text after a complete number or after ON is ignored ("/C02X", "/SONX"), but "/SOFFX" is
  // refused. A number too long for an integer must be refused as well, not wrapped into a valid
  // value.
  const SwitchCase cases[] = {
      {"/C1", true, 1, 11025, false, false},   {"/C2", true, 2, 11025, false, false},
      {"/C02X", true, 2, 11025, false, false}, {"/C3", false, 0, 0, false, false},
      {"/C", false, 0, 0, false, false},                           {"/CX", false, 0, 0, false, false},
      {"/C99999999999999999999", false, 0, 0, false, false},       {"/R11", true, 1, 11025, false, false},
      {"/R22", true, 1, 22050, false, false},  {"/R44K", true, 1, 44100, false, false},
      {"/R33", false, 0, 0, false, false},                         {"/R", false, 0, 0, false, false},
      {"/SON", true, 1, 11025, true, false},   {"/SONX", true, 1, 11025, true, false},
      {"/SOFF", true, 1, 11025, false, false}, {"/SOFFX", false, 0, 0, false, false},
      {"/SOF", false, 0, 0, false, false},                         {"/S", false, 0, 0, false, false},
      {"/LON", true, 1, 11025, false, true},   {"/LOFF", true, 1, 11025, false, false},
      {"/X", false, 0, 0, false, false},                           {"/", false, 0, 0, false, false},
      // Only the first switch of an argument counts.
      {"/SON/LON/R22/C2", true, 1, 11025, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    // Fresh options for each row, so that fields the switch does not touch show their defaults:
    // mono, 11025, nothing expanded.
    WaveOptions o;
    ASSERT_EQ(ApplySwitch(c.arg, o), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(o.channels, c.channels);
    EXPECT_EQ(o.rate, c.rate);
    EXPECT_EQ(o.expandSilence, c.silence);
    EXPECT_EQ(o.expandLoops, c.loops);
  }
}

TEST(CommandLineParse, UpperCasesNamesAndSwitchesAndKeepsOrder) {
  // Answers that no argument is a path, so the result does not depend on which files the machine
  // has.
  auto noPaths = [](std::string_view) { return false; };
  CommandLine cl = ParseCommandLine({"/r22", "speech", "/Son", "out.wav", "-r11", "more", "/c2"}, noPaths);
  EXPECT_FALSE(cl.invalidSwitch);
  EXPECT_EQ(cl.source, "SPEECH");
  EXPECT_EQ(cl.rawSource, "speech");
  EXPECT_EQ(cl.target, "OUT.WAV");
  // The first name is the source, the second the target, and further ones end up here, upper-cased
  // too.
  EXPECT_EQ(cl.extra, std::vector<std::string>{"MORE"});
  EXPECT_EQ(cl.options.rate, 11025u);  // the later /R wins
  EXPECT_EQ(cl.options.channels, 2);
  EXPECT_TRUE(cl.options.expandSilence);
}

TEST(CommandLineParse, InvalidSwitchStopsBeforeLaterArguments) {
  auto noPaths = [](std::string_view) { return false; };
  CommandLine cl = ParseCommandLine({"a", "b", "c", "/C3", "d"}, noPaths);
  EXPECT_TRUE(cl.invalidSwitch);
  // "C" was stored before the bad switch was met; "D" comes after it and must be absent.
  EXPECT_EQ(cl.extra, std::vector<std::string>{"C"});
}

// The path check looks at the real file system, so this test needs a real folder with mixed-case
// names. The process id in its name keeps parallel runs apart.
TEST(CommandLineParse, FullPathsAreNamesNotSwitches) {
  auto tmp = std::filesystem::temp_directory_path() / ("wm-path-" + std::to_string(::getpid()));
  std::filesystem::create_directories(tmp / "Voice");
  std::ofstream(tmp / "Voice" / "Mail.voc") << "x";
  const std::string dir = tmp.string();
  EXPECT_TRUE(LooksLikePath(dir + "/Voice/Mail.voc"));
  EXPECT_TRUE(LooksLikePath(dir + "/VOICE/MAIL.VOC"));  // case-insensitively
  EXPECT_TRUE(LooksLikePath(dir + "/voice"));
  EXPECT_TRUE(LooksLikePath(dir + "/voice/new.wav"));   // a target not yet written
  EXPECT_FALSE(LooksLikePath("/R11"));
  EXPECT_FALSE(LooksLikePath("/SON/LON/R11/C1"));
  EXPECT_TRUE(LooksLikePath(dir + "/nothere/x.voc"));  // fails later as a name
  EXPECT_FALSE(LooksLikePath("/no-such-root-folder/x.voc"));

  // No predicate is passed here, so the default check decides between path and switch. The last
  // argument holds several slashes and must still be read as a switch.
  CommandLine cl = ParseCommandLine({dir + "/Voice/Mail.voc", "NONAME.WAV", "/SON/LON/R11/C1"});
  EXPECT_FALSE(cl.invalidSwitch);
  EXPECT_EQ(cl.rawSource, dir + "/Voice/Mail.voc");
  EXPECT_EQ(cl.target, "NONAME.WAV");
  EXPECT_TRUE(cl.options.expandSilence);
  std::filesystem::remove_all(tmp);
}

TEST(Names, ExtensionReplacedOrAppendedInTheLastComponentOnly) {
  // Dots in folder names and in a leading "../" must not be taken for the start of an extension. A
  // lone final dot is replaced, while "A..B" keeps all its text and gets the extension appended.
  const std::pair<const char*, const char*> cases[] = {
      {"SPEECH.XYZ", "SPEECH.VOC"}, {"SPEECH", "SPEECH.VOC"},         {"SPEECH.", "SPEECH.VOC"},
      {"A.B.C", "A.B.VOC"},         {"../SPEECH", "../SPEECH.VOC"},   {"DIR.X/SPEECH", "DIR.X/SPEECH.VOC"},
      {"A..B", "A..B.VOC"},         {"/HOME/U/MY VOICE.VOC", "/HOME/U/MY VOICE.VOC"},
      {"*", "*.VOC"},               {"", ".VOC"},
  };
  for (auto [in, want] : cases) EXPECT_EQ(WithExtension(in, ".VOC"), want) << in;
}

// ---- data blocks

Bytes Convert(const Bytes& data, std::uint32_t S, int Cs, std::uint16_t Ct, std::uint32_t T = 11025) {
  MemoryInput input(data);
  ByteReader in(input, 16384);
  MemoryOutput sink;
  ByteWriter out(sink);
  WaveOptions o;
  o.channels = Ct;
  o.rate = T;
  ConvertDataBlock(in, out, data.size(), S, Cs, o);
  out.Flush();
  return sink.Bytes();
}

// Values wrap at 256, so long ramps repeat; with step 10, item 26 is 260 - 256 = 4.
Bytes Ramp(int n, int step = 10) {
  Bytes b;
  for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(i * step));
  return b;
}

TEST(DataBlock, NoRateChangeCopiesAndDropsAnOddMonoByte) {
  // Time constant 166 gives a rate close enough to 11025 to count as no change, so the samples are
  // copied.
  EXPECT_EQ(Convert({1, 2, 3, 4, 5}, SourceRateOf(166), 1, 1), (Bytes{1, 2, 3, 4}));
  // The odd byte stays here, because doubling to stereo makes the output even anyway.
  EXPECT_EQ(Convert({1, 2, 3}, 11025, 1, 2), (Bytes{1, 1, 2, 2, 3, 3}));
  // Each pair is averaged and truncated: (30 + 41) / 2 gives 35. The trailing 99 is half a frame
  // and is dropped.
  EXPECT_EQ(Convert({10, 20, 30, 41, 99}, 11025, 2, 1), (Bytes{15, 35}));
  EXPECT_EQ(Convert({10, 20, 30, 41, 99}, 11025, 2, 2), (Bytes{10, 20, 30, 41}));
  // D = 120 is still no change; 121 is one.
  EXPECT_EQ(Convert(Ramp(9), 11025 - 120, 1, 1).size(), 8u);
  // Adding 121 a frame passes 10904 at frames 91 and 181, so two frames join the 200.
  EXPECT_EQ(Convert(Ramp(200), 11025 - 121, 1, 1).size(), 202u);
}

TEST(DataBlock, SlowSourceGetsAnAveragedFrameNowAndThen) {
  // 9615 to 11025: A grows by 1410 a frame and passes 9615 on frames 7 and 14.
  Bytes want;
  for (int k = 0; k < 20; ++k) {
    // The extra frame is the mean of its neighbours k - 1 and k: for k = 7, (60 + 70) / 2 = 65.
    if (k == 7 || k == 14) want.push_back(static_cast<std::uint8_t>(10 * k - 5));
    want.push_back(static_cast<std::uint8_t>(10 * k));
  }
  EXPECT_EQ(Convert(Ramp(20), 9615, 1, 1), want);
  // Stereo to mono averages all four samples of the two frames.
  Bytes stereo;
  for (int k = 0; k < 8; ++k) stereo.push_back(static_cast<std::uint8_t>(20 * k)), stereo.push_back(100);
  Bytes got = Convert(stereo, 9615, 2, 1);
  ASSERT_EQ(got.size(), 9u);
  // Index 7 is the frame inserted between source frames 6 (120, 100) and 7 (140, 100), so the
  // value is 460 / 4 = 115.
  EXPECT_EQ(got[7], (120 + 100 + 140 + 100) / 4);
}

TEST(DataBlock, VerySlowSourceInsertsSeveralFramesTruncatingTowardsZero) {
  // S 10000, T 44100: D 34100, n = 3; three frames go in between.
  EXPECT_EQ(Convert({0, 90}, 10000, 1, 1, 44100), (Bytes{0, 30, 30, 30, 90}));
  // The step is (1 - 90) / 3 = -29 when truncated towards zero, hence 90 - 29 = 61; rounding down
  // would give 60. The inserted frames all have the same value and do not form a slope.
  EXPECT_EQ(Convert({90, 1}, 10000, 1, 1, 44100), (Bytes{90, 61, 61, 61, 1}));
  EXPECT_EQ(Convert({0, 90}, 10000, 1, 2, 44100), (Bytes{0, 0, 30, 30, 30, 30, 30, 30, 90, 90}));
  // Stereo to mono: each later frame takes the one before in place of the left sample.
  EXPECT_EQ(Convert({100, 50, 20, 60}, 10000, 2, 1, 44100), (Bytes{75, 57, 46, 44, 40}));
  // A single frame has no successor to interpolate towards, so nothing is inserted.
  EXPECT_EQ(Convert({7}, 10000, 1, 1, 44100), (Bytes{7}));
  EXPECT_EQ(Convert({}, 10000, 1, 1, 44100), (Bytes{}));
}

TEST(DataBlock, FastSourceDropsFramesMonoOnEqualityStereoOnlyAbove) {
  // tc 211 is taken as 22050: D = T, so A meets S exactly every second frame.
  EXPECT_EQ(Convert(Ramp(8), SourceRateOf(211), 1, 1), (Bytes{0, 10, 30, 50, 70}));
  Bytes stereo;
  for (int k = 0; k < 7; ++k) stereo.push_back(static_cast<std::uint8_t>(k)), stereo.push_back(static_cast<std::uint8_t>(k));
  // Both channels hold the frame number, so the output names the frames kept. At frame 2 the sum
  // only equals S and the frame stays; at frame 3 it exceeds S, and so frames 3 and 5 are the ones
  // dropped.
  EXPECT_EQ(Convert(stereo, 22050, 2, 1), (Bytes{0, 1, 2, 4, 6}));
}

TEST(DataBlock, MuchFasterSourceDropsSeveral) {
  // tc 233 = 43478 to 11025: D 32453; frames 0, 3, 7 and 11 stay.
  EXPECT_EQ(Convert(Ramp(12), SourceRateOf(233), 1, 1), (Bytes{0, 30, 70, 110}));
}

TEST(Silence, LengthAtTargetRateTruncated) {
  MemoryOutput sink;
  ByteWriter out(sink);
  WaveOptions o;
  WriteSilence(out, 1000, 156, o);
  o.channels = 2;
  WriteSilence(out, 1000, 156, o);
  out.Flush();
  // 1000 samples at 10000 a second last 0.1 s, which is 1102.5 frames at 11025, cut to 1102. One
  // mono and one stereo run make three times that many bytes, each 128, the midpoint of unsigned
  // 8-bit sound.
  EXPECT_EQ(sink.Bytes().size(), 1102u * 3);
  EXPECT_EQ(sink.Bytes(), Bytes(1102 * 3, 128));
}

// ---- the block walk

using test::VocHead;

// Appends a type byte, a 24-bit little-endian length and the body. The length is separate from the
// body so that a test can declare one that does not match.
void Block(Bytes& v, std::uint8_t type, const Bytes& body, std::uint32_t len) {
  v.push_back(type);
  v.push_back(static_cast<std::uint8_t>(len));
  v.push_back(static_cast<std::uint8_t>(len >> 8));
  v.push_back(static_cast<std::uint8_t>(len >> 16));
  v.insert(v.end(), body.begin(), body.end());
}
void Block(Bytes& v, std::uint8_t type, const Bytes& body) {
  Block(v, type, body, static_cast<std::uint32_t>(body.size()));
}
// The body of a type 1 block: time constant, packing byte, then the samples.
Bytes Sound(std::uint8_t tc, const Bytes& samples, std::uint8_t pack = 0) {
  Bytes b{tc, pack};
  b.insert(b.end(), samples.begin(), samples.end());
  return b;
}

struct Walk {
  Bytes wave;
  std::string console;
};

// Walks the blocks behind the file header and returns both the samples written and the console
// text. The header itself is skipped without a check, so the input must hold at least
// kVocFileHeaderSize bytes.
Walk RunWalk(const Bytes& voc, WaveOptions o = {}) {
  MemoryInput input(voc);
  ByteReader in(input, 16384);
  in.Seek(kVocFileHeaderSize);
  MemoryOutput sink;
  ByteWriter out(sink);
  // Caps the output, as nested lengths and repeat counts in random input could otherwise expand
  // enormously.
  out.SetLimit(64 << 20);
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* console = open_memstream(&text, &size);
  BlockWalker(in, out, o, console).Run();
  // The stream must be closed before text and size are read, since open_memstream sets them only
  // on a flush or close. The buffer then belongs to the caller, hence the free below.
  std::fclose(console);
  out.Flush();
  Walk w{sink.Bytes(), std::string(text, size)};
  std::free(text);
  return w;
}

TEST(BlockWalk, RepeatLoopsPlayOutOnlyWhenAsked) {
  Bytes v = VocHead();
  Block(v, 1, Sound(166, {1, 2}));
  Block(v, 6, {2, 0});          // count 2: three passes
  Block(v, 2, {3, 4});
  Block(v, 6, {9, 0});          // nested: skipped
  Block(v, 4, {7, 0, 0xEE}, 3); // a marker longer than its field
  Block(v, 7, {});
  Block(v, 2, {5, 6});
  v.push_back(0);
  Block(v, 2, {9, 9});          // after the terminator

  WaveOptions o;
  EXPECT_EQ(RunWalk(v, o).wave, (Bytes{1, 2, 3, 4, 5, 6}));
  o.expandLoops = true;
  EXPECT_EQ(RunWalk(v, o).wave, (Bytes{1, 2, 3, 4, 3, 4, 3, 4, 5, 6}));
  // The offset is 26 for the file header, 8 for the first sound block (4 + 2 fields + 2 samples)
  // and 4 for the repeat block's type and length.
  v[26 + 8 + 4] = 0xFF;  // count 65535: endless means once
  v[26 + 8 + 5] = 0xFF;
  EXPECT_EQ(RunWalk(v, o).wave, (Bytes{1, 2, 3, 4, 5, 6}));
}

TEST(BlockWalk, LoopWithoutEndRepeatsToTheEndOfTheFile) {
  Bytes v = VocHead();
  Block(v, 1, Sound(166, {1, 2}));
  Block(v, 6, {1, 0});
  Block(v, 2, {3, 4});
  WaveOptions o;
  o.expandLoops = true;
  // Count 1 means two passes, and the end of the file serves as the missing loop end.
  EXPECT_EQ(RunWalk(v, o).wave, (Bytes{1, 2, 3, 4, 3, 4}));
}

TEST(BlockWalk, RateComesFromTheFirstSoundBlockOrAnExtendedBlock) {
  Bytes v = VocHead();
  Block(v, 1, Sound(166, {1, 2}));
  Block(v, 1, Sound(211, Ramp(8)));  // still read at 11025: copied
  // 2 + 8 bytes. Had the second block's own rate been used, its 8 samples would shrink to 5.
  EXPECT_EQ(RunWalk(v).wave.size(), 10u);

  // Extended: t = 65536 - 256000000 / 22050 (stereo 11025 each), then mono again.
  Bytes e = VocHead();
  const std::uint32_t t = 65536 - 256000000 / 22050;
  Block(e, 8, {static_cast<std::uint8_t>(t), static_cast<std::uint8_t>(t >> 8), 0, 1});
  Block(e, 1, Sound(0, {10, 20, 30, 40, 50}));
  Block(e, 2, {7, 9});
  // The extended block overrides the sound block's time constant 0 and makes it stereo: (10 + 20)
  // / 2 = 15, (30 + 40) / 2 = 35, and the lone 50 is dropped. The continuation is mono, or 7 and 9
  // would merge into 8.
  EXPECT_EQ(RunWalk(e).wave, (Bytes{15, 35, 7, 9}));
}

TEST(BlockWalk, ContinuationBeforeAnyRatePlaysAt9600) {
  Bytes v = VocHead();
  Block(v, 2, Ramp(20));
  EXPECT_EQ(RunWalk(v).wave, Convert(Ramp(20), 9615, 1, 1));
}

TEST(BlockWalk, PackedDataAndTextAndSilence) {
  Bytes v = VocHead();
  Block(v, 1, Sound(156, {1, 2, 3}, 1));
  Block(v, 5, {'h', 'i', 0});
  Block(v, 3, {0xE8, 0x03, 156});  // 1000 at 10000/s
  Block(v, 1, Sound(156, {}));
  Walk w = RunWalk(v);
  // The exact match also shows that the text block prints nothing.
  EXPECT_EQ(w.console, "Pack data, skip \n");
  EXPECT_TRUE(w.wave.empty());
  WaveOptions o;
  o.expandSilence = true;
  EXPECT_EQ(RunWalk(v, o).wave.size(), 1102u);
}

TEST(BlockWalk, LengthsBeyondTheFileEndAtTheRealEnd) {
  Bytes v = VocHead();
  Block(v, 1, Sound(166, {1, 2, 3, 4}), 0xFFFFFF);
  EXPECT_EQ(RunWalk(v).wave, (Bytes{1, 2, 3, 4}));
  Bytes s = VocHead();
  Block(s, 1, {}, 1);  // shorter than its own fields
  Block(s, 2, {5, 6});
  // Only an upper bound is set, because the short block leaves open how the bytes after it are
  // read.
  EXPECT_LE(RunWalk(s).wave.size(), 2u);
}

// Every prefix of a valid file, and random blocks after a valid header,
// walk to an end without faults and within bounds.
TEST(BlockWalk, TruncatedAndRandomFiles) {
  Bytes v = VocHead();
  Block(v, 8, {0x00, 0xA6, 0, 1});
  Block(v, 1, Sound(152, Ramp(101, 3)));
  Block(v, 6, {3, 0});
  Block(v, 3, {0x40, 0x00, 100});
  Block(v, 2, Ramp(33, 7));
  Block(v, 7, {});
  v.push_back(0);
  WaveOptions all{2, 44100, true, true};
  for (std::size_t n = 0; n <= v.size(); ++n) {
    Bytes cut(v.begin(), v.begin() + static_cast<long>(n));
    // RunWalk seeks past the header, so shorter cuts are filled with zeros up to its size. No
    // result is compared in this loop; reaching the end is the test.
    if (cut.size() < kVocFileHeaderSize) cut.resize(kVocFileHeaderSize);
    RunWalk(cut, all);
  }
  // The fixed seed gives the same files on every run, so a failure can be repeated.
  std::mt19937 rng(9);
  for (int round = 0; round < 3000; ++round) {
    Bytes r = VocHead();
    const int n = static_cast<int>(rng() % 200);
    for (int i = 0; i < n; ++i) {
      // Small types and short lengths make the walk meet every block kind.
      const unsigned x = rng();
      r.push_back(static_cast<std::uint8_t>(i % 4 == 0 ? x % 10 : (i % 4 == 1 ? x % 24 : x)));
    }
    Walk w = RunWalk(r, round % 2 ? all : WaveOptions{});
    EXPECT_LE(w.wave.size(), std::size_t{64} << 20);
  }
}

// ---- whole files

class FileConversion : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("wm-file-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string P(const char* n) { return (dir_ / n).string(); }
  void Write(const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
  }
  Bytes Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }
  // Messages, errors and the overwrite question all go to one temporary file, so text_ keeps them
  // in the order they were issued. At most 4096 bytes are read back.
  FileResult Run(const WaveOptions& o, bool answer = true) {
    Console c;
    std::FILE* messages = std::tmpfile();
    c.out = c.err = messages;
    c.confirmOverwrite = [answer, messages](const std::string& question) {
      std::fputs(question.c_str(), messages);
      return answer;
    };
    FileResult r = ConvertFile({"IN.VOC", P("in.voc"), P("OUT.WAV")}, o, c);
    std::rewind(messages);
    char buf[4096];
    text_.assign(buf, std::fread(buf, 1, sizeof buf, messages));
    std::fclose(messages);
    return r;
  }
  std::filesystem::path dir_;
  std::string text_;
};

std::uint32_t Le32(const Bytes& b, std::size_t at) {
  // The top byte is cast before the shift, as shifting a promoted int by 24 would reach the sign
  // bit for values from 128 up.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

TEST_F(FileConversion, HeaderRewrittenWithFinalSizesAndPadByte) {
  struct Case {
    std::uint16_t channels;
    std::uint32_t rate;
    Bytes samples;
    std::uint32_t outBytes;
  };
  // Time constant 152 is 9615 a second, so 7 is resampled, not copied, and the odd byte survives.
  // At 22050 one frame goes between the two, giving 3 stereo frames.
  const Case cases[] = {{1, 11025, {7}, 1}, {2, 22050, {7, 8}, 3 * 2}, {1, 44100, {}, 0}};
  for (const Case& c : cases) {
    Bytes v = VocHead();
    Block(v, 1, Sound(152, c.samples));
    v.push_back(0);
    Write(P("in.voc"), v);
    WaveOptions o;
    o.channels = c.channels;
    o.rate = c.rate;
    ASSERT_EQ(Run(o), FileResult::Converted);
    // Only the end is compared: from the second case on, OUT.WAV exists and the overwrite question
    // comes first.
    EXPECT_TRUE(text_.ends_with("Converting  IN.VOC\n")) << text_;
    Bytes w = Read(P("OUT.WAV"));
    ASSERT_EQ(w.size(), 44u + c.outBytes + (c.outBytes & 1));
    auto h = WaveHeader(o, c.outBytes);
    EXPECT_TRUE(std::equal(h.begin(), h.end(), w.begin()));
    // The RIFF size counts the pad byte and 36 header bytes: for one sample, 2 + 36 = 38. The data
    // size checked below leaves the pad out.
    EXPECT_EQ(Le32(w, 4), ((c.outBytes + 1) & ~1u) + 36);
    EXPECT_EQ(Le32(w, 24), c.rate);
    EXPECT_EQ(Le32(w, 28), c.rate * c.channels);
    EXPECT_EQ(Le32(w, 40), c.outBytes);
    if (c.outBytes & 1) {
      EXPECT_EQ(w.back(), 0);
    }
  }
}

TEST_F(FileConversion, RefusalsLeaveTheTargetAsItWas) {
  Write(P("OUT.WAV"), {1, 2, 3});
  Bytes bad = VocHead();
  bad[24] ^= 1;  // check word
  Write(P("in.voc"), bad);
  EXPECT_EQ(Run({}), FileResult::Refused);
  // OUT.WAV exists, yet no question appears: the source is checked before the user is asked.
  EXPECT_EQ(text_, "IN.VOC : Not a VOC file\nwavmaker: IN.VOC: no Creative Voice File header\n");
  Write(P("in.voc"), Bytes(10, 0));
  EXPECT_EQ(Run({}), FileResult::Refused);
  EXPECT_EQ(text_, "IN.VOC : Not a VOC file\nwavmaker: IN.VOC: no Creative Voice File header\n");

  Bytes v = VocHead();
  Block(v, 2, {1, 2});
  Write(P("in.voc"), v);
  EXPECT_EQ(Run({}, false), FileResult::Declined);
  EXPECT_EQ(text_, P("OUT.WAV") + " exists, do you want to overwrite it ? (Y/N)\n");
  // This read also covers the two refused runs above, as nothing has rewritten the file since.
  EXPECT_EQ(Read(P("OUT.WAV")), (Bytes{1, 2, 3}));

  std::filesystem::remove(P("in.voc"));
  EXPECT_EQ(Run({}), FileResult::SourceFailed);
  EXPECT_EQ(text_.substr(0, 19), "Fail to open IN.VOC");
}

TEST_F(FileConversion, TargetThatIsTheSourceIsNotTouched) {
  Bytes v = VocHead();
  Block(v, 2, {1, 2});
  Write(P("in.voc"), v);
  // A hard link gives one file two different paths, so comparing names cannot reveal it. Opening
  // the target for writing would empty the source.
  std::filesystem::create_hard_link(P("in.voc"), P("OUT.WAV"));
  EXPECT_EQ(Run({}), FileResult::SameFile);
  EXPECT_EQ(Read(P("in.voc")), v);
}

}  // namespace
}  // namespace varkel::wave
