// The progress line of zvdconv on a terminal: a percentage for one
// conversion, files and bytes for a batch; redrawn in place a few times a
// second, from whichever thread converts.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace varkel::zvdconv {

class ProgressLine {
 public:
  using Clock = std::function<std::int64_t()>;  // milliseconds, monotonic

  // `sizes`: the sources' sizes in bytes, one for each file; a single file
  // shows `name` and its percentage, several show the batch.
  ProgressLine(std::FILE* out, std::string name, std::vector<std::uint64_t> sizes, Clock clock = {});

  void Update(std::size_t slot, std::uint64_t done, std::uint64_t total);
  void FileDone(std::size_t slot);
  // Draws the last state and ends the line.
  void Finish();

  static constexpr std::int64_t kIntervalMs = 250;

 private:
  std::string Text() const;
  void Draw(bool force);

  std::FILE* out_;
  std::string name_;
  std::vector<std::uint64_t> sizes_;
  std::vector<std::uint64_t> done_;
  std::size_t filesDone_ = 0;
  Clock clock_;
  std::int64_t lastDraw_ = 0;
  bool drawn_ = false;
  std::string lastText_;
  std::mutex mutex_;
};

}  // namespace varkel::zvdconv
