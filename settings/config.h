// The settings record "Varkel.Cfg": eight little-endian 16-bit fields, 16
// bytes, nothing else in the file.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <system_error>

namespace varkel::settings {

inline constexpr std::uint16_t kPortNone = 4;
inline constexpr std::uint16_t kIrqNone = 4;
inline constexpr std::size_t kConfigBytes = 16;
inline constexpr const char* kConfigFileName = "Varkel.Cfg";

struct Config {
  std::uint16_t Port = kPortNone;    // 0..3 COM1..COM4, 4 NONE
  std::uint16_t Irq = kIrqNone;      // 0 IRQ 3, 1 IRQ 4, 2 IRQ 5, 3 IRQ 7, 4 NONE
  std::uint16_t AdpcmFormat = 0;     // 0 2-bit, 1 3-bit, 2 CELP
  std::uint16_t OutputDevice = 0;    // 0 modem speaker, 1 telephone line
  std::uint16_t SaverDelay = 0;      // 0 off, k: 2^(k-1) minutes
  std::uint16_t HiFilter = 4;        // 0..7
  std::uint16_t PcClock = 33;        // MHz, 4..50
  std::uint16_t Volume = 10;         // tenths, 10 = unchanged

  friend bool operator==(const Config&, const Config&) = default;
};

using ConfigBytes = std::array<std::uint8_t, kConfigBytes>;

ConfigBytes EncodeConfig(const Config& config);
Config DecodeConfig(std::span<const std::uint8_t, kConfigBytes> bytes);

// The pair the old program takes: port and IRQ both NONE, or neither. Port
// NONE takes the IRQ with it. A port chosen while the IRQ was left at NONE
// gets the port's usual line (UsualIrq), as the line selects nothing on
// Linux; an IRQ set to NONE on purpose takes the port with it.
void CoupleNone(Config& config, bool irqLeftAtNone);
// The IRQ index of a port's usual line: IRQ 4 for COM1 and COM3, IRQ 3 for
// COM2 and COM4.
std::uint16_t UsualIrq(std::uint16_t port);

// $XDG_CONFIG_HOME/varkel (an absolute XDG_CONFIG_HOME only), else
// $HOME/.config/varkel.
std::string ConfigDirectory();
// $XDG_DATA_HOME/varkel (an absolute XDG_DATA_HOME only), else
// $HOME/.local/share/varkel.
std::string DataDirectory();
// ConfigDirectory() + "/Varkel.Cfg".
std::string ConfigFilePath();

// Reads the file; nullopt when it is missing, unreadable or not exactly 16
// bytes (ec tells which: no_such_file_or_directory, invalid_argument for a
// wrong length, or the system's error).
std::optional<Config> ReadConfigFile(const std::string& path, std::error_code& ec);

// Creates the file anew with the record, making the directory when needed.
// Written to a temporary file and renamed, so a full disk never leaves a
// truncated configuration behind.
bool WriteConfigFile(const std::string& path, const Config& config, std::error_code& ec);

// The PC clock class of a speed count (busy-loop passes per millisecond).
std::uint16_t ClockClass(std::int64_t speed_count);

// The measure v of the old formula, before the classes are chosen.
std::uint32_t ClockMeasure(std::int64_t speed_count);
// The class of a measure v.
std::uint16_t ClockClassOfMeasure(std::uint32_t v);

// Measures the speed count once (about one tick of busy loop) and keeps it.
std::int64_t SpeedCount();
// Replaces the measure, for tests; an empty function restores it.
void SetSpeedCountSource(std::function<std::int64_t()> source);

// ClockClass(SpeedCount()).
std::uint16_t AutoClock();

}  // namespace varkel::settings
