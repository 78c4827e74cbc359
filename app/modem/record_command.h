// The Record command of the Play menu, up to the save prompt.
#pragma once

#include <string>

#include "app/session.h"

namespace varkel::app {

// Asks the modem for its devices (once a session), shows the device and
// silence dialog, and records into `output` in a window like the
// playback's. True when `output` holds a recording to save.
bool RecordOnModem(Session& session, const std::string& output);

}  // namespace varkel::app
