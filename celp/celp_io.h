// Byte streams for the coder programs: buffered reading and writing over a
// source or sink that may be a file or, in tests, memory. Errors are kept,
// not thrown: a failed read looks like the end of the data, and the caller
// asks afterwards which it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "platform/files.h"

namespace varkel::celp {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to n bytes; 0 at the end of the data or on an error.
  virtual std::size_t Read(std::uint8_t* buf, std::size_t n) = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // All n bytes, or false.
  virtual bool Write(const std::uint8_t* buf, std::size_t n) = 0;
};

class BufferedReader {
 public:
  explicit BufferedReader(ByteSource& source, std::size_t capacity = 1 << 16);

  // The next byte, or false at the end.
  bool Next(std::uint8_t& byte);
  // Up to n bytes; fewer only at the end.
  std::size_t Take(std::uint8_t* out, std::size_t n);
  // Bytes available without a read, at least one unless at the end; the
  // view stays valid until the next call. Consume() what was used.
  std::size_t Peek(const std::uint8_t*& data);
  void Consume(std::size_t n) { pos_ += n; }

 private:
  bool Fill();
  ByteSource& source_;
  std::vector<std::uint8_t> buf_;
  std::size_t pos_ = 0, len_ = 0;
};

class BufferedWriter {
 public:
  explicit BufferedWriter(ByteSink& sink, std::size_t capacity = 1 << 16);
  void Put(std::uint8_t byte) {
    if (len_ == buf_.size()) Flush();
    buf_[len_++] = byte;
  }
  void Put(const std::uint8_t* data, std::size_t n);
  // False once any write has failed; later writes are dropped.
  bool Flush();
  bool Ok() const { return ok_; }

 private:
  ByteSink& sink_;
  std::vector<std::uint8_t> buf_;
  std::size_t len_ = 0;
  bool ok_ = true;
};

class FileSource : public ByteSource {
 public:
  explicit FileSource(File& file) : file_(file) {}
  std::size_t Read(std::uint8_t* buf, std::size_t n) override;
  const std::error_code& Error() const { return ec_; }

 private:
  File& file_;
  std::error_code ec_;
};

class FileSink : public ByteSink {
 public:
  explicit FileSink(File& file) : file_(file) {}
  bool Write(const std::uint8_t* buf, std::size_t n) override;
  const std::error_code& Error() const { return ec_; }

 private:
  File& file_;
  std::error_code ec_;
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::vector<std::uint8_t> data) : data_(std::move(data)) {}
  std::size_t Read(std::uint8_t* buf, std::size_t n) override;

 private:
  std::vector<std::uint8_t> data_;
  std::size_t pos_ = 0;
};

class MemorySink : public ByteSink {
 public:
  bool Write(const std::uint8_t* buf, std::size_t n) override {
    bytes.insert(bytes.end(), buf, buf + n);
    return true;
  }
  std::vector<std::uint8_t> bytes;
};

}  // namespace varkel::celp
