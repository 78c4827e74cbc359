// One VOC file into one WAVE file: open, check, ask, create, header,
// blocks, header again, close (or delete).
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "wavmaker/command_line.h"

namespace varkel::wave {

// What became of one file. Every kind but WriteFailed lets a wildcard run go
// on with the next file.
enum class FileResult {
  Converted,
  Declined,      // the target exists and was not to be overwritten
  SourceFailed,  // the source could not be opened or read
  Refused,       // not a VOC file, or a WAVE that would pass 4 GB
  SameFile,      // the target is the source itself
  TargetFailed,  // the target could not be created
  WriteFailed,   // "Disk full.": ends a wildcard run
};

// The suite's exit code for the result. (The old program ended with 128
// after a conversion, 255 for a full disk and 0 for everything else; the
// main program never read those codes, only whether the start succeeded.)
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
  // Set (-y, -n): the answer, given without a question.
  std::optional<bool> overwrite;
};

FileResult ConvertFile(const FileNames& names, const WaveOptions& options, Console& console);

}  // namespace varkel::wave
