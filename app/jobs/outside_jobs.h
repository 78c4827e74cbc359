// The jobs that run the suite's converter programs, and the resampling job:
// WAV to VOC through wav2voc (job 13), VOC to WAV through wavmaker (job 14),
// VOC to 9600 samples/s (job 2).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/session.h"

namespace varkel::app {

std::uint16_t WavToVocOutside(Session& session, ProgressBar* bar);
std::uint16_t VocToWavOutside(Session& session, ProgressBar* bar);
std::uint16_t ResampleVocJob(Session& session, ProgressBar* bar);

// The argument vectors the helpers get: the user's name is one argument,
// whatever it holds.
std::vector<std::string> Wav2VocArguments(const std::string& source);
std::vector<std::string> WavmakerArguments(const std::string& source);

}  // namespace varkel::app
