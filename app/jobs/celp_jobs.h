// CELP through the coder programs: the work file "$CELP$.WRK" names the
// source and the target, one a line, and celpin or celpout reads it on its
// standard input. Jobs 15 (VOC to CELP ZVD) and 16 (CELP ZVD to VOC), and
// the hand-over that VocToZvd makes when CELP is configured.
#pragma once

#include <cstdint>
#include <string>

#include "app/session.h"
#include "core/status.h"

namespace varkel::app {

inline constexpr const char* kCelpWorkFile = "$CELP$.WRK";

// The work file's text: the source, then the target, each ended by CR LF.
std::string CelpWorkText(const std::string& source, const std::string& target);

// What one run of a coder gave.
struct CelpRun {
  int DosError = 0;   // of the start: 0 started, 2 not found, 8 no memory...
  bool Done = false;  // started, ended well and wrote the target
};

// Writes the work file, runs the coder on it, removes it again. A failure
// (the work file, the start, the coder's own) is reported in a message box
// and leaves no target.
CelpRun StartCelpDecoder(Session& session, const std::string& source, const std::string& target);
CelpRun StartCelpEncoder(Session& session, const std::string& source, const std::string& target);

std::uint16_t CelpZvdToVoc(Session& session, ProgressBar* bar);
std::uint16_t CelpVocToZvd(Session& session, ProgressBar* bar);

// Registers the hand-over with the voice data core, for job 3 with CELP.
void InstallCelpHandOver(Session& session);

}  // namespace varkel::app
