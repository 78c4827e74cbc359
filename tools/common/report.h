// How the command-line tools report a conversion's end on standard error.
#pragma once

#include <string>

#include "core/status.h"
#include "core/voc_codec.h"

namespace varkel::tools {

// Exit codes of Zvdpack and Zvdunpak.
enum ExitCode : int {
  kExitOk = 0,
  kExitUsage = 1,
  kExitNotFound = 2,  // also a source that cannot be read
  kExitRefused = 3,   // the converter's status was not 0
  kExitWrite = 4,     // the target could not be written
};

// Reports a failed conversion on standard error (nothing for success) and
// gives the exit code. A failed conversion leaves no target.
int FinishConversion(const VocCodec& codec, VocConvStatus status, const std::string& source);

}  // namespace varkel::tools
