// What celpin and celpout share: asking for the two files, opening them,
// and refusing to write over the file being read.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/byte_io.h"
#include "platform/output_file.h"

namespace varkel::celp {

// Asks for the input name and opens it, then for the output name and creates
// it. On failure reports "File open error !" with the reason and returns the
// exit code (the source missing, the target not creatable); 0 when both are
// open.
struct CoderFiles {
  std::string inName, outName;  // as typed, for the messages
  File in;
  OutputFile out;
};
// `accept`, when given, looks at the opened input before the output is
// created; when it says no (having said why), nothing is created, an earlier
// file of the output's name stays as it was, and the result is the exit code
// of a refused source.
int OpenCoderFiles(std::string_view program, std::string_view in_prompt,
                   std::string_view out_prompt, CoderFiles& files,
                   const std::function<bool(CoderFiles&)>& accept = {});

// Ends a run: a read or write failure is reported and the partial output
// removed; otherwise the output is kept. Returns the exit code.
int FinishCoderFiles(std::string_view program, CoderFiles& files, const std::error_code& source_error,
                     ByteWriter& writer);

// The programs take no arguments: --help and --version are answered, anything
// else is a usage error. Out of memory gives the old message.
int CoderMain(int argc, char** argv, const char* program, const char* help, int (*run)());

}  // namespace varkel::celp
