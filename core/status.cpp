/*
 * Maps the raw status numbers, which both converter units share, to message texts and to classes,
 * and the classes to exit codes. Each public overload casts its enum to the raw byte first, so one
 * table serves both units and also takes values that have no enumerator. Only status 2 needs a
 * text of its own in each unit.
 */
#include "core/status.h"

#include "platform/cli.h"

namespace varkel {

namespace {

// Texts shared by both units; the old ones exactly as the main program showed
// them, the new ones in the same manner.
std::string_view CommonMessage(std::uint8_t status) {
  // Status 2 is absent because the StatusMessage overloads answer it before they come here; 0 and
  // 255 fall to the empty default.
  switch (status) {
    case 1: return "  has an invalid samplingrate! ";
    case 3: return "  is not a valid ZyXEL File ! ";
    case 4: return "  uses an unsupported compression! ";
    case 250: return "  needs the CELP coder, which is not available! ";
    case 251: return "  is the target file as well! ";
    case 253: return "  could not be read! ";
    case 254: return "  could not be written! ";
    default: return {};
  }
}

StatusClass ClassOfRaw(std::uint8_t status) {
  switch (status) {
    case 0: return StatusClass::kOk;
    case 1: case 2: case 3: case 4: return StatusClass::kBadSource;
    case 250: return StatusClass::kCelpUnavailable;
    case 251: return StatusClass::kSameFile;
    case 253: return StatusClass::kReadFailed;
    case 254: return StatusClass::kWriteFailed;
    case 255: return StatusClass::kAborted;
    // A raw code from the CELP hand-over, such as 7, ends here.
    default: return StatusClass::kFailed;
  }
}

}  // namespace

StatusClass ClassOf(VocConvStatus status) { return ClassOfRaw(static_cast<std::uint8_t>(status)); }
StatusClass ClassOf(WavConvStatus status) { return ClassOfRaw(static_cast<std::uint8_t>(status)); }

int ExitCodeOf(StatusClass status) {
  switch (status) {
    case StatusClass::kOk: return cli::kExitOk;
    case StatusClass::kSameFile: return cli::kExitUsage;
    case StatusClass::kReadFailed: return cli::kExitSource;
    case StatusClass::kWriteFailed: return cli::kExitWrite;
    // Bad sources, a missing CELP encoder, an abort and unknown raw codes share this exit code.
    default: return cli::kExitRefused;
  }
}

std::string_view StatusMessage(VocConvStatus status) {
  if (status == VocConvStatus::kBadVoc) return "  is not a valid VoiceFile ! ";
  return CommonMessage(static_cast<std::uint8_t>(status));
}

std::string_view StatusMessage(WavConvStatus status) {
  if (status == WavConvStatus::kBadWav) return "  is not a valid WAVE-File ! ";
  return CommonMessage(static_cast<std::uint8_t>(status));
}

// Trailing blanks stay. The result points into the caller's text and lives no longer than that
// does.
std::string_view TrimmedMessage(std::string_view message) {
  while (!message.empty() && message.front() == ' ') message.remove_prefix(1);
  return message;
}

}  // namespace varkel
