// What a player sends to the sound device, worked out from a VOC or WAV file
// before the first sample is played: a file that cannot be played is refused
// before any sound comes out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace varkel {

// Small, since a file of many tiny blocks has as many segments.
struct Segment {
  enum class Kind : std::uint8_t { kSamples, kSilence, kText };
  Kind kind = Kind::kSamples;
  std::uint8_t channels = 1;  // samples: 1 or 2
  std::uint8_t bits = 8;      // samples: 8 (unsigned) or 16 (signed)
  std::uint32_t rate = 0;     // samples per second (samples, silence)
  std::uint64_t offset = 0;   // samples: file position of the first frame;
                              // text: index into SoundPlan::texts
  std::uint64_t frames = 0;   // frames of samples, or samples of silence
};

// Segments [first, end) are played `plays` times in a row. Loops never
// overlap and are sorted.
struct Loop {
  std::size_t first = 0;
  std::size_t end = 0;
  std::uint32_t plays = 1;
};

struct SoundPlan {
  std::vector<Segment> segments;
  std::vector<Loop> loops;
  // The text blocks' bytes, code page 437.
  std::vector<std::string> texts;
  // Things about the file the user may want to know; playing goes on.
  std::vector<std::string> warnings;

  // Playing time in seconds, repeats included.
  double Seconds() const;
};

}  // namespace varkel
