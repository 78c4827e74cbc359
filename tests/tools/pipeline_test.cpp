// Today's audio on three threads: the same bytes as one thread writes, in
// both directions, over several bundles of runs; and a target that fails
// ends the stages instead of leaving one waiting.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/adpcm.h"
#include "core/zvd.h"
#include "tools/zvdconv/convert.h"

namespace varkel::zvdconv {
namespace {

namespace fs = std::filesystem;

// Gives each test its own folder and makes the source files in it. The sounds are computed, not
// random, so each run converts the same input.
class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // files.
    dir_ = fs::temp_directory_path() / ("varkel-pipeline-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // A wandering tone with a little noise, the channels apart.
  std::string Sound(const std::string& name, int format, int rate, int channels, int seconds) const {
    // libsndfile takes the wanted format from this struct when writing, so it must be filled
    // before sf_open.
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* sf = sf_open(Path(name).c_str(), SFM_WRITE, &info);
    EXPECT_NE(sf, nullptr) << sf_strerror(nullptr);
    std::vector<float> frame(static_cast<std::size_t>(channels));
    unsigned noise = 1;
    for (long i = 0; i < long{rate} * seconds; ++i) {
      // A linear congruential step from a fixed seed; unsigned arithmetic wraps by definition. The
      // upper bits are used below, as the low ones of such a generator repeat quickly.
      noise = noise * 1103515245u + 12345u;
      for (int c = 0; c < channels; ++c)
        frame[c] = static_cast<float>(0.6 * std::sin(i * (0.01 + 0.002 * c) + std::sin(i * 1e-4)) +
                                      ((noise >> 16) % 100) * 1e-4);
      sf_writef_float(sf, frame.data(), 1);
    }
    // Closing completes the file, so this must come before the path is handed to a conversion.
    sf_close(sf);
    return Path(name);
  }

  // Builds a modem file by hand: the header, then 9600 samples for each second through the coder,
  // which hands over its bytes by callback. The samples stay within 128 +/- 90, that is 38 to 218,
  // so the cast to a byte never wraps.
  std::string Zvd(const std::string& name, int seconds) const {
    std::vector<std::uint8_t> bytes;
    const auto head = ZvdHeader::Make(1);
    bytes.assign(head.bytes.begin(), head.bytes.end());
    AdpcmCoder coder(1);
    for (long i = 0; i < 9600L * seconds; ++i)
      coder.EncodeSample(static_cast<std::uint8_t>(128 + 90 * std::sin(i * 0.03) * std::sin(i * 2e-4)),
                         [&](std::uint8_t b) { bytes.push_back(b); });
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // its path is returned.
    std::ofstream(Path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                      static_cast<std::streamsize>(bytes.size()));
    return Path(name);
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path dir_;
};

TEST_F(PipelineTest, ThreeThreadsWriteWhatOneWrites) {
  struct Case {
    std::string source;
    std::string target;
    Kind to;
    int bits, rate, volume;
  };
  // The last row only names speech.zvd; the row before it has already written that file by the
  // time the loop runs.
  const std::vector<Case> cases = {
      {Sound("stereo.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 12), "stereo.zvd", Kind::kZvd, 2, 0, 10},
      {Sound("low.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000, 1, 30), "low.zvd", Kind::kZvd, 3, 0, 13},
      {Sound("modem.au", SF_FORMAT_AU | SF_FORMAT_PCM_16, 9600, 1, 20), "modem.rmd", Kind::kRmd, 2, 0, 10},
      {Zvd("speech.zvd", 30), "speech.flac", Kind::kFlac, 2, 44100, 10},
      {Path("speech.zvd"), "speech.au", Kind::kAu, 2, 0, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    Options options;
    options.bits = static_cast<std::uint8_t>(c.bits);
    options.rate = c.rate;
    options.volume = static_cast<std::uint8_t>(c.volume);
    // The single-threaded result is the reference the pipelined one is measured against, so all
    // other options must stay the same between the two calls.
    options.pipelined = false;
    const Outcome one = ConvertFile(c.source, Path("one-" + c.target), c.to, options);
    options.pipelined = true;
    const Outcome three = ConvertFile(c.source, Path(c.target), c.to, options);
    EXPECT_EQ(one.exitCode, kExitOk) << one.message;
    EXPECT_EQ(three.exitCode, kExitOk) << three.message;
    const std::string bytes = Read(Path(c.target));
    // Keeps two empty or header-only files from passing as equal.
    EXPECT_GT(bytes.size(), 1000u);
    // Compared inside EXPECT_TRUE so that a difference does not print two whole binary files.
    EXPECT_TRUE(bytes == Read(Path("one-" + c.target)));
  }
}

TEST_F(PipelineTest, AFailingTargetEndsEveryStage) {
  const std::string flac = Sound("long.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 20);
  const std::string zvd = Zvd("long.zvd", 60);
  struct Case {
    std::string source;
    Kind to;
    int rate;
  };
  for (const Case& c : {Case{flac, Kind::kZvd, 0}, Case{zvd, Kind::kFlac, 44100}, Case{zvd, Kind::kAu, 0}}) {
    Options options;
    options.rate = c.rate;
    // On Linux each write to /dev/full fails with "no space left". A stage that kept waiting for
    // the failed one would show as a test that never returns, not as a wrong exit code.
    const Outcome o = ConvertFile(c.source, "/dev/full", c.to, options);
    EXPECT_EQ(o.exitCode, kExitWrite) << c.source << ": " << o.message;
  }
}

}  // namespace
}  // namespace varkel::zvdconv
