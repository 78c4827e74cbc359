// The prompts built on the voice file dialog: choosing the source of a
// command, saving a converter's fixed-name output under a chosen name, and
// deleting files one by one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "app/session.h"

namespace varkel::app {

// Shows the dialog for `mask` ("*.VOC", "*.ZVD", "*.WAV"), with the volume
// control when asked. Unless cancelled, the chosen file becomes the only
// current choice and its information record is read; a cancel clears the
// choice of the other two kinds. Returns the command that ended the dialog.
std::uint16_t ChooseVoiceFile(Session& session, std::string_view mask, bool with_volume);

// Offers to move "NONAME." + extension of the current directory to a name
// the user chooses (proposed: the source's name with the new extension);
// does nothing when there is no such output.
void SaveResultAs(Session& session, std::string_view source, std::string_view extension);

// The delete loop of the File menu; ends when the file dialog is cancelled.
std::uint16_t DeleteFiles(Session& session, std::string_view mask);

// The proposal of SaveResultAs: the source with its extension replaced (or
// added), the name in upper case.
std::string SaveProposal(std::string_view source, std::string_view extension);

// The wildcard of DeleteFiles' next round after `chosen`: "*." and its
// extension; `current` when the name has none.
std::string NextDeleteWildcard(std::string_view chosen, std::string_view current);

struct MoveResult {
  bool ok = true;
  std::string file;    // the file the failure is about
  std::error_code ec;  // the system's reason
};

// Moves `source` to `destination`, replacing a file there. One file system:
// a rename. Otherwise a copy in 2048-byte blocks into a temporary file beside
// the destination, which replaces it only once complete and closed; the
// source is removed last. A failure leaves the source and any earlier
// destination as they were. force_copy takes the copy path (for tests).
MoveResult MoveFile(std::string_view source, std::string_view destination, bool force_copy = false);

}  // namespace varkel::app
