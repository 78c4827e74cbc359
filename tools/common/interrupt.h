// Ctrl-C, a hang-up or a kill in the middle of a conversion: the terminal is
// given back as it was and no partial output stays behind.
#pragma once

#include <string>

namespace varkel::tools {

// Installs the handlers for SIGINT, SIGTERM and SIGHUP (once).
void InstallInterruptCleanup();

// The bytes written to the terminal when a signal ends the program (the
// alternate screen left, the cursor shown); empty for none.
void SetTerminalRestore(const std::string& sequence);

// A file being written: removed if a signal ends the program while this
// object lives. The path must be the one the file is created under.
class PartialOutput {
 public:
  explicit PartialOutput(const std::string& path);
  ~PartialOutput();
  PartialOutput(const PartialOutput&) = delete;
  PartialOutput& operator=(const PartialOutput&) = delete;

 private:
  int slot_ = -1;
  char* path_ = nullptr;
};

}  // namespace varkel::tools
