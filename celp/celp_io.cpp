/*
 * Buffers bytes between the coder and its sources and sinks, keeping failures as state. The reader
 * refills once its buffer is used up. The writer empties its buffer when it is full and on Flush,
 * so the caller must end with Flush or lose the last bytes.
 */
#include "celp/celp_io.h"

#include <algorithm>
#include <cstring>

namespace varkel::celp {

BufferedReader::BufferedReader(ByteSource& source, std::size_t capacity)
    : source_(source), buf_(capacity) {}

bool BufferedReader::Fill() {
  pos_ = 0;
  len_ = source_.Read(buf_.data(), buf_.size());
  return len_ > 0;
}

bool BufferedReader::Next(std::uint8_t& byte) {
  if (pos_ == len_ && !Fill()) return false;
  byte = buf_[pos_++];
  return true;
}

// Joins short reads from the source; only an empty Peek ends the loop early.
std::size_t BufferedReader::Take(std::uint8_t* out, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const std::uint8_t* data;
    const std::size_t avail = Peek(data);
    if (avail == 0) break;
    const std::size_t take = std::min(avail, n - got);
    std::memcpy(out + got, data, take);
    Consume(take);
    got += take;
  }
  return got;
}

std::size_t BufferedReader::Peek(const std::uint8_t*& data) {
  if (pos_ == len_ && !Fill()) return 0;
  data = buf_.data() + pos_;
  return len_ - pos_;
}

BufferedWriter::BufferedWriter(ByteSink& sink, std::size_t capacity) : sink_(sink), buf_(capacity) {}

void BufferedWriter::Put(const std::uint8_t* data, std::size_t n) {
  while (n > 0) {
    if (len_ == buf_.size()) Flush();
    const std::size_t take = std::min(n, buf_.size() - len_);
    std::memcpy(buf_.data() + len_, data, take);
    len_ += take;
    data += take;
    n -= take;
  }
}

bool BufferedWriter::Flush() {
  if (ok_ && len_ > 0) ok_ = sink_.Write(buf_.data(), len_);
  // Emptied even after a failure: otherwise Put would find the buffer still full, take 0 bytes and
  // loop forever.
  len_ = 0;
  return ok_;
}

std::size_t FileSource::Read(std::uint8_t* buf, std::size_t n) {
  // After an error the file is not touched again, so the first error stays for the caller to ask
  // for.
  if (ec_) return 0;
  return file_.Read(buf, n, ec_);
}

bool FileSink::Write(const std::uint8_t* buf, std::size_t n) {
  if (ec_) return false;
  return file_.Write(buf, n, ec_);
}

std::size_t MemorySource::Read(std::uint8_t* buf, std::size_t n) {
  const std::size_t take = std::min(n, data_.size() - pos_);
  // Also keeps memcpy from being handed the null pointer an empty vector may give.
  if (take == 0) return 0;
  std::memcpy(buf, data_.data() + pos_, take);
  pos_ += take;
  return take;
}

}  // namespace varkel::celp
