// Where the screen goes and the input comes from. The terminal back end
// (CursesBackend) talks to ncursesw; BufferBackend is for tests: it takes
// scripted events and keeps the last flushed screen.
#pragma once

#include <deque>
#include <functional>
#include <memory>

#include "ui/event.h"
#include "ui/screen.h"

namespace varkel::ui {

class Backend {
 public:
  virtual ~Backend() = default;
  virtual Point Size() const = 0;
  // Waits up to timeoutMs for input. Returns true with an event, or true with
  // resized set when the terminal changed its size; false when nothing came.
  virtual bool Read(Event& e, int timeoutMs, bool& resized) = 0;
  // Shows the buffer (only the cells that changed since the last flush).
  virtual void Flush(const ScreenBuffer& buf) = 0;
  // Gives the terminal to a child program and takes it back; Resume repaints all.
  virtual void Suspend() {}
  virtual void Resume() {}
  virtual void Beep() {}
};

class BufferBackend : public Backend {
 public:
  explicit BufferBackend(Point size = {80, 25}) : size_(size) {}

  Point Size() const override { return size_; }
  bool Read(Event& e, int timeoutMs, bool& resized) override;
  void Flush(const ScreenBuffer& buf) override { screen = buf; ++flushes; }
  void Suspend() override { ++suspends; }
  void Resume() override { ++resumes; }
  void Beep() override { ++beeps; }

  // Scripted input, taken in order.
  void Push(const Event& e) { input.push_back(e); }
  void PushKey(std::uint16_t code, char32_t ch = 0) { Push(Event::Key(code, ch)); }
  void PushText(std::string_view utf8);
  void PushClick(Point where, bool dbl = false);
  // The next Read reports a resize to `size`.
  void Resize(Point size) { pendingSize_ = size; }

  std::deque<Event> input;
  // Called when the script is empty, before Read gives up; may push more input.
  std::function<void()> onEmpty;
  // Reads that found no input one after the other; past `emptyLimit` Read
  // throws, so a test whose script runs out ends instead of looping.
  int emptyReads = 0;
  int emptyLimit = 10000;

  ScreenBuffer screen;
  int flushes = 0, suspends = 0, resumes = 0, beeps = 0;

 private:
  Point size_;
  Point pendingSize_{-1, -1};
};

// The ncursesw terminal; see curses_backend.cpp for the terminal quirks.
std::unique_ptr<Backend> MakeCursesBackend();

}  // namespace varkel::ui
