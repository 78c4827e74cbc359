// The job codes of the main program. A job window runs the work procedure
// its code names, and shows by the code's range a progress bar (up to
// kJobPlayVocSb), a playing line (up to kJobPlayWavSpeaker) or a
// converting line.
#pragma once

#include <cstdint>

namespace varkel::app {

using JobCode = std::uint8_t;

inline constexpr JobCode kJobZvdToVoc = 1;
inline constexpr JobCode kJobResampleVoc = 2;
inline constexpr JobCode kJobVocToZvd = 3;
inline constexpr JobCode kJobZvdToWav = 4;
inline constexpr JobCode kJobWavToZvd = 5;
inline constexpr JobCode kJobPlayVocSb = 10;
inline constexpr JobCode kJobPlayVocSpeaker = 11;
inline constexpr JobCode kJobPlayWavSpeaker = 12;
inline constexpr JobCode kJobWavToVoc = 13;  // through wav2voc
inline constexpr JobCode kJobVocToWav = 14;  // through wavmaker
inline constexpr JobCode kJobCelpVocToZvd = 15;
inline constexpr JobCode kJobCelpZvdToVoc = 16;

}  // namespace varkel::app
