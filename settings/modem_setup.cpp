/*
 * Picks the modem programs' port and compression from an option's text or the saved settings. For
 * the port, the settings count only when the option is empty.
 */
#include "settings/modem_setup.h"

#include "core/zvd.h"
#include "platform/serial.h"

namespace varkel::settings {

std::optional<ModemPort> ModemPortFor(const std::string& option, const std::optional<Config>& config) {
  if (option.empty()) {
    // Stored ports count from 0 and COM names from 1, so 2 becomes COM3.
    if (!config || config->Port >= kPortNone) return std::nullopt;
    return ModemPort{ComDevice(config->Port + 1), "COM" + std::to_string(config->Port + 1)};
  }
  if (option.size() == 4 && (option.rfind("COM", 0) == 0 || option.rfind("com", 0) == 0) && option[3] >= '1' &&
      option[3] <= '4')
    return ModemPort{ComDevice(option[3] - '0'), "COM" + std::string(1, option[3])};
  // Other text, "Com1" and "COM5" included, is taken as a device name as it stands.
  return ModemPort{option, {}};
}

std::optional<std::uint8_t> CompressionOption(const std::string& bits) {
  if (bits == "celp") return ZvdByte(ZvdCompression::kCelp);
  if (bits == "2") return ZvdByte(ZvdCompression::kAdpcm2);
  if (bits == "3") return ZvdByte(ZvdCompression::kAdpcm3);
  return std::nullopt;
}

std::uint8_t SetupCompression(const std::optional<Config>& config) {
  // No setup counts as format 0; a format that maps to no compression falls back to 2-bit ADPCM.
  const auto setup = CompressionFromAdpcmFormat(config ? config->AdpcmFormat : 0);
  return ZvdByte(setup.value_or(ZvdCompression::kAdpcm2));
}

}  // namespace varkel::settings
