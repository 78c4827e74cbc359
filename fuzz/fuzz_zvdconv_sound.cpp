// zvdconv's own conversions: the first input byte picks the source's kind,
// the target's kind and the compression; the rest is the source file. The
// header readers (ZVD, RMD), the VOC layout walk, libsndfile's readers and
// the coders all meet whatever the bytes hold; the conversion must end with
// an outcome, leave its source as it was and nothing but its target.
#include <cstdlib>

#include "fuzz_support.h"
#include "tools/zvdconv/convert.h"

namespace {

using varkel::zvdconv::Kind;

constexpr const char* kSources[] = {"in.zvd", "in.rmd", "in.voc", "in.wav", "in.flac", "in.ogg", "in.au", "in.mp3"};
constexpr Kind kTargets[] = {Kind::kZvd, Kind::kRmd, Kind::kVoc, Kind::kFlac};
constexpr const char* kTargetNames[] = {"out.zvd", "out.rmd", "out.voc", "out.flac"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Working copies of RMD data go with the scratch files.
  setenv("TMPDIR", "/dev/shm", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  ++data, --size;
  auto& dir = varkel::fuzz::Scratch();
  dir.Clear();
  const char* source = kSources[choice & 7];
  const std::string in = dir.Put(source, data, size);
  const int t = (choice >> 3) & 3;
  varkel::zvdconv::Options options;
  options.bits = (choice >> 5) % 3 == 0 ? 0 : 2 + (choice >> 5) % 2;
  options.resample = choice & 0x80;
  varkel::zvdconv::ConvertFile(in, dir.Path(kTargetNames[t]), kTargets[t], options);
  dir.ExpectOnly(source, kTargetNames[t]);
  dir.ExpectUnchanged(source, data, size);
  return 0;
}
