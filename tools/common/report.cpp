#include "tools/common/report.h"

#include <cstdio>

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
      std::fprintf(stderr, "%s: %s\n", source.c_str(),
                   std::string(TrimmedMessage(StatusMessage(status))).c_str());
      return status == VocConvStatus::kSameFile ? kExitUsage : kExitRefused;
    }
  }
}

}  // namespace varkel::tools
