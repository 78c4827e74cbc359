// How the command-line tools report a conversion's end on standard error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// --help of Zvdpack and Zvdunpak: their usage lines, then `more`.
std::string HelpText(const std::vector<std::string>& usage, std::string_view more);

// A wrong command line: the usage lines as ever, and the reason on standard
// error. Returns kExitUsage.
int UsageFailure(std::string_view program, const std::vector<std::string>& usage, std::string_view why);

}  // namespace varkel::tools
