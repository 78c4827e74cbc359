// Talking to the voice modem: raw bytes, command lines, response lines, and
// the probe that finds out whether a voice modem answers on the port.
#pragma once

#include <string>
#include <string_view>

#include "modem/modem_clock.h"
#include "modem/modem_results.h"
#include "platform/serial.h"

namespace varkel::modem {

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

// Probes the modem on COM(port + 1) (port 0 to 3; kPortNone probes nothing).
// The interrupt line `irq` is a setting only. The port stays open after the
// probe, whatever it found. ModemIdent1 and ModemClasses keep their earlier
// values unless the probe gets as far as setting them. Returns within about
// two and a half seconds, whatever the modem does; `waiting` is called
// while it waits.
void ProbeModem(SerialPort& com, int port, int irq, ModemResults& results,
                const WaitHook& waiting = {});

// The probe's dialogue on a port already open (steps after the opening).
void ProbeOpenModem(SerialPort& com, ModemResults& results, const WaitHook& waiting = {});

// Closes the port and probes again (after the setup dialog, on retry).
void ReinitModem(SerialPort& com, int port, int irq, ModemResults& results,
                 const WaitHook& waiting = {});

}  // namespace varkel::modem
