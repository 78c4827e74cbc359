// Outcomes of the converter units and the messages the programs show for them.
//
// The message texts are shown after the source's name, exactly as they stand,
// leading blanks included (the main program's boxes); the command-line
// programs strip the leading blanks with TrimmedMessage.
#pragma once

#include <cstdint>
#include <string_view>

namespace varkel {

// Status of the VOC converter unit (ZvdToVoc, VocToZvd). The CELP hand-over of
// VocToZvd may also leave the raw start code of the coder program here.
enum class VocConvStatus : std::uint8_t {
  kOk = 0,
  kBadRate = 1,                 // a sound block's time constant outside 147 to 157
  kBadVoc = 2,                  // no VOC signature, or a packed sound block
  kBadZvd = 3,                  // ZVD header not "ZyXEL" and 2
  kUnsupportedCompression = 4,  // CELP or unknown ZVD compression
  kCelpUnavailable = 250,       // VOC to CELP ZVD asked, but no CELP encoder is registered
  kSameFile = 251,              // source and target are one file
  kReadFailed = 253,            // the source could not be opened or read (see the codec's Error)
  kWriteFailed = 254,           // the target could not be created or written; it is removed
  kAborted = 255,               // set by the main program's jobs after an abort, never by the unit
};

// Status of the WAV converter unit (ZvdToWav, WavToZvd).
enum class WavConvStatus : std::uint8_t {
  kOk = 0,
  kBadRate = 1,                 // sample rate or byte rate outside 10000 to 12000
  kBadWav = 2,                  // not the one supported WAVE layout
  kBadZvd = 3,                  // ZVD header not "ZyXEL" and 2
  kUnsupportedCompression = 4,  // CELP or unknown ZVD compression
  kSameFile = 251,
  kReadFailed = 253,
  kWriteFailed = 254,
  kAborted = 255,
};

// What a status of either unit comes to, whoever reports it: both units give
// the same numbers the same meaning, and any other raw value is kFailed.
enum class StatusClass : std::uint8_t {
  kOk,
  kBadSource,        // 1 to 4: the source is none the unit takes
  kCelpUnavailable,  // 250
  kSameFile,         // 251
  kReadFailed,       // 253
  kWriteFailed,      // 254
  kAborted,          // 255
  kFailed,           // a raw value of the CELP hand-over
};
StatusClass ClassOf(VocConvStatus status);
StatusClass ClassOf(WavConvStatus status);

// The command-line programs' exit code for it: the suite's table.
int ExitCodeOf(StatusClass status);

// "  is not a valid VoiceFile ! ", "  has an invalid samplingrate! ",
// "  is not a valid ZyXEL File ! ", "  uses an unsupported compression! ",
// and texts of the same kind for the failures the old units did not know.
// Empty for kOk, kAborted and any raw value without a text.
std::string_view StatusMessage(VocConvStatus status);
// The same with "  is not a valid WAVE-File ! " for status 2.
std::string_view StatusMessage(WavConvStatus status);

// The message without its leading blanks, for a line after a file name.
std::string_view TrimmedMessage(std::string_view message);

// The abort box's text of the main program's conversion jobs.
inline constexpr std::string_view kAbortMessage = "  Conversion aborted  \r   by User! \r";

}  // namespace varkel
