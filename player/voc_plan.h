// The block walk of a VOC file as a player needs it.
#pragma once

#include <optional>
#include <string>

#include "platform/files.h"
#include "player/sound_plan.h"

namespace varkel {

// Walks the blocks of a VOC file and returns what to play, or nullopt with
// the reason in `error` (not a VOC file, packed sound data, a damaged
// block). Lengths that promise more than the file holds end the walk at the
// file's real end, with a warning.
//
// Repeats: the blocks between a repeat start with count n and the next
// repeat end are played n + 1 times. So that no file plays forever, an
// endless repeat (count 0xFFFF) plays its blocks once, a repeat start
// without an end repeats nothing, a repeat start inside an open repeat is
// ignored (the format has no nesting), and a repeat end without a start is
// ignored; each of these adds a warning.
std::optional<SoundPlan> ReadVocPlan(File& file, std::string& error);

}  // namespace varkel
