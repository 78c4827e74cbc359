/*
 * Sums a plan's playing time from its segments alone.
 */
#include "player/sound_plan.h"

namespace varkel {

double SoundPlan::Seconds() const {
  // One count per segment, 1 outside loops: 8000 frames at rate 8000 played 3 times add 3 seconds.
  std::vector<std::uint32_t> plays(segments.size(), 1);
  for (const Loop& loop : loops)
    for (std::size_t i = loop.first; i < loop.end && i < plays.size(); ++i) plays[i] = loop.plays;
  double seconds = 0;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const Segment& s = segments[i];
    if (s.kind != Segment::Kind::kText && s.rate > 0)
      seconds += static_cast<double>(s.frames) * plays[i] / s.rate;
  }
  return seconds;
}

}  // namespace varkel
