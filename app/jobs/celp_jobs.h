// CELP through the coder programs: the work file "$CELP$.WRK" names the
// source and the target, one a line, and celpin or celpout reads it on its
// standard input. Jobs 15 (VOC to CELP ZVD) and 16 (CELP ZVD to VOC), and
// the hand-over that VocToZvd makes when CELP is configured.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/session.h"
#include "core/celp_coder.h"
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

// The hand-over that job 3 opens the converter with when CELP is set up:
// celpin codes the file; nothing is decoded in-process.
class CelpHandOver final : public CelpCoder {
 public:
  explicit CelpHandOver(Session& session) : session_(session) {}
  VocConvStatus Encode(const CelpEncodeRequest& request) const override;
  std::unique_ptr<CelpFrameDecoder> NewDecoder() const override { return nullptr; }

 private:
  Session& session_;
};

}  // namespace varkel::app
