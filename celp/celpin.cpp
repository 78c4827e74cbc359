// celpin: codes a VOC file of 8-bit samples at about 9600 samples/s into a
// CELP ZVD file. It takes no arguments: the two file names come one a line
// on standard input, so that the main program can drive it from a work file.
#include <cstdio>
#include <string>

#include "celp/celp_console.h"
#include "celp/celp_encoder.h"
#include "celp/celp_io.h"
#include "celp/celp_program.h"
#include "celp/celp_voc.h"
#include "platform/files.h"

namespace varkel::celp {
namespace {

constexpr const char* kProgram = "celpin";

int Run() {
  CoderFiles files;
  if (const int code = OpenCoderFiles(kProgram, "\nEnter SB input file name ?",
                                       "\nEnter CELP 9600bps output file name ?", files))
    return code;
  FileSource source(files.in);
  BufferedReader reader(source);
  std::uint8_t header[kVocHeaderBytes];
  EchoHeader(header, reader.Take(header, sizeof header));  // not checked

  FileSink sink(files.out.file());
  BufferedWriter writer(sink);
  writer.Put(kCelpZvdHeader.data(), kCelpZvdHeader.size());
  CelpEncoder encoder([&writer](const celpcode& frame) {
    if ((frame[0] >> 6) != kFrameMarker) std::printf("\nsync error, celpcode[0]=%d", frame[0]);
    writer.Put(frame.data(), frame.size());
  });
  // A bad block or data that ends inside a block ends the file with the
  // frames coded so far, as a normal end does.
  WalkVocSamples(reader, [&encoder](const std::uint8_t* p, std::size_t n) {
    encoder.Push(p, n);
    return true;
  });

  return FinishCoderFiles(kProgram, files, source, sink, writer);
}

}  // namespace
}  // namespace varkel::celp

int main(int argc, char** argv) {
  return varkel::celp::CoderMain(
      argc, argv, "celpin",
      "Usage: celpin < NAMES\n"
      "\n"
      "Codes a VOC file (8-bit, 9174 to 10101 samples/s) into a CELP ZVD file.\n"
      "Reads the input and the output file name from standard input, one a line:\n"
      "  printf '%s\\n' speech.voc speech.zvd | celpin\n"
      "\n"
      "  -h, --help  this text\n"
      "  --version   the version\n",
      varkel::celp::Run);
}
