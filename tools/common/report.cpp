/*
 * Turns a conversion's status into a message on standard error and an exit code, and builds the
 * help and usage texts. Read and write failures are reported under the codec's own file and error,
 * other refusals under the source name.
 */
#include "tools/common/report.h"

#include <cstdio>

#include "core/refusal.h"
#include "platform/files.h"
#include "tools/common/screen.h"

namespace varkel::tools {

int FinishConversion(const VocCodec& codec, VocConvStatus status, const std::string& source) {
  switch (status) {
    case VocConvStatus::kOk:
      return kExitOk;
    case VocConvStatus::kReadFailed:
    case VocConvStatus::kWriteFailed:
      std::fprintf(stderr, "%s: %s\n", codec.ErrorFile().c_str(), ErrorText(codec.Error()).c_str());
      return status == VocConvStatus::kReadFailed ? kExitNotFound : kExitWrite;
    default: {
      std::string message(TrimmedMessage(StatusMessage(status)));
      if (status == VocConvStatus::kBadRate) {
        const std::string detail = VocRateRefusal(source);
        // Only a bad rate has such a detail. Trailing spaces go first, so that exactly one stands
        // before the bracket.
        if (!detail.empty()) {
          while (!message.empty() && message.back() == ' ') message.pop_back();
          message += " (" + detail + ")";
        }
      }
      std::fprintf(stderr, "%s: %s\n", source.c_str(), message.c_str());
      return status == VocConvStatus::kSameFile ? kExitUsage : kExitRefused;
    }
  }
}

std::string HelpText(const std::vector<std::string>& usage, std::string_view more) {
  std::string help;
  for (const std::string& line : usage) help += line + "\n";
  return help + "\n" + std::string(more);
}

int UsageFailure(std::string_view program, const std::vector<std::string>& usage, std::string_view why) {
  // stop is false because the exit code has to go back through the caller.
  Usage(usage, false);
  return cli::UsageError(program, why);
}

}  // namespace varkel::tools
