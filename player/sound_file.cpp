/*
 * Picks the plan reader by the first four bytes, so the name's extension plays no part, and
 * returns the open file together with its plan.
 */
#include "player/sound_file.h"

#include <cstring>

#include "player/voc_plan.h"
#include "player/wav_plan.h"

namespace varkel {

std::optional<SoundFile> OpenSoundFile(std::string_view name, std::string& error, bool* refused) {
  if (refused) *refused = false;
  std::error_code ec;
  SoundFile sound{File::OpenRead(name, ec), {}};
  if (ec) {
    error = std::string(name) + ": " + ErrorText(ec);
    return std::nullopt;
  }
  char magic[4] = {};
  std::size_t got = sound.file.Read(magic, sizeof magic, ec);
  if (ec) {
    error = std::string(name) + ": " + ErrorText(ec);
    return std::nullopt;
  }
  std::string why;
  std::optional<SoundPlan> plan;
  if (got == sizeof magic && std::memcmp(magic, "RIFF", 4) == 0)
    plan = ReadWavPlan(sound.file, why);
  else if (got == sizeof magic && std::memcmp(magic, "Crea", 4) == 0)
    plan = ReadVocPlan(sound.file, why);
  else
    why = "not a VOC or WAVE file";
  if (!plan) {
    // Reached when no signature matched, when the file has fewer than four bytes, or when the
    // chosen reader gave no plan; the earlier failures leave refused false.
    if (refused) *refused = true;
    error = std::string(name) + ": " + why;
    return std::nullopt;
  }
  sound.plan = std::move(*plan);
  return sound;
}

}  // namespace varkel
