// The chunk walk of a RIFF WAVE file as a player needs it.
#pragma once

#include <optional>
#include <string>

#include "platform/files.h"
#include "player/sound_plan.h"

namespace varkel {

// Finds the format and data chunks of an uncompressed PCM WAVE file (8 or
// 16 bits, mono or stereo) and returns the data as one segment at the file's
// sample rate, or nullopt with the reason in `error`. The data chunk's size
// is honoured where the file holds that much; a size that promises more
// ends at the file's real end, with a warning.
std::optional<SoundPlan> ReadWavPlan(File& file, std::string& error);

}  // namespace varkel
