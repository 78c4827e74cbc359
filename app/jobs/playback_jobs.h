// The local playback jobs: a VOC file on the sound card through vplay (job
// 10, whose bar moves with the playing time), a VOC or WAV file with the
// speaker settings through spkplay (jobs 11 and 12).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/session.h"

namespace varkel::app {

std::uint16_t PlayVocOnSb(Session& session, ProgressBar* bar);
std::uint16_t PlayVocOnSpeaker(Session& session, ProgressBar* bar);
std::uint16_t PlayWavOnSpeaker(Session& session, ProgressBar* bar);

// The speaker player's delay value: round(11 x (9615 / rate) x clock) div 10;
// 0 for a file without a rate.
std::int32_t SpeakerDelay(double rate, std::uint16_t pc_clock);

// spkplay's arguments: the name, the delay, 1 and the filter.
std::vector<std::string> SpeakerArguments(const std::string& name, double rate, const settings::Config& settings);

}  // namespace varkel::app
