// The progress line: what it shows, and that it is drawn a few times a
// second however often the conversions report.
#include "tools/zvdconv/progress_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace varkel::zvdconv {
namespace {

class ProgressLineTest : public ::testing::Test {
 protected:
  // A memory stream brings buffer_ and size_ up to date when it is flushed or closed, so the flush
  // has to come first.
  std::string Shown() {
    std::fflush(out_);
    return std::string(buffer_, size_);
  }
  // The stream still uses the buffer until it is closed; afterwards the buffer belongs to the
  // caller and must be freed.
  void TearDown() override { std::fclose(out_); std::free(buffer_); }

  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  // Must stay below buffer_ and size_: members are initialised in this order, and their own
  // initialisers would otherwise overwrite what the stream stored.
  std::FILE* out_ = open_memstream(&buffer_, &size_);
  std::int64_t now_ = 0;
  // Time moves only when a test changes now_, so no test has to wait.
  ProgressLine::Clock clock_ = [this] { return now_; };
};

TEST_F(ProgressLineTest, OneFileShowsItsPercentageAtMostFourTimesASecond) {
  ProgressLine line(out_, "speech.flac", {1000}, clock_);
  line.Update(0, 100, 1000);
  for (int i = 1; i <= 100; ++i) line.Update(0, 100 + i, 1000);  // within the same moment
  now_ += ProgressLine::kIntervalMs;
  line.Update(0, 500, 1000);
  line.Update(0, 1000, 1000);  // too soon to draw, but Finish draws it
  line.Finish();
  EXPECT_EQ(Shown(),
            "\rzvdconv: speech.flac: 10 %\033[K"
            "\rzvdconv: speech.flac: 50 %\033[K"
            "\rzvdconv: speech.flac: 100 %\033[K\n");
}

// Bytes are added up over all files: 0.5 MB of the second file, then 2.0 for the finished first
// one, then the rest of the second makes 3.0.
TEST_F(ProgressLineTest, BatchShowsFilesAndBytesOfAll) {
  ProgressLine line(out_, "", {2'000'000, 1'000'000, 500'000}, clock_);
  line.Update(1, 500'000, 1'000'000);
  now_ += ProgressLine::kIntervalMs;
  line.FileDone(0);
  now_ += ProgressLine::kIntervalMs;
  line.FileDone(1);
  // The clock has not moved since the last drawing, so this state appears only through Finish.
  line.FileDone(2);
  line.Finish();
  EXPECT_EQ(Shown(),
            "\rzvdconv: 0 of 3 files, 0.5 of 3.5 MB\033[K"
            "\rzvdconv: 1 of 3 files, 2.5 of 3.5 MB\033[K"
            "\rzvdconv: 2 of 3 files, 3.0 of 3.5 MB\033[K"
            "\rzvdconv: 3 of 3 files, 3.5 of 3.5 MB\033[K\n");
}

// A size of 0 must show as complete without any update and without dividing by it.
TEST_F(ProgressLineTest, AnEmptySourceIsDoneAtOnce) {
  ProgressLine line(out_, "empty.zvd", {0}, clock_);
  line.Finish();
  EXPECT_EQ(Shown(), "\rzvdconv: empty.zvd: 100 %\033[K\n");
}

}  // namespace
}  // namespace varkel::zvdconv
