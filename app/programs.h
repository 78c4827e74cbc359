// Starting programs from the main program's commands: the DOS shell, the
// screen saver and the helpers that jobs run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/session.h"
#include "platform/process.h"

namespace varkel::app {

// Runs a helper of the suite (found beside the program or on PATH) and
// waits for it. With owns_terminal the screen is handed to it (the
// framework suspended and restored around it). A start that fails for lack
// of memory is kept for the out-of-memory report after the command; any
// other failed start is reported at once in an error box with the helper's
// name and the reason.
ProgramResult RunHelperFor(Session& session, std::string_view name,
                           const std::vector<std::string>& args,
                           const StartOptions& options = {}, bool owns_terminal = false);

// The DOS shell: $SHELL (else /bin/sh), interactive, in the restored
// terminal; the screen comes back when it ends.
void RunDosShell(Session& session);

// The screen saver `drowse`; the terminal is its while it runs.
void RunScreenSaver(Session& session);

// The error text of a start that failed: "Cannot start <name>:\r<reason>".
std::string StartFailureText(std::string_view name, const ProgramResult& result);

}  // namespace varkel::app
