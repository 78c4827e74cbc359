// Buffered byte input and output for the converters: one byte at a time in
// the inner loops, the file touched once per buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <system_error>
#include <vector>

#include "core/byte_reader.h"
#include "platform/files.h"

namespace varkel::wave {

// Reads bytes from a position-addressed source through a buffer.
class ByteSource {
 public:
  static constexpr int kEnd = -1;

  virtual ~ByteSource() = default;

  // The next byte, or kEnd at the end of the data or after a read error.
  int Get() {
    if (cur_ == end_) return Refill();
    return *cur_++;
  }
  // Reads n bytes; returns how many there were.
  std::size_t Read(std::uint8_t* dst, std::size_t n);

  std::uint64_t Position() const { return base_ + static_cast<std::uint64_t>(cur_ - buf_.data()); }
  std::uint64_t Size() const { return size_; }
  std::uint64_t Remaining() const {
    std::uint64_t p = Position();
    return p < size_ ? size_ - p : 0;
  }
  // Moves to pos; a position past the end reads as the end.
  void SeekTo(std::uint64_t pos);

  bool Failed() const { return static_cast<bool>(error_); }
  const std::error_code& Error() const { return error_; }

 protected:
  ByteSource(std::uint64_t size, std::size_t buffer)
      : size_(size), buf_(buffer), cur_(buf_.data()), end_(buf_.data()) {}
  // Fills dst from offset pos; returns the bytes delivered.
  virtual std::size_t Fetch(std::uint64_t pos, std::uint8_t* dst, std::size_t n, std::error_code& ec) = 0;

 private:
  int Refill();

  std::uint64_t size_;
  std::vector<std::uint8_t> buf_;
  std::uint64_t base_ = 0;  // file offset of buf_[0]
  const std::uint8_t* cur_;
  const std::uint8_t* end_;
  std::error_code error_;
};

// A byte source as the input of the core's readers, which read the block or
// chunk heads while the converters take the samples from the source itself.
class SourceInput final : public ByteInput {
 public:
  explicit SourceInput(ByteSource& in) : in_(in) {}
  std::uint64_t Size() const override { return in_.Size(); }
  std::size_t ReadAt(std::uint64_t pos, std::uint8_t* dst, std::size_t n, std::error_code& ec) override {
    in_.SeekTo(pos);
    const std::size_t got = in_.Read(dst, n);
    if (in_.Failed()) ec = in_.Error();
    return got;
  }

 private:
  ByteSource& in_;
};

class FileSource final : public ByteSource {
 public:
  FileSource(File& file, std::uint64_t size, std::size_t buffer = 16384)
      : ByteSource(size, buffer), file_(file) {}

 private:
  std::size_t Fetch(std::uint64_t pos, std::uint8_t* dst, std::size_t n, std::error_code& ec) override;
  File& file_;
  std::uint64_t filePos_ = 0;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> data, std::size_t buffer = 16384)
      : ByteSource(data.size(), buffer), data_(data) {}

 private:
  std::size_t Fetch(std::uint64_t pos, std::uint8_t* dst, std::size_t n, std::error_code& ec) override;
  std::span<const std::uint8_t> data_;
};

// Writes bytes through a buffer; after the first failure it drops the rest
// and keeps the reason. Bytes beyond the limit fail with EFBIG.
class ByteSink {
 public:
  virtual ~ByteSink() = default;

  void Put(std::uint8_t b) {
    if (cur_ == end_) Drain();
    *cur_++ = b;
  }
  void Put(std::span<const std::uint8_t> bytes);
  // Bytes put so far (also those dropped after a failure).
  std::uint64_t Count() const { return flushed_ + static_cast<std::uint64_t>(cur_ - buf_.data()); }
  // Writes out what is buffered.
  bool Flush();

  void SetLimit(std::uint64_t limit) { limit_ = limit; }
  bool Failed() const { return static_cast<bool>(error_); }
  const std::error_code& Error() const { return error_; }

 protected:
  explicit ByteSink(std::size_t buffer) : buf_(buffer), cur_(buf_.data()), end_(buf_.data() + buf_.size()) {}
  virtual bool Store(const std::uint8_t* src, std::size_t n, std::error_code& ec) = 0;

 private:
  void Drain();

  std::vector<std::uint8_t> buf_;
  std::uint8_t* cur_;
  std::uint8_t* end_;
  std::uint64_t flushed_ = 0;
  std::uint64_t limit_ = UINT64_MAX;
  std::error_code error_;
};

class FileSink final : public ByteSink {
 public:
  explicit FileSink(File& file, std::size_t buffer = 16384) : ByteSink(buffer), file_(file) {}

 private:
  bool Store(const std::uint8_t* src, std::size_t n, std::error_code& ec) override {
    return file_.Write(src, n, ec);
  }
  File& file_;
};

class MemorySink final : public ByteSink {
 public:
  explicit MemorySink(std::size_t buffer = 16384) : ByteSink(buffer) {}
  std::vector<std::uint8_t>& Bytes() { return bytes_; }

 private:
  bool Store(const std::uint8_t* src, std::size_t n, std::error_code&) override {
    bytes_.insert(bytes_.end(), src, src + n);
    return true;
  }
  std::vector<std::uint8_t> bytes_;
};

}  // namespace varkel::wave
