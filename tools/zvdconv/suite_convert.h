// The suite's own VOC and WAV containers: the conversions byte for byte as
// zvdpack and varkel make them, and the way a VOC or WAV file outside the
// suite's layout goes to the true-speed path instead.
#pragma once

#include <string>

#include "platform/files.h"
#include "platform/output_file.h"
#include "tools/zvdconv/convert.h"

namespace varkel::zvdconv {

// ZVD into VOC or WAV, or VOC or WAV into ZVD, through the converter units.
// `stream`, when given, is written instead of `target`; `opened`, when
// given, is the source open already, which the conversion takes over.
Outcome ConvertSuite(const Source& source, const std::string& target, Kind to, const Options& options,
                     OutputFile* stream = nullptr, File* opened = nullptr);

// A VOC or WAV source into ZVD or RMD: the suite's conversion for its own
// layout (or with --strict), the true-speed path for any other.
Outcome SuiteIntoModem(const Source& source, const std::string& target, Kind to, const Options& options);

// ZVD or RMD data into the suite's VOC, or into its WAV (a WAV of today with --rate).
Outcome VocOutOfModem(const Source& source, const std::string& target, Kind to, const Options& options);
Outcome WavOutOfModem(const Source& source, const std::string& target, Kind to, const Options& options);

}  // namespace varkel::zvdconv
