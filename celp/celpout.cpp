// celpout: decodes a CELP ZVD file into a VOC file of 8-bit samples at time
// constant 152. It takes no arguments: the two file names come one a line on
// standard input, so that the main program can drive it from a work file.
#include <array>
#include <cstdio>
#include <string>

#include "celp/celp_console.h"
#include "celp/celp_decoder.h"
#include "celp/celp_program.h"
#include "celp/celp_voc.h"
#include "core/byte_io.h"
#include "core/zvd.h"
#include "platform/files.h"

namespace varkel::celp {
namespace {

constexpr const char* kProgram = "celpout";

// Only a CELP ZVD is decoded: anything else would come out as noise under
// a success. varkel's CELP job hands over CELP files only, so no caller
// relies on the old decoding of any input. Refused before the output is
// created, as celpin does, so that an earlier output file stays.
bool Acceptable(CoderFiles& files) {
  std::error_code ec;
  std::array<std::uint8_t, ZvdHeader::kSize> raw{};
  const std::size_t got = files.in.Read(raw.data(), raw.size(), ec);
  std::fflush(stdout);
  if (ec) {
    ReportIoError(kProgram, files.inName, ec);
    return false;
  }
  const ZvdHeader header = ZvdHeader::From(raw);
  std::string why;
  if (got < raw.size() || !header.IsConvertible())
    why = "is not a ZVD file";
  else if (header.Compression() != 0)
    why = "is not CELP but " + (header.Compression() <= 2 ? std::string(ZvdCompressionName(header.Compression()))
                                                        : "compression " + std::to_string(header.Compression())) +
          "; celpout decodes CELP only";
  if (why.empty()) return files.in.Seek(0, ec);
  std::fprintf(stderr, "%s: %s %s\n", kProgram, files.inName.c_str(), why.c_str());
  return false;
}

int Run() {
  CoderFiles files;
  if (const int code = OpenCoderFiles(kProgram, "\nEnter CELP 9600bps data file name ?",
                                       "\nEnter linear output file name ?", files, Acceptable))
    return code;
  std::error_code ec;
  const std::uint64_t size = files.in.Size(ec);
  FileInput input(files.in, size);
  ByteReader reader(input, 1 << 16);
  std::uint8_t header[kZvdHeaderBytes];
  EchoHeader(header, reader.Read(header, sizeof header));

  FileOutput sink(files.out.Handle());
  ByteWriter writer(sink);
  writer.Put(kVocFileHeader.data(), kVocFileHeader.size());
  VocWriter blocks(writer, kVocLayout);
  blocks.BeginPadded(kVocFill);
  CelpDecoder decoder;
  celpcode frame;
  DecodedFrame samples;
  // A partial frame at the end is dropped.
  while (reader.Read(frame.data(), frame.size()) == frame.size()) {
    decoder.Decode(frame, samples);
    blocks.Put(samples);
  }
  blocks.Finish();

  return FinishCoderFiles(kProgram, files, ec ? ec : reader.Error(), writer);
}

}  // namespace
}  // namespace varkel::celp

int main(int argc, char** argv) {
  return varkel::celp::CoderMain(
      argc, argv, "celpout",
      "Usage: celpout < NAMES\n"
      "\n"
      "Decodes a CELP ZVD file into a VOC file (8-bit, time constant 152).\n"
      "Reads the input and the output file name from standard input, one a line:\n"
      "  printf '%s\\n' speech.zvd speech.voc | celpout\n"
      "\n"
      "  -h, --help  this text\n"
      "  --version   the version\n",
      varkel::celp::Run);
}
