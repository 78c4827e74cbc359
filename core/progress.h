// Progress and abort, as the converters see them.
//
// The main program's job window implements this with its progress bar; the
// command-line programs pass none (nullptr) or a NullProgress.
#pragma once

#include <cstdint>

namespace varkel {

class Progress {
 public:
  virtual ~Progress() = default;

  // The count that means 100 %. Converters never call this; their callers do,
  // with the source's DataBytes.
  virtual void SetTotal(std::int64_t total) { (void)total; }

  // Called after each block read from the source, with the source's file
  // position after that block.
  virtual void Update(std::int64_t count) = 0;

  // Called right after Update: fetches one event and hands it to the bar,
  // which recomputes its aborted flag from it.
  virtual void HandleNextEvent() = 0;

  // The verdict of the last handled event. The VOC converters stop when it is
  // true; the WAV converters never look at it.
  virtual bool Aborted() const = 0;
};

// A bar that is never updated and never aborted.
class NullProgress final : public Progress {
 public:
  void Update(std::int64_t) override {}
  void HandleNextEvent() override {}
  bool Aborted() const override { return false; }
};

}  // namespace varkel
