#include "tools/common/report.h"

#include <cstdio>

#include "core/refusal.h"
#include "platform/files.h"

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

}  // namespace varkel::tools
