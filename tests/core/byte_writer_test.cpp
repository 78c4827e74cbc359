// The one buffered writer, written by itself and in the background: the
// same bytes in the same order, the first error kept, bytes put over earlier
// ones wherever those are.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/byte_io.h"
#include "test_support.h"

namespace varkel {
namespace {

namespace fs = std::filesystem;

class ByteWriterTest : public test::TempDir {
 protected:
  // A new empty file `name`, open for writing.
  File Empty(const std::string& name) {
    std::ofstream(Path(name)).close();
    std::error_code ec;
    File file = File::OpenReadWrite(Path(name), ec);
    EXPECT_FALSE(ec) << ec.message();
    return file;
  }
};

// Single bytes, runs, repeats and bytes written in place, across many
// buffers of either size.
test::Bytes WriteMixed(ByteWriter& out) {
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

TEST_F(ByteWriterTest, BothWaysWriteTheSameBytesInOrder) {
  for (Writes writes : {Writes::kInline, Writes::kBackground}) {
    SCOPED_TRACE(writes == Writes::kInline ? "inline" : "background");
    const std::string path = Path("out.bin");
    File file = Empty("out.bin");
    std::error_code ec;
    test::Bytes expected;
    {
      FileOutput sink(file);
      ByteWriter out(sink, writes);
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

TEST_F(ByteWriterTest, AWriteErrorIsKeptAndNothingMoreIsWritten) {
  for (Writes writes : {Writes::kInline, Writes::kBackground}) {
    SCOPED_TRACE(writes == Writes::kInline ? "inline" : "background");
    std::error_code ec;
    File full = File::OpenReadWrite("/dev/full", ec);
    if (ec) GTEST_SKIP() << "no /dev/full";
    FileOutput sink(full);
    ByteWriter out(sink, writes);
    WriteMixed(out);
    EXPECT_FALSE(out.Flush());
    EXPECT_TRUE(out.Failed());
    EXPECT_EQ(out.Error(), std::errc::no_space_on_device);
  }
}

TEST_F(ByteWriterTest, StopDropsWhatWasNotHandedOver) {
  const std::string path = Path("stopped.bin");
  File file = Empty("stopped.bin");
  std::error_code ec;
  {
    FileOutput sink(file);
    ByteWriter out(sink, Writes::kBackground);
    out.PutRepeated(1, ByteWriter::kBufferSize + 10);  // the first buffer goes, ten bytes wait
    out.Stop();
  }
  file.Close(ec);
  EXPECT_EQ(fs::file_size(path), ByteWriter::kBufferSize);
}

// A length patched in while its bytes wait in the buffer, and after they went
// to the file (also from the background), lands where it belongs; memory too.
TEST_F(ByteWriterTest, PatchReachesBytesWrittenOrStillBuffered) {
  const test::Bytes run = test::Random(200000, 9);
  auto fill = [&](ByteWriter& out) {
    out.Put(run);
    out.Patch(10, test::Bytes{1, 2, 3});  // long gone to the output
    out.Patch(run.size() - 2, test::Bytes{4, 5});  // still in the buffer
    out.Put(6);
    out.Patch(run.size() - 1, test::Bytes{7, 8});  // the last two bytes put
    ASSERT_TRUE(out.Flush());
  };
  test::Bytes expected = run;
  expected.push_back(6);
  std::copy_n(test::Bytes{1, 2, 3}.begin(), 3, expected.begin() + 10);
  expected[run.size() - 2] = 4;
  expected[run.size() - 1] = 7;
  expected[run.size()] = 8;
  for (Writes writes : {Writes::kInline, Writes::kBackground}) {
    SCOPED_TRACE(writes == Writes::kInline ? "inline" : "background");
    File file = Empty("patched.bin");
    std::error_code ec;
    {
      FileOutput sink(file);
      ByteWriter out(sink, writes);
      fill(out);
    }
    file.Close(ec);
    EXPECT_EQ(Read("patched.bin"), expected);
  }
  MemoryOutput memory;
  ByteWriter out(memory, Writes::kInline, 1000);
  fill(out);
  EXPECT_EQ(memory.Bytes(), expected);
}

TEST(ByteWriter, PastTheLimitFailsWithFileTooLarge) {
  MemoryOutput memory;
  ByteWriter out(memory, Writes::kInline, 100);
  out.SetLimit(250);
  out.PutRepeated(1, 250);
  EXPECT_TRUE(out.Flush());
  out.Put(2);
  EXPECT_FALSE(out.Flush());
  EXPECT_EQ(out.Error(), std::errc::file_too_large);
  EXPECT_EQ(out.Count(), 251u);
  EXPECT_EQ(memory.Bytes().size(), 250u);  // up to the limit, nothing past it
}

}  // namespace
}  // namespace varkel
