// celpin: codes a VOC file of 8-bit samples at about 9600 samples/s into a
// CELP ZVD file. It takes no arguments: the two file names come one a line
// on standard input, so that the main program can drive it from a work file.
#include <cstdio>
#include <string>

#include "celp/celp_console.h"
#include "celp/celp_encoder.h"
#include "celp/celp_program.h"
#include "celp/celp_voc.h"
#include "core/refusal.h"
#include "core/status.h"
#include "core/voc_blocks.h"
#include "core/voc_codec.h"
#include "core/voc_samples.h"
#include "platform/files.h"

namespace varkel::celp {
namespace {

constexpr const char* kProgram = "celpin";

// A source the coder cannot code is refused before the output is created,
// so that an earlier output file stays as it was.
bool Acceptable(CoderFiles& files) {
  std::error_code ec;
  const VocConvStatus status = TestVocSource(files.in, ec);
  if (status == VocConvStatus::kOk) return files.in.Seek(0, ec);
  std::fflush(stdout);
  if (ec) {
    ReportIoError(kProgram, files.inName, ec);
  } else {
    std::string_view why = TrimmedMessage(StatusMessage(status));
    while (!why.empty() && why.back() == ' ') why.remove_suffix(1);
    std::string detail = status == VocConvStatus::kBadRate ? VocRateRefusal(files.inName) : "";
    if (!detail.empty()) detail = " (" + detail + ")";
    std::fprintf(stderr, "%s: %s %.*s%s\n", kProgram, files.inName.c_str(), static_cast<int>(why.size()),
                 why.data(), detail.c_str());
  }
  return false;
}

int Run() {
  CoderFiles files;
  if (const int code = OpenCoderFiles(kProgram, "\nEnter SB input file name ?",
                                      "\nEnter CELP 9600bps output file name ?", files, Acceptable))
    return code;
  std::error_code ec;
  const std::uint64_t size = files.in.Size(ec);
  FileInput input(files.in, size);
  ByteReader reader(input, 1 << 16);
  std::uint8_t header[kVocFileHeaderSize];
  const std::size_t got = reader.Read(header, sizeof header);
  EchoHeader(header, got);
  reader.Seek(VocFirstBlock({header, got}, size));

  FileOutput sink(files.out.Handle());
  ByteWriter writer(sink);
  writer.Put(kCelpZvdHeader.data(), kCelpZvdHeader.size());
  CelpEncoder encoder([&writer](const celpcode& frame) {
    if ((frame[0] >> 6) != kFrameMarker) std::printf("\nsync error, celpcode[0]=%d", frame[0]);
    writer.Put(frame.data(), frame.size());
  });
  // An unknown block or data that ends inside a block ends the file with
  // the frames coded so far, as a normal end does.
  ReadVocSamples(reader, {.stopAtUnknown = true}, [&encoder](const std::uint8_t* p, std::size_t n) {
    encoder.Push(p, n);
    return true;
  });

  return FinishCoderFiles(kProgram, files, ec ? ec : reader.Error(), writer);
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
