#include "platform/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/signal_chain.h"
#include "platform/ticks.h"

namespace varkel {
namespace {

using Clock = std::chrono::steady_clock;

// Bytes the kernel may hold for sending before SendByte waits: about what a
// UART's FIFO holds, so that the program stays close to the line and a pause
// the modem asks for takes effect at once.
constexpr int kMaxQueued = 64;

// The ports the exit handlers must restore. A signal handler may only read
// plain data, so the termios to restore is copied here at open.
struct ExitSlot {
  std::atomic<int> fd{-1};
  termios saved{};
  char lock[512] = {};  // the lock file, removed on a fatal signal too
  SerialPort* owner = nullptr;
};
constexpr int kExitSlots = 8;
ExitSlot g_slots[kExitSlots];

int TakeSlot(int fd, const termios& saved, const std::string& lock, SerialPort* owner) {
  for (int i = 0; i < kExitSlots; ++i) {
    if (g_slots[i].owner == nullptr) {
      g_slots[i].saved = saved;
      std::snprintf(g_slots[i].lock, sizeof g_slots[i].lock, "%s", lock.size() < sizeof g_slots[i].lock ? lock.c_str() : "");
      g_slots[i].owner = owner;
      g_slots[i].fd.store(fd, std::memory_order_release);
      return i;
    }
  }
  return -1;
}

void FreeSlot(int slot) {
  if (slot < 0) return;
  g_slots[slot].fd.store(-1, std::memory_order_release);
  g_slots[slot].owner = nullptr;
}

void DropDtr(int fd) {
  int bits = TIOCM_DTR | TIOCM_RTS;
  ioctl(fd, TIOCMBIC, &bits);  // a pseudo-terminal has no modem lines
}

// Only async-signal-safe calls. The descriptors are left to the kernel,
// which closes them when the process ends (HUPCL drops DTR then too).
void RestoreAllFromSignal() {
  for (auto& slot : g_slots) {
    int fd = slot.fd.load(std::memory_order_acquire);
    if (fd < 0) continue;
    DropDtr(fd);
    tcsetattr(fd, TCSANOW, &slot.saved);
    if (slot.lock[0] != '\0') unlink(slot.lock);
  }
}

void CloseAllAtExit() {
  for (auto& slot : g_slots) {
    if (slot.owner != nullptr) slot.owner->CloseComPort();
  }
}

// SIGINT and SIGTERM end the program through the terminal's restore or by
// their default action; the kernel closes the port then, and HUPCL drops DTR.
constexpr int kFatalSignals[] = {SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
SignalChain fatal_signals;

void OnFatalSignal(int sig, siginfo_t* info, void* context) {
  RestoreAllFromSignal();
  fatal_signals.HandOn(sig, info, context);
}

speed_t SpeedFor(double baud) {
  struct Row {
    int rate;
    speed_t speed;
  };
  static constexpr Row kRows[] = {{50, B50},       {75, B75},       {110, B110},     {150, B150},
                                  {300, B300},     {600, B600},     {1200, B1200},   {2400, B2400},
                                  {4800, B4800},   {9600, B9600},   {19200, B19200}, {38400, B38400},
                                  {57600, B57600}, {115200, B115200}};
  // The UART divided 115200 by a whole number; keep that rounding.
  double divisor = std::max(1.0, std::round(115200.0 / std::max(baud, 1.0)));
  double rate = 115200.0 / divisor;
  const Row* best = &kRows[0];
  for (const Row& row : kRows) {
    if (std::fabs(row.rate - rate) < std::fabs(best->rate - rate)) best = &row;
  }
  return best->speed;
}

std::string OpenReason(const std::string& device, int err) {
  switch (err) {
    case ENOENT:
      return device + ": no such device";
    case EACCES:
    case EPERM:
      return device + ": permission denied (the user must be in the dialout group)";
    case EWOULDBLOCK:
    case EBUSY:
      return device + ": busy, in use by another program";
    case ENOTTY:
      return device + ": not a serial device";
    case ENXIO:
    case ENODEV:
      return device + ": no such device (no hardware behind it)";
    default:
      return device + ": " + std::strerror(err);
  }
}

}  // namespace

std::string ComDevice(int comNumber) {
  if (comNumber < 1 || comNumber > 4) return {};
  std::string var = "VARKEL_COM" + std::to_string(comNumber);
  if (const char* value = std::getenv(var.c_str()); value != nullptr && *value != '\0') return value;
  return "/dev/ttyS" + std::to_string(comNumber - 1);
}

SerialPort::~SerialPort() { CloseComPort(); }

void SerialPort::OpenComPort(std::uint8_t& comNumber, const LineSettings& line,
                             const std::function<void()>& waiting) {
  std::string device = ComDevice(comNumber);
  if (device.empty()) {
    CloseComPort();
    openError_ = "COM" + std::to_string(comNumber) + ": no such port";
    comNumber = 0;
    return;
  }
  if (!OpenDevice(device, line, waiting, "COM" + std::to_string(comNumber))) comNumber = 0;
}

bool SerialPort::OpenDevice(const std::string& path, const LineSettings& line,
                            const std::function<void()>& waiting, const std::string& label) {
  CloseComPort();
  openError_.clear();
  failure_.clear();
  lockHolder_ = 0;
  device_ = path;

  // The lock first: a port another program owns is not touched at all.
  if (!lock_.Take(path)) {
    lockHolder_ = lock_.HolderPid();
    const std::string holder = lock_.HolderName().empty() ? "another program" : lock_.HolderName();
    openError_ = "the modem on " + (label.empty() ? path : label) + " is in use by " + holder + " (pid " +
                 std::to_string(lockHolder_) + ")";
    return false;
  }
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    openError_ = OpenReason(path, errno);
    lock_.Release();
    return false;
  }
  auto give_up = [&](int err) {
    openError_ = OpenReason(path, err);
    close(fd);
    lock_.Release();
    return false;
  };
  if (!isatty(fd)) return give_up(ENOTTY);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return give_up(errno);
  termios found{};
  if (tcgetattr(fd, &found) != 0) return give_up(errno);

  // Dropping DTR for half a second makes the modem let go of any call.
  DropDtr(fd);
  Delay(500, waiting);

  termios raw = found;
  cfmakeraw(&raw);
  raw.c_iflag &= ~(IXON | IXOFF | IXANY);
  raw.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
  raw.c_cflag |= CREAD | CLOCAL | HUPCL;  // HUPCL: DTR drops however we end
  switch (line.dataBits) {
    case 8: raw.c_cflag |= CS8; break;
    case 7: raw.c_cflag |= CS7; break;
    case 6: raw.c_cflag |= CS6; break;
    default: raw.c_cflag |= CS5; break;
  }
  if (line.stopBits == 2) raw.c_cflag |= CSTOPB;
  if (line.parity == 1) raw.c_cflag |= PARENB;
  if (line.parity == 2) raw.c_cflag |= PARENB | PARODD;
  // VMIN 1: with nothing to read a read gives EAGAIN, so 0 means hang-up.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  cfsetispeed(&raw, SpeedFor(line.baud));
  cfsetospeed(&raw, SpeedFor(line.baud));
  if (tcsetattr(fd, TCSANOW, &raw) != 0) {
    int err = errno;
    tcsetattr(fd, TCSANOW, &found);
    return give_up(err);
  }
  int dtr = TIOCM_DTR, rts = TIOCM_RTS;
  ioctl(fd, TIOCMBIS, &dtr);
  ioctl(fd, TIOCMBIC, &rts);
  tcflush(fd, TCIFLUSH);

  fd_ = fd;
  sent_ = 0;
  saved_ = found;
  slot_ = TakeSlot(fd, found, lock_.Path(), this);
  head_ = tail_ = 0;
  ring_.fill(0);
  return true;
}

void SerialPort::CloseComPort() {
  if (fd_ < 0) return;
  FreeSlot(slot_);
  slot_ = -1;
  // What was sent last (the closing commands) goes out at the line's speed
  // before the settings found at open come back; a dead line is not waited for.
  const auto deadline = Clock::now() + std::chrono::milliseconds(kSendTimeoutMs);
  int queued = 0;
  while (!Failed() && ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  DropDtr(fd_);
  tcsetattr(fd_, TCSANOW, &saved_);
  flock(fd_, LOCK_UN);
  close(fd_);
  fd_ = -1;
  lock_.Release();
}

void SerialPort::Fail(const std::string& what) {
  if (failure_.empty()) failure_ = device_ + ": " + what;
}

void SerialPort::Drain() {
  if (fd_ < 0 || Failed()) return;
  // Two slots stay free, so that UnreadByte after a full drain never makes
  // the ring look empty.
  std::size_t used = static_cast<std::uint8_t>(head_ - tail_);
  if (used + 2 >= kRingSize) return;
  std::uint8_t buf[kRingSize];
  std::size_t room = kRingSize - 2 - used;
  for (;;) {
    ssize_t n = read(fd_, buf, room);
    if (n > 0) {
      for (ssize_t i = 0; i < n; ++i) ring_[head_++] = buf[i];
      return;
    }
    if (n == 0) {
      Fail("the device hung up");
      return;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) Fail(std::strerror(errno));
    return;
  }
}

bool SerialPort::ByteAvailable() {
  if (head_ != tail_) return true;
  Drain();
  return head_ != tail_;
}

bool SerialPort::WaitForByte(int ms) {
  const std::int64_t deadline = ClockMilliseconds() + ms;
  for (;;) {
    if (ByteAvailable()) return true;
    if (fd_ < 0 || Failed()) return false;
    const std::int64_t left = deadline - ClockMilliseconds();
    if (left <= 0) return false;
    if (WaitReadable(fd_, left) < 0 && errno != EINTR) {
      Fail(std::strerror(errno));
      return false;
    }
  }
}

std::uint8_t SerialPort::ReadByte() {
  if (head_ == tail_) return 0;
  return ring_[tail_++];
}

void SerialPort::UnreadByte() { --tail_; }

void SerialPort::ClearReceive() {
  head_ = tail_ = 0;
  ring_.fill(0);
  if (fd_ >= 0 && !Failed()) tcflush(fd_, TCIFLUSH);
}

bool SerialPort::SendByte(std::uint8_t byte) {
  const char c = static_cast<char>(byte);
  return SendBytes(std::string_view(&c, 1));
}

bool SerialPort::SendBytes(std::string_view bytes) {
  if (fd_ < 0 || Failed()) return false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kSendTimeoutMs);
  const auto byte_time = std::chrono::microseconds(10'000'000 / 38400);

  for (;;) {
    int queued = 0;
    if (ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= kMaxQueued) break;
    auto now = Clock::now();
    if (now >= deadline) {
      Fail("it took no byte for a second");
      return false;
    }
    auto wait = std::min<Clock::duration>(byte_time * (queued - kMaxQueued), deadline - now);
    std::this_thread::sleep_for(wait);
  }

  while (!bytes.empty()) {
    ssize_t n = write(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      sent_ += static_cast<std::uint64_t>(n);
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      Fail(std::strerror(errno));
      return false;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      Fail("it took no byte for a second");
      return false;
    }
    pollfd p{fd_, POLLOUT, 0};
    int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno != EINTR) {
      Fail(std::strerror(errno));
      return false;
    }
    if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p.revents & POLLOUT)) {
      Fail("the device hung up");
      return false;
    }
  }
  return true;
}

SerialPort& ComPort() {
  static SerialPort port;
  return port;
}

void SerialStartup() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  ComPort();  // constructed before the handler is registered, so destroyed after it runs
  std::atexit(CloseAllAtExit);
  for (int sig : kFatalSignals) fatal_signals.Install({sig}, OnFatalSignal);
}

}  // namespace varkel
