// The two files of one conversion, for the converter units and the programs
// that convert as they do: the source opened, the target created through the
// output policy (written under a working name beside it, it takes the
// target's name only when the conversion succeeded, so that a failed or
// aborted conversion leaves an earlier file as it was).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "core/byte_io.h"
#include "platform/output_file.h"

namespace varkel {

enum class OpenOutcome { kOk, kSourceFailed, kTargetFailed, kSameFile };

struct CodecFiles {
  std::string sourceName;
  std::string targetName;
  File source;
  OutputFile target;  // the working file, the stream, or the device written in place
  std::uint64_t sourceSize = 0;
  std::error_code error;
  std::string errorFile;
  bool opened = false;  // a conversion may run once
};

// Opens the source; then creates the target, or takes the given stream.
OpenOutcome OpenCodecFiles(CodecFiles& f, std::string_view source, std::string_view target,
                           OutputFile* stream, TargetNames names = TargetNames::kDos,
                           WorkingFile working = WorkingFile::kNamed);
// The same over a source its caller has open already (`source_name` names
// it): a file is read through one descriptor from the kind check to the
// codec. One that is not open is opened by its name, so that the failure is
// told as ever.
OpenOutcome OpenCodecFiles(CodecFiles& f, File&& source, std::string_view source_name, std::string_view target,
                           OutputFile* stream, TargetNames names = TargetNames::kDos,
                           WorkingFile working = WorkingFile::kNamed);

// The working file being written now; empty when the target is written in
// place (a stream or a device), which nobody may remove.
const std::string& WorkingPath(const CodecFiles& f);

// A result that goes to a file is written in the background; a stream or a
// device is written as it comes, so that a reader that goes away ends the
// program as before.
Writes TargetWrites(const CodecFiles& f);

// The status enums of both units name the outcomes of an open alike.
template <class S>
S StatusOfOpen(OpenOutcome o) {
  switch (o) {
    case OpenOutcome::kOk: return S::kOk;
    case OpenOutcome::kSourceFailed: return S::kReadFailed;
    case OpenOutcome::kTargetFailed: return S::kWriteFailed;
    case OpenOutcome::kSameFile: return S::kSameFile;
  }
  return S::kReadFailed;
}

// Ends a conversion: the source closed; the target put in place (keep) or
// the working file removed.
void CloseCodecFiles(CodecFiles& f, bool keep_target);

}  // namespace varkel
