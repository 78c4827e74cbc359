// How the command-line tools report a conversion's end on standard error.
#pragma once

#include <string>

#include "core/status.h"
#include "platform/cli.h"
#include "core/voc_codec.h"

namespace varkel::tools {

// Exit codes of Zvdpack and Zvdunpak: the suite's table.
using cli::kExitOk;
using cli::kExitRefused;
using cli::kExitUsage;
using cli::kExitWrite;
inline constexpr int kExitNotFound = cli::kExitSource;  // also a source that cannot be read

// Reports a failed conversion on standard error (nothing for success) and
// gives the exit code. A failed conversion leaves no target.
int FinishConversion(const VocCodec& codec, VocConvStatus status, const std::string& source);

}  // namespace varkel::tools
