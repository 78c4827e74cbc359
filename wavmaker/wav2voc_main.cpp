// wav2voc: a RIFF WAVE file into a VOC file, for the main program's
// WAV-to-VOC command.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/cli.h"
#include "platform/output_file.h"
#include "core/byte_io.h"
#include "wavmaker/wav_to_voc.h"

namespace {

using namespace varkel;
using namespace varkel::wave;

constexpr const char* kProgram = "wav2voc";

const char kHelp[] =
    "Usage: wav2voc SOURCE.wav TARGET.voc\n"
    "\n"
    "Converts a RIFF WAVE file into a Creative Voice File with one 8-bit sound\n"
    "block at the time constant nearest the WAVE's rate (4000 to 44100 samples\n"
    "per second). 16-bit and stereo sources are reduced to 8-bit mono.\n"
    "\n"
    "  -h, --help  this text\n"
    "  --version   the version\n";

// Returns the code it was given, so that a caller can report and leave main in one statement.
int Fail(int code, const std::string& name, const std::string& why) {
  std::fprintf(stderr, "%s: %s: %s\n", kProgram, name.c_str(), why.c_str());
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto code = cli::AnswerStandardOptions(argc, argv, kProgram, kHelp)) return *code;
  if (argc != 3) return cli::UsageError(kProgram, "give a SOURCE.wav and a TARGET.voc");
  const std::string sourceName = argv[1], targetName = argv[2];

  std::error_code ec;
  const std::string sourcePath = ResolvePath(sourceName).value_or(sourceName);
  File source;
  if (!IsRegularFile(sourcePath)) {
    return Fail(cli::kExitSource, sourceName, ResolvePath(sourceName) ? "not a regular file" : "No such file or directory");
  }
  source = File::OpenRead(sourcePath, ec);
  if (!source.IsOpen()) return Fail(cli::kExitSource, sourceName, ErrorText(ec));
  const std::uint64_t size = source.Size(ec);
  if (ec) return Fail(cli::kExitSource, sourceName, ErrorText(ec));
  FileInput input(source, size);
  ByteReader in(input, 65536);

  WavLayout layout;
  std::string why;
  if (!ParseWav(in, layout, why)) {
    if (in.Error()) return Fail(cli::kExitSource, sourceName, ErrorText(in.Error()));
    return Fail(cli::kExitRefused, sourceName, why);
  }

  OutputFile target = OutputFile::Create(targetName, ec, &source);
  if (ec == SameFileError()) return Fail(cli::kExitUsage, targetName, "is the source file itself");
  if (!target.IsOpen()) return Fail(cli::kExitWrite, targetName, ErrorText(ec));
  FileOutput sink(target.Handle());
  ByteWriter out(sink, Writes::kInline, 65536);
  if (!WriteVoc(in, out, layout)) {
    if (out.Failed()) return Fail(cli::kExitWrite, targetName, ErrorText(out.Error()));
    if (in.Error()) return Fail(cli::kExitSource, sourceName, ErrorText(in.Error()));
    return Fail(cli::kExitRefused, sourceName, "the file ended before its data did");
  }
  if (!target.Commit(ec)) return Fail(cli::kExitWrite, targetName, ErrorText(ec));
  return 0;
}
