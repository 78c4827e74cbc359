// The one byte input and output of every program: buffered reading over a
// file or memory, buffered writing to a file, memory or a stream.
//
//   FileInput input(file, size);        // or MemoryInput over bytes
//   ByteReader in(input, 4096, &bar);   // the bar hears of every block read
//   std::span<const std::uint8_t> bytes = in.Peek();
//
//   FileOutput sink(target.Handle());   // or MemoryOutput
//   ByteWriter out(sink, Writes::kBackground);
//   out.Put(bytes); out.Flush();
//
// Nothing is ever read past the size the input had when reading began, and
// a read that gets less than that size promised (the file shrank) ends the
// data there and is remembered: Shrank(). The writer stops writing after the
// first error, which it keeps.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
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

// The file `name` as the input of read(ByteInput&), whose result it gives;
// `none` when the file cannot be opened or its size found.
template <class Read, class Result = std::invoke_result_t<Read, ByteInput&>>
Result WithFileInput(std::string_view name, Read&& read, Result none = {});
// The same over a file open already, read from its start; `none` when it is
// not open.
template <class Read, class Result = std::invoke_result_t<Read, ByteInput&>>
Result WithFileInput(File& file, Read&& read, Result none = {});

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
  // The unread bytes of the buffer, without fetching.
  std::span<const std::uint8_t> Buffered() const { return {buffer_.data() + cur_, count_ - cur_}; }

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
  // The error, or SourceShrank() for an input that shrank: for a reader
  // that needed every byte the size promised.
  std::error_code Failure() const;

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

template <class Read, class Result>
Result WithFileInput(std::string_view name, Read&& read, Result none) {
  std::error_code ec;
  File file = File::OpenRead(name, ec);
  if (ec) return none;
  return WithFileInput(file, std::forward<Read>(read), std::move(none));
}

template <class Read, class Result>
Result WithFileInput(File& file, Read&& read, Result none) {
  if (!file.IsOpen()) return none;
  std::error_code ec;
  const std::uint64_t size = file.Size(ec);
  if (ec) return none;
  FileInput input(file, size);
  return read(static_cast<ByteInput&>(input));
}

// Where a writer's bytes go.
class ByteOutput {
 public:
  virtual ~ByteOutput() = default;
  // All n bytes, or false with ec set.
  virtual bool Write(const std::uint8_t* src, std::size_t n, std::error_code& ec) = 0;
  // Writes over bytes written before (a length known only at the end);
  // `end` is where the output stands. ESPIPE where that cannot be done.
  virtual bool WriteAt(std::uint64_t pos, std::uint64_t end, const std::uint8_t* src, std::size_t n,
                       std::error_code& ec);
};

// An open file: a target of the output policy, a device or standard output.
class FileOutput final : public ByteOutput {
 public:
  explicit FileOutput(File& file) : file_(file) {}
  bool Write(const std::uint8_t* src, std::size_t n, std::error_code& ec) override {
    return file_.Write(src, n, ec);
  }
  bool WriteAt(std::uint64_t pos, std::uint64_t end, const std::uint8_t* src, std::size_t n,
               std::error_code& ec) override;

 private:
  File& file_;
};

class MemoryOutput final : public ByteOutput {
 public:
  bool Write(const std::uint8_t* src, std::size_t n, std::error_code&) override {
    bytes_.insert(bytes_.end(), src, src + n);
    return true;
  }
  bool WriteAt(std::uint64_t pos, std::uint64_t end, const std::uint8_t* src, std::size_t n,
               std::error_code& ec) override;
  std::vector<std::uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

class BackgroundWrites;

// How the writer stores full buffers: itself, or by a thread of its own that
// writes while the conversion goes on (the kernel's copy of a decoded result
// would otherwise take a fifth of the time). The thread starts with the first
// full buffer, so that a short result never costs one.
enum class Writes { kInline, kBackground };

class ByteWriter {
 public:
  static constexpr std::size_t kBufferSize = 1 << 16;
  // In the background, fewer and larger hand-overs.
  static constexpr std::size_t kBackgroundBufferSize = 1 << 20;

  explicit ByteWriter(ByteOutput& out, Writes writes = Writes::kInline, std::size_t buffer = kBufferSize);
  ~ByteWriter();  // waits for the writes under way; writes nothing more
  ByteWriter(const ByteWriter&) = delete;
  ByteWriter& operator=(const ByteWriter&) = delete;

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
  void Put(const std::uint8_t* bytes, std::size_t n) { Put(std::span<const std::uint8_t>(bytes, n)); }
  void PutRepeated(std::uint8_t byte, std::uint64_t n) {
    while (n > 0) {
      if (count_ == buffer_.size()) Spill();
      const std::size_t room = std::min<std::uint64_t>(n, buffer_.size() - count_);
      std::fill_n(buffer_.data() + count_, room, byte);
      count_ += room;
      n -= room;
    }
  }

  // Room for up to n bytes (no more than the buffer holds) straight in the
  // buffer, which is handed on first when it has less; Commit(k) then takes
  // the first k of them: no copy for a producer that writes in place.
  std::span<std::uint8_t> Room(std::size_t n) {
    if (buffer_.size() - count_ < n) Spill();
    return {buffer_.data() + count_, std::min(n, buffer_.size() - count_)};
  }
  void Commit(std::size_t k) { count_ += k; }

  // Bytes put so far (also those dropped after a failure).
  std::uint64_t Count() const { return spilled_ + count_; }
  // Bytes beyond the limit are not written: the writer fails with EFBIG.
  void SetLimit(std::uint64_t limit) { limit_ = limit; }
  // Puts bytes over ones put before, at `pos` from the start.
  void Patch(std::uint64_t pos, std::span<const std::uint8_t> bytes);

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

  ByteOutput& out_;
  Writes writes_;
  std::vector<std::uint8_t> buffer_;
  std::size_t count_ = 0;
  std::uint64_t spilled_ = 0;
  std::uint64_t limit_ = UINT64_MAX;
  std::error_code ec_;
  std::unique_ptr<BackgroundWrites> background_;
};

}  // namespace varkel
