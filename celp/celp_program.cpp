/*
 * Carries a console coder from its command line to its exit code. CoderMain deals with the
 * arguments and calls run, which opens its files with OpenCoderFiles, converts, and returns what
 * FinishCoderFiles gives; CoderFiles holds names and handles in between.
 */
#include "celp/celp_program.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "celp/celp_console.h"
#include "platform/cli.h"

namespace varkel::celp {

int OpenCoderFiles(std::string_view program, std::string_view in_prompt,
                   std::string_view out_prompt, CoderFiles& f,
                   const std::function<bool(CoderFiles&)>& accept) {
  std::error_code ec;
  f.inName = AskName(in_prompt);
  f.in = File::OpenRead(f.inName, ec);
  if (ec) {
    ReportOpenError(program, f.inName, ec);
    return cli::kExitSource;
  }
  f.outName = AskName(out_prompt);
  // Runs after both names are read, so a refusal still consumes both input lines. It shares the
  // input's read position with the conversion and must rewind what it read.
  if (accept && !accept(f)) return cli::kExitRefused;
  f.out = OutputFile::Create(f.outName, ec, &f.in);
  if (ec) {
    ReportOpenError(program, f.outName, ec);
    if (ec == SameFileError()) {
      std::fprintf(stderr, "%.*s: the output would overwrite the input\n", int(program.size()),
                   program.data());
      return cli::kExitUsage;
    }
    return cli::kExitWrite;
  }
  return cli::kExitOk;
}

int FinishCoderFiles(std::string_view program, CoderFiles& files, const std::error_code& source_error,
                     ByteWriter& writer) {
  std::error_code ec;
  // Comes first because a failed read looks like the end of the data: the output could be written
  // without error and still be short.
  if (source_error) {
    ReportIoError(program, files.inName, source_error);
    files.out.Discard();
    return cli::kExitSource;
  }
  // The commit waits for the flush, which hands over the last buffered bytes; ec is set only if
  // the commit was reached, hence the writer's error is preferred.
  if (!writer.Flush() || !files.out.Commit(ec)) {
    ReportIoError(program, files.outName, writer.Error() ? writer.Error() : ec);
    files.out.Discard();
    return cli::kExitWrite;
  }
  std::fflush(stdout);
  return cli::kExitOk;
}

int CoderMain(int argc, char** argv, const char* program, const char* help, int (*run)()) {
  if (auto code = cli::AnswerStandardOptions(argc, argv, program, help)) return *code;
  if (argc > 1) return cli::UsageError(program, std::string("takes no arguments, not ") + argv[1]);
  try {
    return run();
  } catch (const std::bad_alloc&) {
    // Unwinding has already destroyed run's locals, its open files included, when this prints.
    std::puts(kNoMemory);
    return 1;
  }
}

}  // namespace varkel::celp
