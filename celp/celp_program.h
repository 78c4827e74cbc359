// What celpin and celpout share: asking for the two files, opening them,
// and refusing to write over the file being read.
#pragma once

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
bool OpenCoderFiles(std::string_view program, std::string_view in_prompt,
                    std::string_view out_prompt, CoderFiles& files);

// Ends a run: a read or write failure is reported and the partial output
// removed; otherwise the output is kept. Returns the exit code.
int FinishCoderFiles(std::string_view program, CoderFiles& files, const FileSource& source,
                     const FileSink& sink, BufferedWriter& writer);

// The programs take no arguments: --help prints the usage, anything else
// prints it to standard error. Out of memory gives the old message.
int CoderMain(int argc, char** argv, const char* usage, int (*run)());

}  // namespace varkel::celp
