// The configuration loader on a file of any length and content. A record it
// accepts must come back byte for byte when saved, and the values that the
// main program computes from it at once (the saver's deadline) must not
// overflow whatever the file holds.
#include "app/saverdeadline.h"
#include "fuzz_support.h"
#include "settings/config.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& dir = varkel::fuzz::Scratch();
  std::error_code ec;
  const auto config = varkel::settings::ReadConfigFile(dir.Put("cfg", data, size), ec);
  if (size != varkel::settings::kConfigBytes) {
    if (config || ec != std::errc::invalid_argument) std::abort();
    return 0;
  }
  if (!config) std::abort();
  const auto bytes = varkel::settings::EncodeConfig(*config);
  if (!std::equal(bytes.begin(), bytes.end(), data)) std::abort();
  varkel::settings::Config coupled = *config;
  varkel::settings::CoupleNone(coupled, config->Irq == varkel::settings::kIrqNone);
  if ((coupled.Port == varkel::settings::kPortNone) != (coupled.Irq == varkel::settings::kIrqNone)) std::abort();
  for (varkel::Ticks now : {varkel::Ticks{0}, varkel::Ticks{1}, varkel::app::kTicksPerMinute * 60 * 24 * 365}) {
    const varkel::Ticks deadline = varkel::app::NextSaverDeadline(now, config->SaverDelay);
    varkel::app::SaverDue(now, deadline, config->SaverDelay);
  }
  varkel::app::SaverIdleTicks(config->SaverDelay);
  return 0;
}
