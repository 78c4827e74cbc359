/*
 * Stores the settings as a 16-byte record and rates the machine's speed as a PC clock class. A
 * write makes the folder, encodes the fields and commits the finished file; a read takes the exact
 * length only and decodes it. The clock class runs from a timed loop, or a source set in its
 * place, through a measure to a row of thresholds. The source and the first timing are kept for
 * the life of the process.
 */
#include "settings/config.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/output_file.h"

namespace varkel::settings {
namespace {

std::error_code LastError() { return {errno, std::system_category()}; }

// mkdir -p for the configuration folder.
bool MakeDirectories(const std::string& dir, std::error_code& ec) {
  if (dir.empty()) return true;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    ec = std::make_error_code(std::errc::not_a_directory);
    return false;
  }
  const auto slash = dir.rfind('/');
  // Parents come first: for /a/b/c this makes /a, then /a/b. A slash at position 0 ends the
  // recursion, as the root needs no making.
  if (slash != std::string::npos && slash > 0 && !MakeDirectories(dir.substr(0, slash), ec))
    return false;
  // EEXIST counts as success, since another process may have made the folder after the stat.
  if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
    ec = LastError();
    return false;
  }
  return true;
}

std::int64_t MeasureSpeedCount() {
  // Passes of a busy loop during one tick of the old timer (about 55 ms),
  // per millisecond, as the old delay calibration counted them.
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto end = start + std::chrono::milliseconds(55);
  std::int64_t passes = 0;
  // Volatile, or the compiler could drop the additions and the count would measure nothing.
  volatile std::uint32_t sink = 0;
  while (Clock::now() < end) {
    for (int i = 0; i < 1000; ++i) sink = sink + 1;
    passes += 1000;
  }
  return passes / 55;
}

std::function<std::int64_t()>& SpeedSource() {
  static std::function<std::int64_t()> source;
  return source;
}

}  // namespace

// The order of the fields is the file format and must match DecodeConfig. Each goes low byte
// first: a PcClock of 33 is field 6, so bytes 12 and 13 become 33 and 0.
ConfigBytes EncodeConfig(const Config& c) {
  const std::uint16_t fields[8] = {c.Port,     c.Irq,      c.AdpcmFormat, c.OutputDevice,
                                   c.SaverDelay, c.HiFilter, c.PcClock,    c.Volume};
  ConfigBytes bytes{};
  for (std::size_t i = 0; i < 8; ++i) {
    bytes[2 * i] = static_cast<std::uint8_t>(fields[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(fields[i] >> 8);
  }
  return bytes;
}

Config DecodeConfig(std::span<const std::uint8_t, kConfigBytes> b) {
  auto field = [&](std::size_t i) {
    return static_cast<std::uint16_t>(b[2 * i] | (b[2 * i + 1] << 8));
  };
  Config c;
  c.Port = field(0);
  c.Irq = field(1);
  c.AdpcmFormat = field(2);
  c.OutputDevice = field(3);
  c.SaverDelay = field(4);
  c.HiFilter = field(5);
  c.PcClock = field(6);
  c.Volume = field(7);
  return c;
}

std::uint16_t UsualIrq(std::uint16_t port) { return port % 2 == 0 ? 1 : 0; }

// The steps depend on their order. Port 1 with IRQ 4 (NONE) becomes IRQ 0 when the flag is set;
// when it is clear, the port becomes 4 as well. The test for a port below kPortNone keeps the
// second step from undoing the first.
void CoupleNone(Config& config, bool irqLeftAtNone) {
  if (config.Port == kPortNone) config.Irq = kIrqNone;
  if (config.Irq == kIrqNone && irqLeftAtNone && config.Port < kPortNone) config.Irq = UsualIrq(config.Port);
  if (config.Irq == kIrqNone) config.Port = kPortNone;
}

namespace {

// $<xdgVariable>/varkel for an absolute value, else $HOME/<fallback>/varkel.
std::string XdgDirectory(const char* xdgVariable, const char* fallback) {
  const char* xdg = std::getenv(xdgVariable);
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/varkel";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') {
    // No HOME (a service, a cleared environment): the account's own folder.
    const passwd* pw = ::getpwuid(::getuid());
    home = (pw != nullptr && pw->pw_dir != nullptr) ? pw->pw_dir : "/tmp";
  }
  return std::string(home) + "/" + fallback + "/varkel";
}

}  // namespace

std::string ConfigDirectory() { return XdgDirectory("XDG_CONFIG_HOME", ".config"); }

std::string DataDirectory() { return XdgDirectory("XDG_DATA_HOME", ".local/share"); }

std::string ConfigFilePath() { return ConfigDirectory() + "/" + kConfigFileName; }

std::optional<Config> ReadConfigFile(const std::string& path, std::error_code& ec) {
  ec.clear();
  // Non-blocking, so that a pipe in the file's place cannot stall the start.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    ec = LastError();
    return std::nullopt;
  }
  ConfigBytes bytes{};
  std::size_t got = 0;
  bool failed = false;
  // One byte more than the record tells a longer file from an exact one.
  std::uint8_t extra[kConfigBytes + 1];
  // A read may return less than asked, hence the loop. It stops at 17 bytes, so a long file is
  // refused without being read through; a pipe nobody writes to reads as empty and is refused too.
  while (got < sizeof extra) {
    const ssize_t n = ::read(fd, extra + got, sizeof extra - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      ec = LastError();
      failed = true;
      break;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (failed) return std::nullopt;
  if (got != kConfigBytes) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return std::nullopt;
  }
  std::copy_n(extra, kConfigBytes, bytes.begin());
  return DecodeConfig(bytes);
}

bool WriteConfigFile(const std::string& path, const Config& config, std::error_code& ec) {
  ec.clear();
  const auto slash = path.rfind('/');
  if (slash != std::string::npos && !MakeDirectories(path.substr(0, slash), ec)) return false;

  OutputFile out = OutputFile::Create(path, ec, nullptr, TargetNames::kLiteral);
  if (ec) return false;
  const ConfigBytes bytes = EncodeConfig(config);
  // The commit is reached only after a successful write, so a failed one does not replace the old
  // file.
  return out.Handle().Write(bytes.data(), bytes.size(), ec) && out.Commit(ec);
}

// A count of 1000 gives 1110970 / 438 = 2536, then / 3 = 845, which is class 8. Zero or less gives
// 84, and the cap holds the result at 21845.
std::uint32_t ClockMeasure(std::int64_t speed_count) {
  // The old code wrapped in 16 bits, which made a fast machine look slow;
  // the measure saturates instead.
  const std::int64_t raw = (std::max<std::int64_t>(speed_count, 0) * 1000 + 110970) / 438;
  return static_cast<std::uint32_t>(std::min<std::int64_t>(raw, 0xFFFF)) / 3;
}

std::uint16_t ClockClass(std::int64_t speed_count) {
  return ClockClassOfMeasure(ClockMeasure(speed_count));
}

std::uint16_t ClockClassOfMeasure(std::uint32_t v) {
  if (v < 500) return 5;
  if (v < 700) return 6;
  if (v < 900) return 8;
  if (v < 1100) return 10;
  // The gap between the classes 12 and 16 is split at its middle.
  if (v < 1600) return 12;
  if (v < 2200) return 16;
  if (v < 2700) return 25;
  if (v < 3600) return 33;
  return 50;
}

std::int64_t SpeedCount() {
  // A set source is asked on every call. Without one, the first call blocks for about 55 ms and
  // later calls reuse its result, even after a source was set and removed again.
  if (auto& source = SpeedSource()) return source();
  static const std::int64_t measured = MeasureSpeedCount();
  return measured;
}

void SetSpeedCountSource(std::function<std::int64_t()> source) {
  SpeedSource() = std::move(source);
}

std::uint16_t AutoClock() { return ClockClass(SpeedCount()); }

}  // namespace varkel::settings
