// What celpin and celpout share: asking for the two files, opening them,
// and refusing to write over the file being read.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "celp/celp_io.h"
#include "platform/output_file.h"

namespace varkel::celp {

// Asks for the input name and opens it, then for the output name and creates
// it. On failure reports "File open error !" with the reason and returns false.
struct CoderFiles {
  std::string in_name, out_name;  // as typed, for the messages
  File in;
  OutputFile out;
};
// `accept`, when given, looks at the opened input before the output is
// created; when it says no, nothing is created and an earlier file of the
// output's name stays as it was.
bool OpenCoderFiles(std::string_view program, std::string_view in_prompt,
                    std::string_view out_prompt, CoderFiles& files,
                    const std::function<bool(CoderFiles&)>& accept = {});

// Exit code of a source the coder refuses (no VOC file, a rate or packing
// it does not code), the code the other tools give for a refused source.
inline constexpr int kSourceRefused = 3;

// Ends a run: a read or write failure is reported and the partial output
// removed; otherwise the output is kept. Returns the exit code.
int FinishCoderFiles(std::string_view program, CoderFiles& files, const std::error_code& source_error,
                     const FileSink& sink, BufferedWriter& writer);

// The programs take no arguments: --help prints the usage, anything else
// prints it to standard error. Out of memory gives the old message.
int CoderMain(int argc, char** argv, const char* usage, int (*run)());

}  // namespace varkel::celp
