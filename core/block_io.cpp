#include "core/block_io.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace varkel::internal {

// Full buffers in the order written, taken by one thread; at most kQueued wait
// at a time, so that a fast producer waits for the file instead of filling
// memory.
class BackgroundWrites {
 public:
  explicit BackgroundWrites(File& file) : file_(file) {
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
      full.assign(BlockWriter::kBackgroundBufferSize, 0);
    } else {
      full = std::move(spare_.back());
      spare_.pop_back();
      full.resize(BlockWriter::kBackgroundBufferSize);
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
      if (write) file_.Write(block.data(), block.size(), ec);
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

  File& file_;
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

BlockWriter::BlockWriter(File& file, Writes writes) : file_(file), writes_(writes), buffer_(kBufferSize) {}

BlockWriter::~BlockWriter() { Stop(); }

void BlockWriter::Spill() {
  if (Failed()) {
    count_ = 0;
    return;
  }
  if (writes_ == Writes::kInline) {
    if (count_ > 0) file_.Write(buffer_.data(), count_, ec_);
    count_ = 0;
    return;
  }
  if (!background_) background_ = std::make_unique<BackgroundWrites>(file_);
  background_->Hand(buffer_, count_);
  count_ = 0;
}

void BlockWriter::Wait() {
  if (!background_) return;
  const std::error_code ec = background_->Drain();
  if (ec && !ec_) ec_ = ec;
  background_.reset();
}

bool BlockWriter::Flush() {
  Wait();
  // The rest, and whatever comes after, is written here, in order.
  writes_ = Writes::kInline;
  Spill();
  return !ec_;
}

void BlockWriter::Stop() {
  count_ = 0;
  Wait();
}

bool BlockWriter::Failed() const { return ec_ || (background_ && background_->Failed()); }

}  // namespace varkel::internal
