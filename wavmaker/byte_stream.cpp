/*
 * Moves bytes between the converters and a file or memory block through a fixed buffer, so that
 * Fetch and Store run once per bufferful. On input, Get and Read empty the buffer and call Refill
 * when cur_ meets end_; on output, Put fills it and Drain passes it on. The first error sticks on
 * either side: a source then reads as ended once its buffer is used up, and a sink goes on
 * counting but stores nothing. A sink needs a final Flush, as its destructor writes nothing.
 */
#include "wavmaker/byte_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace varkel::wave {

int ByteSource::Refill() {
  // Position() depends on base_ and cur_, so it must be read before both are reset.
  std::uint64_t pos = Position();
  base_ = pos;
  cur_ = end_ = buf_.data();
  if (pos >= size_ || error_) return kEnd;
  std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buf_.size(), size_ - pos));
  std::size_t got = Fetch(pos, buf_.data(), want, error_);
  if (got < want && !error_) {
    // The file grew shorter under us: what it promised is not there.
    size_ = pos + got;
  }
  end_ = buf_.data() + got;
  if (got == 0) return kEnd;
  // The first new byte is handed out here already, which is why Read stores the result instead of
  // dropping it.
  return *cur_++;
}

std::size_t ByteSource::Read(std::uint8_t* dst, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    if (cur_ == end_) {
      int b = Refill();
      if (b == kEnd) break;
      dst[done++] = static_cast<std::uint8_t>(b);
      continue;
    }
    std::size_t take = std::min<std::size_t>(n - done, static_cast<std::size_t>(end_ - cur_));
    std::memcpy(dst + done, cur_, take);
    cur_ += take;
    done += take;
  }
  return done;
}

void ByteSource::SeekTo(std::uint64_t pos) {
  std::uint64_t filled = static_cast<std::uint64_t>(end_ - buf_.data());
  // The end of the buffered bytes counts as inside: cur_ then equals end_ and the next read
  // refills from there.
  if (pos >= base_ && pos <= base_ + filled) {
    cur_ = buf_.data() + (pos - base_);
    return;
  }
  base_ = pos;
  cur_ = end_ = buf_.data();
}

std::size_t FileSource::Fetch(std::uint64_t pos, std::uint8_t* dst, std::size_t n, std::error_code& ec) {
  // Sequential reads need no seek; this holds only while nothing else moves file_.
  if (pos != filePos_) {
    if (!file_.Seek(pos, ec)) return 0;
    filePos_ = pos;
  }
  std::size_t got = file_.Read(dst, n, ec);
  filePos_ += got;
  return got;
}

std::size_t MemorySource::Fetch(std::uint64_t pos, std::uint8_t* dst, std::size_t n, std::error_code&) {
  if (pos >= data_.size()) return 0;
  std::size_t take = std::min<std::size_t>(n, data_.size() - static_cast<std::size_t>(pos));
  std::memcpy(dst, data_.data() + pos, take);
  return take;
}

void ByteSink::Put(std::span<const std::uint8_t> bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    if (cur_ == end_) Drain();
    std::size_t take = std::min<std::size_t>(bytes.size() - done, static_cast<std::size_t>(end_ - cur_));
    std::memcpy(cur_, bytes.data() + done, take);
    cur_ += take;
    done += take;
  }
}

void ByteSink::Drain() {
  std::size_t n = static_cast<std::size_t>(cur_ - buf_.data());
  if (!error_) {
    // The limit is checked per buffer: with a limit of 20000, 16384 bytes flushed and 5000
    // waiting, none of the 5000 is stored.
    if (flushed_ + n > limit_) {
      error_ = std::make_error_code(std::errc::file_too_large);
    } else {
      Store(buf_.data(), n, error_);
    }
  }
  flushed_ += n;
  cur_ = buf_.data();
}

bool ByteSink::Flush() {
  Drain();
  return !error_;
}

}  // namespace varkel::wave
