#include "celp/celp_program.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "celp/celp_console.h"

namespace varkel::celp {

bool OpenCoderFiles(std::string_view program, std::string_view in_prompt,
                    std::string_view out_prompt, CoderFiles& f) {
  std::error_code ec;
  f.in_name = AskName(in_prompt);
  f.in = File::OpenRead(f.in_name, ec);
  if (ec) {
    ReportOpenError(program, f.in_name, ec);
    return false;
  }
  f.out_name = AskName(out_prompt);
  f.out = OutputFile::Create(f.out_name, ec, &f.in);
  if (ec) {
    ReportOpenError(program, f.out_name, ec);
    if (ec == SameFileError())
      std::fprintf(stderr, "%.*s: the output would overwrite the input\n", int(program.size()),
                   program.data());
    return false;
  }
  return true;
}

int FinishCoderFiles(std::string_view program, CoderFiles& files, const FileSource& source,
                     const FileSink& sink, BufferedWriter& writer) {
  std::error_code ec;
  if (source.error()) {
    ReportIoError(program, files.in_name, source.error());
    files.out.Discard();
    return 1;
  }
  if (!writer.Flush() || !files.out.Commit(ec)) {
    ReportIoError(program, files.out_name, sink.error() ? sink.error() : ec);
    files.out.Discard();
    return 1;
  }
  std::fflush(stdout);
  return 0;
}

int CoderMain(int argc, char** argv, const char* usage, int (*run)()) {
  if (argc > 1) {
    const bool help = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
    std::fputs(usage, help ? stdout : stderr);
    return help ? 0 : 2;
  }
  try {
    return run();
  } catch (const std::bad_alloc&) {
    std::puts(kNoMemory);
    return 1;
  }
}

}  // namespace varkel::celp
