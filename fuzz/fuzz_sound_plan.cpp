// The players' readers of VOC and WAVE files (the first input byte picks
// which): the plan they make must stay inside the file, however far its
// lengths reach, and its playing time must be a number.
#include <cmath>

#include "fuzz_support.h"
#include "player/voc_plan.h"
#include "player/wav_plan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool voc = data[0] & 1;
  ++data, --size;
  auto& dir = varkel::fuzz::Scratch();
  std::error_code ec;
  varkel::File file = varkel::File::OpenRead(dir.Put("in", data, size), ec);
  if (ec) std::abort();
  std::string error;
  const auto plan = voc ? varkel::ReadVocPlan(file, error) : varkel::ReadWavPlan(file, error);
  if (!plan) {
    if (error.empty()) std::abort();  // a refusal says why
    return 0;
  }
  for (const varkel::Segment& s : plan->segments) {
    if (s.kind != varkel::Segment::Kind::kSamples) continue;
    const std::uint64_t frame = std::uint64_t{s.channels} * (s.bits / 8);
    if (frame == 0 || s.offset > size || s.frames > (size - s.offset) / frame) {
      std::fprintf(stderr, "segment past the file: offset %llu, %llu frames of %llu bytes, file %zu\n",
                   static_cast<unsigned long long>(s.offset), static_cast<unsigned long long>(s.frames),
                   static_cast<unsigned long long>(frame), size);
      std::abort();
    }
  }
  for (const varkel::Loop& l : plan->loops)
    if (l.first > l.end || l.end > plan->segments.size()) std::abort();
  if (std::isnan(plan->Seconds())) std::abort();
  return 0;
}
