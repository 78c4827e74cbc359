// Buffered byte input and output of the converter units (internal to core).
//
// The reader takes the source in blocks of the unit's size and reports each
// block to the bar; it never invents data past the end of the file. The
// writer collects output in a large buffer and stops writing after the first
// error, which the conversion then reports.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <system_error>
#include <vector>

#include "core/byte_reader.h"
#include "core/progress.h"
#include "platform/files.h"

namespace varkel::internal {

class BlockReader {
 public:
  BlockReader(File& file, std::size_t block_size, Progress* bar)
      : file_(file), buffer_(block_size), bar_(bar) {}

  // Reads the next block and reports it to the bar; the bytes still unused in
  // the buffer are dropped. Returns the bytes now available, 0 at the end of
  // the file or after an error.
  std::size_t Fill() {
    std::size_t n = 0;
    if (!ec_) n = file_.Read(buffer_.data(), buffer_.size(), ec_);
    if (ec_) n = 0;
    count_ = n;
    index_ = 0;
    position_ += n;
    if (bar_) {
      bar_->Update(static_cast<std::int64_t>(position_));
      bar_->HandleNextEvent();
    }
    return n;
  }

  bool Get(std::uint8_t& byte) {
    if (index_ == count_ && Fill() == 0) return false;
    byte = buffer_[index_++];
    return true;
  }

  // Reads up to out.size() bytes; returns how many it got.
  std::size_t GetSome(std::span<std::uint8_t> out) {
    std::size_t got = 0;
    while (got < out.size() && Get(out[got])) ++got;
    return got;
  }

  // The unused rest of the current block.
  std::span<const std::uint8_t> Available() const {
    return {buffer_.data() + index_, count_ - index_};
  }
  void Consume(std::size_t n) { index_ += n; }

  // True when the file is at its end (or failed) and the buffer is used up,
  // without reading further.
  bool Exhausted(std::uint64_t file_size) const {
    return index_ == count_ && (position_ >= file_size || ec_);
  }

  const std::error_code& Error() const { return ec_; }
  // The data ended before the length the file had when it was opened (cut
  // or shrinking while read): a read failure like any other.
  void NoteEndedEarly() {
    if (!ec_) ec_ = SourceShrank();
  }

 private:
  File& file_;
  std::vector<std::uint8_t> buffer_;
  Progress* bar_;
  std::size_t count_ = 0;
  std::size_t index_ = 0;
  std::uint64_t position_ = 0;
  std::error_code ec_;
};

class BackgroundWrites;

// How the writer stores full buffers: itself, or by a thread of its own that
// writes while the conversion goes on (the kernel's copy of a decoded result
// would otherwise take a fifth of the time). The thread starts with the first
// full buffer, so that a short result never costs one.
enum class Writes { kInline, kBackground };

class BlockWriter {
 public:
  static constexpr std::size_t kBufferSize = 1 << 16;
  // In the background, fewer and larger hand-overs.
  static constexpr std::size_t kBackgroundBufferSize = 1 << 20;

  explicit BlockWriter(File& file, Writes writes = Writes::kInline);
  ~BlockWriter();  // waits for the writes under way; writes nothing more
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  void Put(std::uint8_t byte) {
    if (count_ == buffer_.size()) Spill();
    buffer_[count_++] = byte;
  }
  void Put(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
      if (count_ == buffer_.size()) Spill();
      const std::size_t take = std::min(bytes.size(), buffer_.size() - count_);
      std::copy_n(bytes.data(), take, buffer_.data() + count_);
      count_ += take;
      bytes = bytes.subspan(take);
    }
  }
  void PutRepeated(std::uint8_t byte, std::uint64_t n) {
    while (n > 0) {
      if (count_ == buffer_.size()) Spill();
      const std::size_t room = std::min<std::uint64_t>(n, buffer_.size() - count_);
      std::fill_n(buffer_.data() + count_, room, byte);
      count_ += room;
      n -= room;
    }
  }

  // Room for up to n bytes (no more than kBufferSize) straight in the
  // buffer, which is handed on first when it has less; Commit(k) then takes
  // the first k of them: no copy for a producer that writes in place.
  std::span<std::uint8_t> Room(std::size_t n) {
    if (buffer_.size() - count_ < n) Spill();
    return {buffer_.data() + count_, std::min(n, buffer_.size() - count_)};
  }
  void Commit(std::size_t k) { count_ += k; }

  // Writes what the buffer holds and waits until everything is written.
  // After an error nothing more is written.
  bool Flush();
  // Waits for the writes under way and drops what the buffer holds: before
  // a file that is not finished is closed.
  void Stop();
  bool Failed() const;
  // The first error; complete once Flush() or Stop() has returned.
  const std::error_code& Error() const { return ec_; }

 private:
  void Spill();  // the buffer is full: written, or handed to the thread
  void Wait();

  File& file_;
  Writes writes_;
  std::vector<std::uint8_t> buffer_;
  std::size_t count_ = 0;
  std::error_code ec_;
  std::unique_ptr<BackgroundWrites> background_;
};

// Samples pass through the coder's array loops in runs of this many, in
// local arrays: the loops then store through no pointer that may alias the
// writer's own members.
inline constexpr std::size_t kBatchBytes = 16384;

// The unit's block size when a bar hears of every block; without one, large
// reads.
inline std::size_t ReadBlock(std::size_t unit_block, const Progress* bar) {
  return bar ? unit_block : std::size_t{1} << 16;
}

// Volume scaling: x * volume / 10, truncated. The decoding side writes one
// byte and clips at 255; the encoding side hands the full value to the coder.
struct VolumeTables {
  std::uint8_t decode[256];
  std::int16_t encode[256];

  bool identity = true;  // volume 10: every byte as it is

  explicit VolumeTables(unsigned volume) {
    for (unsigned x = 0; x < 256; ++x) {
      const unsigned v = x * volume * 10 / 100;
      decode[x] = static_cast<std::uint8_t>(v > 255 ? 255 : v);
      encode[x] = static_cast<std::int16_t>(v);
      if (v != x) identity = false;
    }
  }
};

}  // namespace varkel::internal
