// Sound-card detection for the main program.
#pragma once

namespace varkel {

// True when ALSA's "default" playback device opens, which on Linux is what
// "a sound card is present" means. The device is opened non-blocking (a busy
// card answers at once instead of hanging the caller) and closed again
// straight away; nothing is played. ALSA's own diagnostics are silenced for
// the whole process, since they would land on the full-screen program's
// terminal.
bool ProbeSoundCard();

}  // namespace varkel
