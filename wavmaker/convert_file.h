// One VOC file into one WAVE file: open, check, ask, create, header,
// blocks, header again, close (or delete).
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "wavmaker/command_line.h"

namespace varkel::wave {

enum class FileResult {
  Skipped,     // not opened, not a VOC file, declined, not created: exit 0
  Converted,   // exit 128
  WriteFailed, // "Disk full.": exit 255, ends a wildcard run
};

int ExitCode(FileResult r);

struct FileNames {
  std::string source;      // as shown in messages
  std::string sourcePath;  // opened (resolved DOS-style)
  std::string target;      // as shown, and created through CreationPath
};

struct Console {
  std::FILE* out = stdout;   // the messages of the program
  std::FILE* err = stderr;   // the system's reasons
  // Asked when the target exists: shows the question (after taking the
  // terminal out of echo, so that no early key shows) and reads the
  // answer; true = Y. Unset: the question is printed and the answer is N.
  std::function<bool(const std::string& question)> confirmOverwrite;
};

FileResult ConvertFile(const FileNames& names, const WaveOptions& options, Console& console);

}  // namespace varkel::wave
