/*
 * Exchanges command and response lines with the modem and probes what answers on the port.
 * ProbeModem alternates SendCommand, a fixed ModemDelay and ReadResponse; the delays matter
 * because ReadResponse takes only bytes that have already arrived. Each finding decides whether
 * the probe goes on. The overloads without a SerialPort use ComPort() and one shared result
 * object.
 */
#include "app/modem/modem.h"

#include <cstdint>

#include "app/modem/modem_clock.h"

namespace varkel {
namespace {

// Ticks (about 3 s) after which a reader gives up on bytes that keep coming.
constexpr std::uint32_t kStreamTicks = 54;
constexpr std::size_t kMaxLine = 255;

// The signed difference keeps this right when the counter wraps: at 0xFFFFFFF0 with deadline 0x10
// it is -32, still before.
bool TicksBefore(std::uint32_t deadline) {
  return static_cast<std::int32_t>(ModemTicks() - deadline) < 0;
}

}  // namespace

bool SendRaw(SerialPort& com, std::string_view s) {
  for (char c : s) {
    if (!com.SendByte(static_cast<std::uint8_t>(c))) return false;
  }
  return true;
}

bool SendCommand(SerialPort& com, std::string_view s) {
  return SendRaw(com, s) && com.SendByte('\r');
}

// The second loop stores the byte read last and then fetches the next, so the line end is never
// stored. From "\r\nOK\r\n" the first loop stops at 'O', the second collects "OK" and stops at the
// CR, and the LF is taken too.
std::string ReadResponse(SerialPort& com) {
  std::string s;
  std::uint8_t c = 0;
  std::uint32_t deadline = ModemTicks() + kStreamTicks;
  while (com.ByteAvailable() && c < 32) {
    if (!TicksBefore(deadline)) break;
    c = com.ReadByte();
  }
  deadline = ModemTicks() + kStreamTicks;
  while (com.ByteAvailable() && c != 13) {
    if (!TicksBefore(deadline)) break;
    // Characters past the limit are still read, so the next call does not start in the middle of
    // this line.
    if (s.size() < kMaxLine) s += static_cast<char>(c);
    c = com.ReadByte();
  }
  if (c == 13 && com.ByteAvailable()) {
    c = com.ReadByte();
    if (c != 10) com.UnreadByte();  // it begins the next line
  }
  return s;
}

void ProbeModem(SerialPort& com, int port, int irq, ModemResults& r) {
  (void)irq;  // selects nothing on Linux
  r.ModemFound = false;
  r.ModemIdent.clear();
  r.ModemVoice = false;
  r.PortError.clear();
  // Leaves the results just cleared and opens nothing.
  if (port < 0 || port >= kPortNone) return;

  std::uint8_t comNumber = static_cast<std::uint8_t>(port + 1);
  com.ClearReceive();
  com.OpenComPort(comNumber);
  // It was at least 1 before the call, so 0 here means that OpenComPort changed it to report
  // failure.
  if (comNumber == 0) {
    r.PortError = com.OpenError();
    return;
  }

  SendRaw(com, "\x10\x03");  // ends a voice transfer the modem may still be in
  ModemDelay(200);
  com.ClearReceive();

  SendCommand(com, "AT&F");
  ModemDelay(300);
  ReadResponse(com);

  // After the factory reset the modem echoes: the first line is the echo.
  SendCommand(com, "ATE0");
  ModemDelay(300);
  ReadResponse(com);
  r.ModemFound = ReadResponse(com) == "OK";
  if (!r.ModemFound) return;

  SendCommand(com, "ATI");
  ModemDelay(300);
  r.ModemIdent = ReadResponse(com);
  // A modem without this text in its ident stays found, but with ModemVoice false.
  if (r.ModemIdent.find("1496") == std::string::npos) return;

  SendCommand(com, "ATI1");
  ModemDelay(300);
  ReadResponse(com);
  ModemDelay(100);
  ReadResponse(com);
  r.ModemIdent1 = ReadResponse(com);

  SendCommand(com, "AT+FCLASS=?");
  ModemDelay(300);
  r.ModemClasses = ReadResponse(com);
  // Replaces the line read just before; the second line is the one searched for '8'.
  r.ModemClasses = ReadResponse(com);
  r.ModemVoice = r.ModemClasses.find('8') != std::string::npos;
  com.ClearReceive();
}

void ReinitModem(SerialPort& com, int port, int irq, ModemResults& results) {
  com.CloseComPort();
  SerialStartup();
  ProbeModem(com, port, irq, results);
}

// The object is made on the first call and shared, so a new probe changes what earlier callers'
// references show.
ModemResults& Modem() {
  static ModemResults results;
  return results;
}

const ModemResults& ProbeModem(int port, int irq) {
  ProbeModem(ComPort(), port, irq, Modem());
  return Modem();
}

const ModemResults& ReinitModem(int port, int irq) {
  ReinitModem(ComPort(), port, irq, Modem());
  return Modem();
}

}  // namespace varkel
