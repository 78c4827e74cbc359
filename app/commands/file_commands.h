// The sixteen commands of the Convert and Play menus: each asks for its file,
// runs its job (or two, for the convert-then-play commands) and offers to
// save the result.
#pragma once

#include <string>

#include "app/commands.h"
#include "app/session.h"

namespace varkel::app {

// Runs one of kFileCommands, or the recording (which ends in the same save
// prompt); other codes do nothing.
void RunFileCommand(Session& session, Command command);

// The name of the configured compression in the job windows: "2Bit-ADPCM",
// "3BitADPCM" or "CELP".
std::string NewFormatName(std::uint16_t adpcm_format);

// The job that turns this ZVD file into VOC: 16 (the CELP decoder) for a
// CELP file, else 1 (which also reports a file that is no ZVD file at all).
std::uint8_t ZvdToVocJobCode(const ZvdInfo& info);

}  // namespace varkel::app
