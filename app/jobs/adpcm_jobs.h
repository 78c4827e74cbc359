// The work procedures of the ADPCM conversion jobs: ZVD to VOC (job 1), VOC
// to ZVD (3), ZVD to WAV (4) and WAV to ZVD (5). Each converts the current
// choice into "NONAME" with the target extension in the current directory,
// reports a bad source or an abort in a message box, and leaves the output
// only when the conversion succeeded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/session.h"

namespace varkel::app {

inline constexpr std::uint16_t kJobDone = 11;

std::uint16_t ConvertZvdToVoc(Session& session, ProgressBar* bar);
std::uint16_t ConvertVocToZvd(Session& session, ProgressBar* bar);
std::uint16_t ConvertZvdToWav(Session& session, ProgressBar* bar);
std::uint16_t ConvertWavToZvd(Session& session, ProgressBar* bar);

// The box for a source the converters refuse: "  Inputfile (NAME)  " and
// the unit's message ("  has an invalid samplingrate! " and the others).
void ReportBadSource(const std::string& source, std::string_view message);

}  // namespace varkel::app
