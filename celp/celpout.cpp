// celpout: decodes a CELP ZVD file into a VOC file of 8-bit samples at time
// constant 152. It takes no arguments: the two file names come one a line on
// standard input, so that the main program can drive it from a work file.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "celp/celp_console.h"
#include "celp/celp_decoder.h"
#include "celp/celp_io.h"
#include "celp/celp_program.h"
#include "celp/celp_voc.h"
#include "platform/files.h"

namespace varkel::celp {
namespace {

constexpr const char* kProgram = "celpout";

int Run() {
  CoderFiles files;
  if (!OpenCoderFiles(kProgram, "\nEnter CELP 9600bps data file name ?",
                      "\nEnter linear output file name ?", files))
    return 1;
  File& in = files.in;
  OutputFile& out = files.out;
  std::error_code ec;

  FileSource source(in);
  BufferedReader reader(source);
  std::uint8_t header[kZvdHeaderBytes];
  EchoHeader(header, reader.Take(header, sizeof header));  // not checked

  FileSink sink(out.file());
  BufferedWriter writer(sink);
  writer.Put(kVocFileHeader.data(), kVocFileHeader.size());
  VocBlockWriter blocks(writer);
  CelpDecoder decoder;
  celpcode frame;
  DecodedFrame samples;
  // A partial frame at the end is dropped.
  while (reader.Take(frame.data(), frame.size()) == frame.size()) {
    decoder.Decode(frame, samples);
    blocks.Put(samples.data(), samples.size());
  }
  blocks.Finish();

  if (source.error()) {
    ReportIoError(kProgram, files.in_name, source.error());
    out.Discard();
    return 1;
  }
  if (!writer.Flush() || !out.Commit(ec)) {
    ReportIoError(kProgram, files.out_name, sink.error() ? sink.error() : ec);
    out.Discard();
    return 1;
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace
}  // namespace varkel::celp

int main(int argc, char** argv) {
  if (argc > 1) {
    const bool help = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
    std::fputs(
        "Usage: celpout\n"
        "Decodes a CELP ZVD file into a VOC file (8-bit, time constant 152).\n"
        "Reads the input and the output file name from standard input, one a line.\n",
        help ? stdout : stderr);
    return help ? 0 : 2;
  }
  try {
    return varkel::celp::Run();
  } catch (const std::bad_alloc&) {
    std::puts(varkel::celp::kNoMemory);
    return 1;
  }
}
