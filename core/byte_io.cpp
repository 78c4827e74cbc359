#include "core/byte_io.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace varkel {

std::size_t FileInput::ReadAt(std::uint64_t pos, std::uint8_t* dst, std::size_t n,
                              std::error_code& ec) {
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
  const std::uint64_t target = Position() + n;
  Seek(target);
  return target <= size_ && !shrank_;
}

void ByteReader::Seek(std::uint64_t pos) {
  pos = std::min(pos, size_);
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
  static const ReadCategory category;
  return {1, category};
}

std::error_code ByteReader::Failure() const {
  if (ec_) return ec_;
  return shrank_ ? SourceShrank() : std::error_code();
}

bool ByteOutput::WriteAt(std::uint64_t, std::uint64_t, const std::uint8_t*, std::size_t, std::error_code& ec) {
  ec = std::make_error_code(std::errc::invalid_seek);
  return false;
}

bool FileOutput::WriteAt(std::uint64_t pos, std::uint64_t end, const std::uint8_t* src, std::size_t n,
                         std::error_code& ec) {
  return file_.Seek(pos, ec) && file_.Write(src, n, ec) && file_.Seek(end, ec);
}

bool MemoryOutput::WriteAt(std::uint64_t pos, std::uint64_t, const std::uint8_t* src, std::size_t n,
                           std::error_code& ec) {
  if (pos + n > bytes_.size()) {
    ec = std::make_error_code(std::errc::invalid_seek);
    return false;
  }
  std::memcpy(bytes_.data() + pos, src, n);
  return true;
}

// Full buffers in the order written, taken by one thread; at most kQueued wait
// at a time, so that a fast producer waits for the output instead of filling
// memory.
class BackgroundWrites {
 public:
  explicit BackgroundWrites(ByteOutput& out) : out_(out) {
    // The thread takes no signal: they stay with the program's own threads
    // and handlers.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    thread_ = std::thread([this] { Run(); });
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  ~BackgroundWrites() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  // Takes the bytes of `full` (count of them) and gives back an empty buffer.
  void Hand(std::vector<std::uint8_t>& full, std::size_t count) {
    std::unique_lock lock(mu_);
    changed_.wait(lock, [&] { return queue_.size() < kQueued; });
    full.resize(count);
    queue_.push_back(std::move(full));
    if (spare_.empty()) {
      full.assign(ByteWriter::kBackgroundBufferSize, 0);
    } else {
      full = std::move(spare_.back());
      spare_.pop_back();
      full.resize(ByteWriter::kBackgroundBufferSize);
    }
    lock.unlock();
    changed_.notify_all();
  }

  // Waits until everything handed over is written; returns the first error.
  std::error_code Drain() {
    std::unique_lock lock(mu_);
    changed_.wait(lock, [&] { return queue_.empty() && !writing_; });
    return ec_;
  }

  bool Failed() const { return failed_.load(std::memory_order_relaxed); }

 private:
  static constexpr std::size_t kQueued = 2;

  void Run() {
    std::unique_lock lock(mu_);
    for (;;) {
      changed_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;
      std::vector<std::uint8_t> block = std::move(queue_.front());
      queue_.pop_front();
      writing_ = true;
      const bool write = !ec_;
      lock.unlock();
      std::error_code ec;
      if (write) out_.Write(block.data(), block.size(), ec);
      lock.lock();
      writing_ = false;
      if (ec && !ec_) {
        ec_ = ec;
        failed_ = true;
      }
      spare_.push_back(std::move(block));
      changed_.notify_all();
    }
  }

  ByteOutput& out_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<std::vector<std::uint8_t>> queue_;
  std::vector<std::vector<std::uint8_t>> spare_;
  bool writing_ = false;
  bool stop_ = false;
  std::error_code ec_;
  std::atomic<bool> failed_{false};
  std::thread thread_;
};

ByteWriter::ByteWriter(ByteOutput& out, Writes writes, std::size_t buffer)
    : out_(out), writes_(writes), buffer_(std::max<std::size_t>(buffer, 16)) {}

ByteWriter::~ByteWriter() { Stop(); }

void ByteWriter::Spill() {
  const std::size_t n = count_;
  spilled_ += n;
  count_ = 0;
  if (Failed() || n == 0) return;
  if (spilled_ > limit_) {
    ec_ = std::make_error_code(std::errc::file_too_large);
    return;
  }
  if (writes_ == Writes::kInline) {
    out_.Write(buffer_.data(), n, ec_);
    return;
  }
  if (!background_) background_ = std::make_unique<BackgroundWrites>(out_);
  background_->Hand(buffer_, n);
}

void ByteWriter::Patch(std::uint64_t pos, std::span<const std::uint8_t> bytes) {
  if (pos >= spilled_ && pos + bytes.size() <= Count()) {
    std::copy(bytes.begin(), bytes.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(pos - spilled_));
    return;
  }
  // Handed on already: written over in place once everything before is out.
  Wait();
  const Writes writes = writes_;
  writes_ = Writes::kInline;
  Spill();
  writes_ = writes;
  if (!Failed()) out_.WriteAt(pos, spilled_, bytes.data(), bytes.size(), ec_);
}

void ByteWriter::Wait() {
  if (!background_) return;
  const std::error_code ec = background_->Drain();
  if (ec && !ec_) ec_ = ec;
  background_.reset();
}

bool ByteWriter::Flush() {
  Wait();
  // The rest, and whatever comes after, is written here, in order.
  writes_ = Writes::kInline;
  Spill();
  return !ec_;
}

void ByteWriter::Stop() {
  spilled_ += count_;
  count_ = 0;
  Wait();
}

bool ByteWriter::Failed() const { return ec_ || (background_ && background_->Failed()); }

}  // namespace varkel
