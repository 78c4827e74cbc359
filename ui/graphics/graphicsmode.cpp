#include "ui/graphics/graphicsmode.h"

#include <curses.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace varkel::graphics {
namespace {

volatile std::sig_atomic_t g_end_signal = 0;

extern "C" void OnEndSignal(int signal) { g_end_signal = signal; }

// Signals that end the program; the mode must be left first, or the shell
// gets back a terminal that shows graphics and echoes nothing.
constexpr int kEndSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// How long the rest of a key's or mouse report's bytes may take to arrive
// after its first, and how long consuming input may take in all.
constexpr int kSequenceGapMs = 30;
constexpr int kConsumeLimitMs = 250;

bool HasString(const char* name) {
  const char* s = tigetstr(name);
  return s != nullptr && s != reinterpret_cast<const char*>(-1) && *s != '\0';
}

void PutCapability(const char* name) {
  if (HasString(name)) putp(tigetstr(name));
}

}  // namespace

struct GraphicsMode::Terminal {
  SCREEN* screen = nullptr;
  WINDOW* input = nullptr;  // a pad: reading from it never redraws anything
  struct sigaction saved[std::size(kEndSignals)] = {};
  bool alternate_screen = false;
};

std::unique_ptr<GraphicsMode> GraphicsMode::Enter(std::string& error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "standard input and output must be a terminal";
    return nullptr;
  }
  std::unique_ptr<GraphicsMode> mode(new GraphicsMode);
  mode->terminal_ = std::make_unique<Terminal>();
  Terminal& t = *mode->terminal_;

  // Ours before the terminal library looks, so that it leaves them alone.
  g_end_signal = 0;
  for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
    struct sigaction action = {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    sigaction(kEndSignals[i], &action, &t.saved[i]);
  }

  t.screen = newterm(nullptr, stdout, stdin);
  if (t.screen == nullptr) {
    const char* term = std::getenv("TERM");
    error = std::string("cannot use the terminal type \"") + (term ? term : "") + "\"";
    for (std::size_t i = 0; i < std::size(kEndSignals); ++i)
      sigaction(kEndSignals[i], &t.saved[i], nullptr);
    mode->terminal_.reset();
    return nullptr;
  }
  set_term(t.screen);
  raw();  // Ctrl-C is a key like any other: it ends the saver and is consumed
  noecho();
  nonl();
  set_escdelay(25);
  curs_set(0);
  t.input = newpad(1, 1);
  keypad(t.input, TRUE);
  mousemask(ALL_MOUSE_EVENTS | REPORT_MOUSE_POSITION, nullptr);
  mouseinterval(0);
  t.alternate_screen = HasString("smcup");

  const char* colorterm = std::getenv("COLORTERM");
  mode->traits_.depth =
      ChooseColourDepth(colorterm ? colorterm : "", tigetnum("colors"), tigetflag("RGB") > 0);
  mode->traits_.shape = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0 ? CellShape::HalfBlocks
                                                                        : CellShape::WholeCells;
  mode->traits_.skip_last_cell = tigetflag("am") > 0 && tigetflag("xenl") <= 0;

  refresh();  // the library's first update clears the screen
  mode->clock_ = FrameClock();
  mode->Resize(getmaxx(stdscr), getmaxy(stdscr));
  return mode;
}

GraphicsMode::~GraphicsMode() {
  if (!terminal_) return;
  Terminal& t = *terminal_;
  mousemask(0, nullptr);
  PutCapability("sgr0");
  // Without an alternate screen the picture would stay behind.
  if (!t.alternate_screen) PutCapability("clear");
  endwin();
  delwin(t.input);
  delscreen(t.screen);
  for (std::size_t i = 0; i < std::size(kEndSignals); ++i)
    sigaction(kEndSignals[i], &t.saved[i], nullptr);
}

int GraphicsMode::EndSignal() const { return g_end_signal; }

bool GraphicsMode::InputArrived() {
  if (!input_ && g_end_signal == 0) ReadInput(0);
  return input_ || g_end_signal != 0;
}

void GraphicsMode::Delay(int ms) {
  WaitUntil(FrameClock::Clock::now() + std::chrono::milliseconds(ms));
}

void GraphicsMode::WaitRetrace() {
  WaitUntil(clock_.NextRetrace(FrameClock::Clock::now()));
  Present(false);
}

void GraphicsMode::WaitUntil(FrameClock::Clock::time_point deadline) {
  while (!input_ && g_end_signal == 0) {
    const auto left = deadline - FrameClock::Clock::now();
    if (left <= left.zero()) return;
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
    ReadInput(static_cast<int>((us + 999) / 1000));
  }
}

void GraphicsMode::ReadInput(int timeout_ms) {
  wtimeout(terminal_->input, timeout_ms);
  const int c = wgetch(terminal_->input);
  if (c == ERR) return;
  if (c == KEY_RESIZE) {
    Resize(getmaxx(stdscr), getmaxy(stdscr));
    return;
  }
  input_ = true;
  ConsumeInput();
}

// The whole of what the user did goes: the rest of a function key's bytes
// or of a mouse report must not reach the program that runs after us.
void GraphicsMode::ConsumeInput() {
  mousemask(0, nullptr);
  refresh();  // sends the switch-off of mouse reports now
  const auto limit = FrameClock::Clock::now() + std::chrono::milliseconds(kConsumeLimitMs);
  wtimeout(terminal_->input, kSequenceGapMs);
  while (FrameClock::Clock::now() < limit && wgetch(terminal_->input) != ERR) {
  }
  flushinp();
}

void GraphicsMode::Resize(int width, int height) {
  renderer_ = std::make_unique<CellRenderer>(width, height, traits_.shape);
  // The library's own picture of the screen must not be sent over ours.
  refresh();
  Present(true);
}

void GraphicsMode::Present(bool everything) {
  if (dac_.Generation() != mapped_generation_ || !shown_valid_) {
    colours_ = MapColours(dac_.Colours(), traits_.depth);
    mapped_generation_ = dac_.Generation();
  }
  renderer_->Render(memory_, colours_, next_);
  out_.clear();
  stats_.cells = EncodeChanges(everything || !shown_valid_ ? nullptr : &shown_, next_, traits_, out_);
  stats_.bytes = out_.size();
  Send(out_);
  std::swap(shown_, next_);
  shown_valid_ = true;
}

void GraphicsMode::Send(const std::string& bytes) {
  std::size_t done = 0;
  while (!output_broken_ && done < bytes.size()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      if (g_end_signal != 0) return;
    } else {
      output_broken_ = true;  // the terminal is gone; a hang-up ends us soon
    }
  }
}

}  // namespace varkel::graphics
