// What the modem probe found: the one record of it, kept by the main
// program's session and read by its menus, the credits box and the modem
// playback.
#pragma once

#include <string>

namespace varkel::modem {

// Valid until the next probe.
struct ModemResults {
  bool ModemFound = false;   // "OK" to the echo-off command
  std::string ModemIdent;    // the line after ATI
  std::string ModemIdent1;   // the line kept from ATI1 (the credits box)
  std::string ModemClasses;  // the line kept from AT+FCLASS=?
  bool ModemVoice = false;   // ModemClasses contains "8"
  // Why the configured port could not be opened, naming the device; empty
  // when it opened or when no port is configured.
  std::string PortError;
  // Another program holds the port's lock (PortError names it).
  bool PortHeld = false;
};

}  // namespace varkel::modem
