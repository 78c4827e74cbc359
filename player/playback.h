// Plays a sound plan through a sample sink.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "player/pcm_output.h"
#include "player/sound_plan.h"
#include "player/speaker_filter.h"

namespace varkel {

struct PlaybackHooks {
  // A text block reached; shown on the first pass through a repeat only.
  std::function<void(std::string_view cp437)> onText;
  // After each piece written: seconds played so far and in all.
  std::function<void(double played, double total)> onProgress;
};

// Sends the plan's samples from `file` to `sink` as 8-bit unsigned mono:
// silence as samples of 128, repeats played out, stereo and 16-bit data
// mixed down, everything through `filter`. A silence block at another rate
// than the sound around it lasts as long at the rate being played. Stops
// between pieces when a stop is requested.
PlayStatus PlayPlan(const SoundPlan& plan, File& file, SampleSink& sink, SpeakerFilter& filter,
                    const PlaybackHooks& hooks, std::string& error);

}  // namespace varkel
