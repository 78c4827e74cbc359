// Ctrl-C, a hang-up or a kill in the middle of a conversion: the terminal is
// given back as it was and no partial output stays behind.
#pragma once

#include <string>

namespace varkel::tools {

// Installs the handlers for SIGINT, SIGTERM and SIGHUP (once); they also
// remove the working files of the output policy.
void InstallInterruptCleanup();

// The bytes written to the terminal when a signal ends the program (the
// alternate screen left, the cursor shown); empty for none.
void SetTerminalRestore(const std::string& sequence);

}  // namespace varkel::tools
