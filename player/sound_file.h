// Opening a sound file for the players: VOC or WAV, told apart by content.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "player/sound_plan.h"

namespace varkel {

struct SoundFile {
  File file;
  SoundPlan plan;
};

// Opens `name` (resolved DOS-style) and reads its plan. On failure returns
// nullopt and a message that starts with the name; `refused` (if given) tells
// a file that was read but is no sound file this player takes from one that
// could not be read.
std::optional<SoundFile> OpenSoundFile(std::string_view name, std::string& error, bool* refused = nullptr);

}  // namespace varkel
