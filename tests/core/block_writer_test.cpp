// The converters' buffered writer, written by itself and in the background:
// the same bytes in the same order, and the first error kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/block_io.h"
#include "test_support.h"

namespace varkel::internal {
namespace {

namespace fs = std::filesystem;

using BlockWriterTest = test::TempDir;

// Single bytes, runs, repeats and bytes written in place, across many
// buffers of either size.
test::Bytes WriteMixed(BlockWriter& out) {
  test::Bytes expected;
  const test::Bytes run = test::Random(300000, 5);
  for (int round = 0; round < 12; ++round) {
    for (int i = 0; i < 1000; ++i) {
      out.Put(static_cast<std::uint8_t>(i * 7 + round));
      expected.push_back(static_cast<std::uint8_t>(i * 7 + round));
    }
    out.Put(run);
    expected.insert(expected.end(), run.begin(), run.end());
    out.PutRepeated(static_cast<std::uint8_t>(round), 70000);
    expected.insert(expected.end(), 70000, static_cast<std::uint8_t>(round));
    // Written in place: only what is committed counts.
    const std::span<std::uint8_t> room = out.Room(5000);
    EXPECT_EQ(room.size(), 5000u);
    for (std::size_t i = 0; i < room.size(); ++i) room[i] = static_cast<std::uint8_t>(i % 251);
    out.Commit(3000);
    for (std::size_t i = 0; i < 3000; ++i) expected.push_back(static_cast<std::uint8_t>(i % 251));
  }
  return expected;
}

TEST_F(BlockWriterTest, BothWaysWriteTheSameBytesInOrder) {
  for (Writes writes : {Writes::kInline, Writes::kBackground}) {
    SCOPED_TRACE(writes == Writes::kInline ? "inline" : "background");
    const std::string path = Path("out.bin");
    std::ofstream(path).close();
    std::error_code ec;
    File file = File::OpenReadWrite(path, ec);
    ASSERT_FALSE(ec) << ec.message();
    test::Bytes expected;
    {
      BlockWriter out(file, writes);
      expected = WriteMixed(out);
      ASSERT_TRUE(out.Flush());
      EXPECT_EQ(fs::file_size(path), expected.size()) << "all written when Flush returns";
      // After a flush the writer goes on, still in order.
      out.Put(0xAB);
      expected.push_back(0xAB);
      ASSERT_TRUE(out.Flush());
    }
    file.Close(ec);
    EXPECT_EQ(Read("out.bin"), expected);
  }
}

TEST_F(BlockWriterTest, AWriteErrorIsKeptAndNothingMoreIsWritten) {
  for (Writes writes : {Writes::kInline, Writes::kBackground}) {
    SCOPED_TRACE(writes == Writes::kInline ? "inline" : "background");
    std::error_code ec;
    File full = File::OpenReadWrite("/dev/full", ec);
    if (ec) GTEST_SKIP() << "no /dev/full";
    BlockWriter out(full, writes);
    WriteMixed(out);
    EXPECT_FALSE(out.Flush());
    EXPECT_TRUE(out.Failed());
    EXPECT_EQ(out.Error(), std::errc::no_space_on_device);
  }
}

TEST_F(BlockWriterTest, StopDropsWhatWasNotHandedOver) {
  const std::string path = Path("stopped.bin");
  std::ofstream(path).close();
  std::error_code ec;
  File file = File::OpenReadWrite(path, ec);
  ASSERT_FALSE(ec);
  {
    BlockWriter out(file, Writes::kBackground);
    out.PutRepeated(1, BlockWriter::kBufferSize + 10);  // the first buffer goes, ten bytes wait
    out.Stop();
  }
  file.Close(ec);
  EXPECT_EQ(fs::file_size(path), BlockWriter::kBufferSize);
}

}  // namespace
}  // namespace varkel::internal
