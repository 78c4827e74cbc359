// What the modem programs take from the setup when their command line does
// not say: the port and the compression.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "settings/config.h"

namespace varkel::settings {

struct ModemPort {
  std::string device;  // "/dev/ttyS0", or the device given
  std::string label;   // "COM1" when a COM port; empty for a device
};

// `option` is --port as given (empty: the setup's port): COM1 to COM4 or a
// device. nullopt when neither names a port.
std::optional<ModemPort> ModemPortFor(const std::string& option, const std::optional<Config>& config);

// --bits: "2", "3" or "celp" to the ZVD compression code; nullopt else.
std::optional<std::uint8_t> CompressionOption(const std::string& bits);
// The setup's compression as a ZVD code (2-bit ADPCM without a setup).
std::uint8_t SetupCompression(const std::optional<Config>& config);

}  // namespace varkel::settings
