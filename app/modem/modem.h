// Talking to the voice modem: raw bytes, command lines, response lines, and
// the probe that finds out whether a voice modem answers on the port.
#pragma once

#include <string>
#include <string_view>

#include "platform/serial.h"

namespace varkel {

// Sends the characters of s, one byte each; false when the device failed.
bool SendRaw(SerialPort& com, std::string_view s);
// s and a carriage return.
bool SendCommand(SerialPort& com, std::string_view s);
// The next response line in the receive ring, without its line end; leading
// control characters are skipped. Never waits for data: a line whose end has
// not arrived yet comes back without its last character. At most 255
// characters are kept.
std::string ReadResponse(SerialPort& com);

// The configuration's Port value for "no serial port".
constexpr int kPortNone = 4;

// What the probe found. Valid until the next probe.
struct ModemResults {
  bool ModemFound = false;   // "OK" to the echo-off command
  std::string ModemIdent;    // the line after ATI
  std::string ModemIdent1;   // the line kept from ATI1 (the credits box)
  std::string ModemClasses;  // the line kept from AT+FCLASS=?
  bool ModemVoice = false;   // ModemClasses contains "8"
  // Why the configured port could not be opened, naming the device; empty
  // when it opened or when no port is configured.
  std::string PortError;
};

// Probes the modem on COM(port + 1) (port 0 to 3; kPortNone probes nothing).
// The interrupt line `irq` is a setting only. The port stays open after the
// probe, whatever it found. ModemIdent1 and ModemClasses keep their earlier
// values unless the probe gets as far as setting them. Returns within about
// two and a half seconds, whatever the modem does.
void ProbeModem(SerialPort& com, int port, int irq, ModemResults& results);

// Closes the port and probes again (after the setup dialog, on retry).
void ReinitModem(SerialPort& com, int port, int irq, ModemResults& results);

// The main program's modem: ComPort() and one shared set of results.
ModemResults& Modem();
const ModemResults& ProbeModem(int port, int irq);
const ModemResults& ReinitModem(int port, int irq);

}  // namespace varkel
