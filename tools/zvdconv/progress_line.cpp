/*
 * Adds up the bytes done and the sizes of all files and shows them as one terminal line that is
 * drawn over itself. Update and FileDone store the state of one slot and then call Draw, which
 * drops calls that come too soon or would change nothing. One mutex covers the counts and the
 * drawing, since several threads may report at once; Text and Draw expect it to be held. Finish
 * comes last, because it ends the line.
 */
#include "tools/zvdconv/progress_line.h"

#include <algorithm>
#include <numeric>

namespace varkel::zvdconv {

namespace {

std::int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string Megabytes(std::uint64_t bytes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(bytes) / 1e6);
  return buf;
}

}  // namespace

ProgressLine::ProgressLine(std::FILE* out, std::string name, std::vector<std::uint64_t> sizes, Clock clock)
    : out_(out),
      name_(std::move(name)),
      sizes_(std::move(sizes)),
      done_(sizes_.size(), 0),
      clock_(clock ? std::move(clock) : Clock(SteadyMilliseconds)) {}

void ProgressLine::Update(std::size_t slot, std::uint64_t done, std::uint64_t total) {
  std::lock_guard lock(mutex_);
  if (slot >= done_.size()) return;
  // The size at the start may differ from what the conversion counts against.
  if (total > 0) sizes_[slot] = total;
  // Limited after the size was updated: a single conversion starts with size 0, and the old size
  // would hold its first report at 0. The limit also keeps the percentage from passing 100.
  done_[slot] = std::min(done, sizes_[slot]);
  Draw(false);
}

void ProgressLine::FileDone(std::size_t slot) {
  std::lock_guard lock(mutex_);
  if (slot >= done_.size()) return;
  // Counts the file in full even if its last report fell short, so that a finished batch reaches
  // its total.
  done_[slot] = sizes_[slot];
  ++filesDone_;
  Draw(false);
}

void ProgressLine::Finish() {
  std::lock_guard lock(mutex_);
  Draw(true);
  std::fputs("\n", out_);
  std::fflush(out_);
}

std::string ProgressLine::Text() const {
  const std::uint64_t total = std::accumulate(sizes_.begin(), sizes_.end(), std::uint64_t{0});
  const std::uint64_t done = std::accumulate(done_.begin(), done_.end(), std::uint64_t{0});
  if (sizes_.size() == 1) {
    const std::uint64_t percent = total == 0 ? 100 : done * 100 / total;
    return "zvdconv: " + name_ + ": " + std::to_string(percent) + " %";
  }
  return "zvdconv: " + std::to_string(filesDone_) + " of " + std::to_string(sizes_.size()) + " files, " +
         Megabytes(done) + " of " + Megabytes(total) + " MB";
}

void ProgressLine::Draw(bool force) {
  const std::int64_t now = clock_();
  if (!force && drawn_ && now - lastDraw_ < kIntervalMs) return;
  std::string text = Text();
  if (!force && text == lastText_) return;
  // Back to the start of the line, the text, the rest of the line cleared.
  std::fprintf(out_, "\r%s\033[K", text.c_str());
  std::fflush(out_);
  lastText_ = std::move(text);
  lastDraw_ = now;
  drawn_ = true;
}

}  // namespace varkel::zvdconv
