// Reading a voice file through a buffer: the one byte source under the VOC
// block reader and the RIFF chunk reader.
//
//   FileInput input(file, size);        // or MemoryInput over bytes
//   ByteReader in(input, 4096, &bar);   // the bar hears of every block read
//   std::span<const std::uint8_t> bytes = in.Peek();
//
// Nothing is ever read past the size the input had when reading began, and
// a read that gets less than that size promised (the file shrank) ends the
// data there and is remembered: Shrank().
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <system_error>
#include <vector>

#include "core/progress.h"
#include "platform/files.h"

namespace varkel {

class ByteInput {
 public:
  virtual ~ByteInput() = default;
  virtual std::uint64_t Size() const = 0;
  // Up to n bytes from pos; fewer only at the end; 0 with ec set on an error.
  virtual std::size_t ReadAt(std::uint64_t pos, std::uint8_t* dst, std::size_t n,
                             std::error_code& ec) = 0;
};

// An open file of a known size, read forwards with a seek only where the
// reader jumps.
class FileInput final : public ByteInput {
 public:
  FileInput(File& file, std::uint64_t size) : file_(file), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  std::size_t ReadAt(std::uint64_t pos, std::uint8_t* dst, std::size_t n,
                     std::error_code& ec) override;

 private:
  File& file_;
  std::uint64_t size_;
  std::uint64_t filePos_ = 0;
  bool posKnown_ = false;
};

class MemoryInput final : public ByteInput {
 public:
  explicit MemoryInput(std::span<const std::uint8_t> data) : data_(data) {}
  std::uint64_t Size() const override { return data_.size(); }
  std::size_t ReadAt(std::uint64_t pos, std::uint8_t* dst, std::size_t n,
                     std::error_code& ec) override;

 private:
  std::span<const std::uint8_t> data_;
};

class ByteReader {
 public:
  // block: bytes fetched at a time; the bar (may be null) gets Update with
  // the position after each fetch, then one event.
  ByteReader(ByteInput& input, std::size_t block, Progress* bar = nullptr);

  // The unread bytes of the buffer, fetching the next block when it is used
  // up; empty at the end of the data or after an error.
  std::span<const std::uint8_t> Peek() {
    if (cur_ == count_) Fill();
    return {buffer_.data() + cur_, count_ - cur_};
  }
  void Consume(std::size_t n) { cur_ += n; }

  bool Get(std::uint8_t& byte) {
    if (cur_ == count_ && Fill() == 0) return false;
    byte = buffer_[cur_++];
    return true;
  }
  // Up to n bytes; fewer only at the end.
  std::size_t Read(std::uint8_t* dst, std::size_t n);
  // Moves n bytes on; false when the data ends first (the reader then stands
  // at its end).
  bool Skip(std::uint64_t n);
  // Moves to pos (at most the end).
  void Seek(std::uint64_t pos);

  std::uint64_t Position() const { return base_ + cur_; }
  std::uint64_t Size() const { return size_; }
  bool AtEnd() const { return cur_ == count_ && (Position() >= size_ || ec_ || shrank_); }

  const std::error_code& Error() const { return ec_; }
  // The input ended before the size it had when reading began.
  bool Shrank() const { return shrank_; }

 private:
  std::size_t Fill();

  ByteInput& input_;
  std::uint64_t size_;
  std::vector<std::uint8_t> buffer_;
  Progress* bar_;
  std::uint64_t base_ = 0;  // position of buffer_[0]
  std::size_t cur_ = 0;
  std::size_t count_ = 0;
  std::error_code ec_;
  bool shrank_ = false;
};

// The reason to give for a source that shrank: "the file ended before its
// expected length".
std::error_code SourceShrank();

}  // namespace varkel
