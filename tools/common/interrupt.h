// Ctrl-C, a hang-up or a kill in the middle of a conversion: no partial
// output stays behind (the terminal is given back by ui/terminal.h).
#pragma once

#include <string>

namespace varkel::tools {

// Installs the handlers for SIGINT, SIGTERM and SIGHUP (once).
void InstallInterruptCleanup();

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
