/*
 * Turns positioned reads from a file or memory into a sequential byte stream through one block
 * buffer. The buffer mirrors the source from base_, with cur_ bytes used of count_ held. Fill
 * loads the next block, while Seek only moves these marks and leaves reading to a later Fill. An
 * error or an early end stops all further filling.
 */
#include "core/byte_reader.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace varkel {

std::size_t FileInput::ReadAt(std::uint64_t pos, std::uint8_t* dst, std::size_t n,
                              std::error_code& ec) {
  // Reads that follow on from the last one need no seek.
  if (!posKnown_ || pos != filePos_) {
    if (!file_.Seek(pos, ec)) return 0;
    filePos_ = pos;
    posKnown_ = true;
  }
  const std::size_t got = file_.Read(dst, n, ec);
  filePos_ += got;
  return got;
}

std::size_t MemoryInput::ReadAt(std::uint64_t pos, std::uint8_t* dst, std::size_t n,
                                std::error_code&) {
  if (pos >= data_.size()) return 0;
  const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, data_.size() - pos));
  std::memcpy(dst, data_.data() + pos, take);
  return take;
}

ByteReader::ByteReader(ByteInput& input, std::size_t block, Progress* bar)
    : input_(input), size_(input.Size()), buffer_(std::max<std::size_t>(block, 16)), bar_(bar) {}

std::size_t ByteReader::Fill() {
  // Only used bytes advance base_, so an unread rest is read again, not lost.
  base_ += cur_;
  cur_ = count_ = 0;
  if (ec_ || shrank_ || base_ >= size_) return 0;
  const std::size_t want =
      static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), size_ - base_));
  std::size_t got = input_.ReadAt(base_, buffer_.data(), want, ec_);
  if (ec_) got = 0;
  else if (got < want) shrank_ = true;
  count_ = got;
  if (bar_) {
    bar_->Update(static_cast<std::int64_t>(base_ + got));
    bar_->HandleNextEvent();
  }
  return got;
}

std::size_t ByteReader::Read(std::uint8_t* dst, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    auto avail = Peek();
    if (avail.empty()) break;
    const std::size_t take = std::min(avail.size(), n - done);
    std::memcpy(dst + done, avail.data(), take);
    Consume(take);
    done += take;
  }
  return done;
}

bool ByteReader::Skip(std::uint64_t n) {
  if (n <= count_ - cur_) {
    cur_ += static_cast<std::size_t>(n);
    return true;
  }
  // Kept before Seek limits it to size_, so that skipping past the end returns false.
  const std::uint64_t target = Position() + n;
  Seek(target);
  return target <= size_ && !shrank_;
}

void ByteReader::Seek(std::uint64_t pos) {
  pos = std::min(pos, size_);
  // With base_ 100 and count_ 16, positions 100 to 116 keep the block, backward moves included.
  if (pos >= base_ && pos <= base_ + count_) {
    cur_ = static_cast<std::size_t>(pos - base_);
    return;
  }
  base_ = pos;
  cur_ = count_ = 0;
}

namespace {

class ReadCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "varkel.read"; }
  std::string message(int) const override { return "the file ended before its expected length"; }
};

}  // namespace

std::error_code SourceShrank() {
  // Static, because error codes hold a pointer to their category and compare by its address.
  static const ReadCategory category;
  return {1, category};
}

}  // namespace varkel
