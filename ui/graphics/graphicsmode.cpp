#include "ui/graphics/graphicsmode.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "ui/terminal.h"

namespace varkel::graphics {
namespace {

volatile std::sig_atomic_t g_end_signal = 0;
volatile std::sig_atomic_t g_resized = 0;

extern "C" void OnEndSignal(int signal) { g_end_signal = signal; }
extern "C" void OnResize(int) { g_resized = 1; }

// Signals that end the program; the mode must be left first, or the shell
// gets back a terminal that shows graphics and echoes nothing.
constexpr int kEndSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
constexpr std::size_t kHandled = std::size(kEndSignals) + 1;  // and SIGWINCH

// How long the rest of a key's or mouse report's bytes may take to arrive
// after its first, and how long consuming input may take in all.
constexpr int kSequenceGapMs = 30;
constexpr int kConsumeLimitMs = 250;

void AppendCapability(std::string& out, const char* name) { out += ui::CapabilityBytes(name); }

}  // namespace

struct GraphicsMode::Terminal {
  struct termios saved = {};
  struct sigaction savedActions[kHandled] = {};
  bool alternateScreen = false;
  bool mouse = false;
};

std::unique_ptr<GraphicsMode> GraphicsMode::Enter(std::string& error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "standard input and output must be a terminal";
    return nullptr;
  }
  std::unique_ptr<GraphicsMode> mode(new GraphicsMode);
  auto t = std::make_unique<Terminal>();

  int status = 0;
  if (!ui::SetUpTerminfo(STDOUT_FILENO, &status)) {
    const char* term = std::getenv("TERM");
    error = status == 0 ? std::string("cannot use the terminal type \"") + (term ? term : "") + "\""
                        : std::string("no terminal description database was found");
    return nullptr;
  }
  if (tcgetattr(STDIN_FILENO, &t->saved) != 0) {
    error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    return nullptr;
  }

  // Raw input: every key arrives at once and unechoed, Ctrl-C included,
  // which ends the saver like any other key instead of killing it.
  struct termios raw = t->saved;
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);

  g_end_signal = 0;
  g_resized = 0;
  for (std::size_t i = 0; i < kHandled; ++i) {
    struct sigaction action = {};
    action.sa_handler = i < std::size(kEndSignals) ? OnEndSignal : OnResize;
    sigemptyset(&action.sa_mask);
    sigaction(i < std::size(kEndSignals) ? kEndSignals[i] : SIGWINCH, &action,
              &t->savedActions[i]);
  }

  const char* colorterm = std::getenv("COLORTERM");
  mode->traits_.depth = ChooseColourDepth(colorterm ? colorterm : "", ui::NumericCapability("colors"),
                                          ui::FlagCapability("RGB"));
  mode->traits_.shape = ui::Utf8Locale() ? CellShape::HalfBlocks : CellShape::WholeCells;
  mode->traits_.skipLastCell = ui::FlagCapability("am") && !ui::FlagCapability("xenl");
  t->alternateScreen = ui::Capability("smcup") != nullptr;
  t->mouse = ui::SpeaksMouse();

  std::string setup;
  AppendCapability(setup, "smcup");
  AppendCapability(setup, "civis");
  AppendCapability(setup, "clear");
  if (t->mouse) setup += ui::kMouseReportingOn;
  mode->terminal_ = std::move(t);
  mode->Send(setup);

  mode->clock_ = FrameClock();
  mode->Resize();
  return mode;
}

GraphicsMode::~GraphicsMode() {
  if (!terminal_) return;
  Terminal& t = *terminal_;
  std::string restore;
  AppendCapability(restore, "sgr0");
  if (t.mouse) restore += ui::kMouseReportingOff;
  AppendCapability(restore, "cnorm");
  // The alternate screen gives back what was shown and where the cursor
  // stood; without one, the picture at least must go.
  AppendCapability(restore, t.alternateScreen ? "rmcup" : "clear");
  Send(restore);
  tcsetattr(STDIN_FILENO, TCSADRAIN, &t.saved);
  for (std::size_t i = 0; i < kHandled; ++i)
    sigaction(i < std::size(kEndSignals) ? kEndSignals[i] : SIGWINCH, &t.savedActions[i], nullptr);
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
  struct pollfd in = {STDIN_FILENO, POLLIN, 0};
  const int ready = poll(&in, 1, timeout_ms);
  if (g_resized) Resize();
  if (ready <= 0) return;
  // Any byte at all is a key or a mouse report; what it means does not
  // matter. Hang-up or error counts as input as well: nobody is watching.
  input_ = true;
  ConsumeInput();
}

// The whole of what the user did goes: the rest of a function key's bytes
// or of a mouse report must not reach the program that runs after us.
void GraphicsMode::ConsumeInput() {
  if (terminal_->mouse) {
    Send(std::string(ui::kMouseReportingOff));
    terminal_->mouse = false;
  }
  const auto limit = FrameClock::Clock::now() + std::chrono::milliseconds(kConsumeLimitMs);
  char buffer[256];
  struct pollfd in = {STDIN_FILENO, POLLIN, 0};
  while (FrameClock::Clock::now() < limit && poll(&in, 1, kSequenceGapMs) > 0) {
    if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
  }
  tcflush(STDIN_FILENO, TCIFLUSH);
}

void GraphicsMode::Resize() {
  g_resized = 0;
  struct winsize size = {};
  int width = 0, height = 0;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) width = size.ws_col, height = size.ws_row;
  if (width <= 0 || height <= 0) width = ui::NumericCapability("cols"), height = ui::NumericCapability("lines");
  if (width <= 0 || height <= 0) width = 80, height = 25;
  if (renderer_ && renderer_->Width() == width && renderer_->Height() == height) return;
  renderer_ = std::make_unique<CellRenderer>(width, height, traits_.shape);
  Present(true);
}

void GraphicsMode::Present(bool everything) {
  if (dac_.Generation() != mappedGeneration_ || !shownValid_) {
    colours_ = MapColours(dac_.Colours(), traits_.depth);
    mappedGeneration_ = dac_.Generation();
  }
  renderer_->Render(memory_, colours_, next_);
  out_.clear();
  stats_.cells = EncodeChanges(everything || !shownValid_ ? nullptr : &shown_, next_, traits_, out_);
  stats_.bytes = out_.size();
  Send(out_);
  std::swap(shown_, next_);
  shownValid_ = true;
}

void GraphicsMode::Send(const std::string& bytes) {
  std::size_t done = 0;
  while (!outputBroken_ && done < bytes.size()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      outputBroken_ = true;  // the terminal is gone; a hang-up ends us soon
    }
  }
}

}  // namespace varkel::graphics
