// wav2voc: a RIFF WAVE file into a VOC file, for the main program's
// WAV-to-VOC command.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/output_file.h"
#include "wavmaker/byte_stream.h"
#include "wavmaker/wav_to_voc.h"

namespace {

using namespace varkel;
using namespace varkel::wave;

constexpr int kFileError = 1;
constexpr int kUsageError = 2;
constexpr int kRefused = 3;

const char kHelp[] =
    "Usage: wav2voc SOURCE.wav TARGET.voc\n"
    "\n"
    "Converts a RIFF WAVE file into a Creative Voice File with one 8-bit sound\n"
    "block at the time constant nearest the WAVE's rate (4000 to 44100 samples\n"
    "per second). 16-bit and stereo sources are reduced to 8-bit mono.\n"
    "\n"
    "Exit status: 0 converted, 1 a file could not be read or written,\n"
    "2 wrong arguments, 3 a source that is not a supported WAVE file.\n";

int Fail(int code, const std::string& name, const std::string& why) {
  std::fprintf(stderr, "wav2voc: %s: %s\n", name.c_str(), why.c_str());
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (argc != 3) {
    std::fputs("Usage: wav2voc SOURCE.wav TARGET.voc (wav2voc --help for more)\n", stderr);
    return kUsageError;
  }
  const std::string sourceName = argv[1], targetName = argv[2];

  std::error_code ec;
  const std::string sourcePath = ResolvePath(sourceName).value_or(sourceName);
  File source;
  if (!IsRegularFile(sourcePath)) {
    return Fail(kFileError, sourceName, ResolvePath(sourceName) ? "not a regular file" : "No such file or directory");
  }
  source = File::OpenRead(sourcePath, ec);
  if (!source.IsOpen()) return Fail(kFileError, sourceName, ErrorText(ec));
  const std::uint64_t size = source.Size(ec);
  if (ec) return Fail(kFileError, sourceName, ErrorText(ec));
  FileSource in(source, size, 65536);

  WavLayout layout;
  std::string why;
  if (!ParseWav(in, layout, why)) {
    if (in.Failed()) return Fail(kFileError, sourceName, ErrorText(in.error()));
    return Fail(kRefused, sourceName, why);
  }

  OutputFile target = OutputFile::Create(targetName, ec, &source);
  if (ec == SameFileError()) return Fail(kFileError, targetName, "is the source file itself");
  if (!target.IsOpen()) return Fail(kFileError, targetName, ErrorText(ec));
  FileSink out(target.file(), 65536);
  if (!WriteVoc(in, out, layout)) {
    if (out.Failed()) return Fail(kFileError, targetName, ErrorText(out.error()));
    if (in.Failed()) return Fail(kFileError, sourceName, ErrorText(in.error()));
    return Fail(kFileError, sourceName, "the file ended before its data did");
  }
  if (!target.Commit(ec)) return Fail(kFileError, targetName, ErrorText(ec));
  return 0;
}
