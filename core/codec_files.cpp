#include "core/codec_files.h"

#include <utility>

namespace varkel {

OpenOutcome OpenCodecFiles(CodecFiles& f, std::string_view source, std::string_view target,
                           OutputFile* stream, TargetNames names, WorkingFile working) {
  return OpenCodecFiles(f, File(), source, target, stream, names, working);
}

OpenOutcome OpenCodecFiles(CodecFiles& f, File&& source, std::string_view source_name, std::string_view target,
                           OutputFile* stream, TargetNames names, WorkingFile working) {
  f.sourceName = std::string(source_name);
  f.targetName = stream ? std::string("-") : std::string(target);
  f.source = source.IsOpen() ? std::move(source) : File::OpenRead(source_name, f.error);
  if (!f.error) f.sourceSize = f.source.Size(f.error);
  if (f.error) {
    f.errorFile = f.sourceName;
    f.source = File();
    return OpenOutcome::kSourceFailed;
  }
  if (stream) {
    f.target = std::move(*stream);
    f.opened = true;
    return OpenOutcome::kOk;
  }
  f.target = OutputFile::Create(target, f.error, &f.source, names, working);
  if (f.error) {
    f.errorFile = f.targetName;
    f.source = File();
    if (f.error == SameFileError()) {
      f.error.clear();
      return OpenOutcome::kSameFile;
    }
    return OpenOutcome::kTargetFailed;
  }
  f.opened = true;
  return OpenOutcome::kOk;
}

const std::string& WorkingPath(const CodecFiles& f) {
  static const std::string kNone;
  return f.target.InPlace() ? kNone : f.target.Path();
}

Writes TargetWrites(const CodecFiles& f) {
  return f.target.InPlace() ? Writes::kInline : Writes::kBackground;
}

void CloseCodecFiles(CodecFiles& f, bool keep_target) {
  std::error_code ignored;
  f.source.Close(ignored);
  f.opened = false;
  if (!keep_target) {
    f.target.Discard();
    return;
  }
  std::error_code ec;
  if (!f.target.Commit(ec) && !f.error) {
    f.error = ec;
    f.errorFile = f.targetName;
  }
}

}  // namespace varkel
