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
// nullopt and a message that starts with the name.
std::optional<SoundFile> OpenSoundFile(std::string_view name, std::string& error);

}  // namespace varkel
