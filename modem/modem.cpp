#include "modem/modem.h"

#include <cstdint>

#include "modem/modem_clock.h"

namespace varkel::modem {
namespace {

// Ticks (about 3 s) after which a reader gives up on bytes that keep coming.
constexpr std::uint32_t kStreamTicks = 54;
constexpr std::size_t kMaxLine = 255;

bool TicksBefore(std::uint32_t deadline) {
  return static_cast<std::int32_t>(ModemTicks() - deadline) < 0;
}

// The read whose line the probe judges or keeps: a modem that still echoes
// (a reset turns the echo back on) puts the command itself before the
// answer, and that line is no answer.
std::string ReadAnswer(SerialPort& com, std::string_view sent) {
  std::string line = ReadResponse(com);
  if (line == sent) line = ReadResponse(com);
  return line;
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
    if (s.size() < kMaxLine) s += static_cast<char>(c);
    c = com.ReadByte();
  }
  if (c == 13 && com.ByteAvailable()) {
    c = com.ReadByte();
    if (c != 10) com.UnreadByte();  // it begins the next line
  }
  return s;
}

void ProbeModem(SerialPort& com, int port, int irq, ModemResults& r, const WaitHook& waiting) {
  (void)irq;  // selects nothing on Linux
  r.ModemFound = false;
  r.ModemIdent.clear();
  r.ModemVoice = false;
  r.PortError.clear();
  r.PortHeld = false;
  if (port < 0 || port >= kPortNone) return;

  std::uint8_t comNumber = static_cast<std::uint8_t>(port + 1);
  com.ClearReceive();
  com.OpenComPort(comNumber, {}, waiting);
  if (comNumber == 0) {
    r.PortError = com.OpenError();
    r.PortHeld = com.LockHolder() != 0;
    return;
  }
  ProbeOpenModem(com, r, waiting);
}

void ProbeOpenModem(SerialPort& com, ModemResults& r, const WaitHook& waiting) {
  r.ModemFound = false;
  r.ModemIdent.clear();
  r.ModemVoice = false;
  SendRaw(com, "\x10\x03");  // ends a voice transfer the modem may still be in
  ModemDelay(200, waiting);
  com.ClearReceive();

  SendCommand(com, "AT&F");
  ModemDelay(300, waiting);
  ReadResponse(com);

  // After the factory reset the modem echoes: the first line is the echo,
  // or the "OK" of the reset when it echoed that too.
  SendCommand(com, "ATE0");
  ModemDelay(300, waiting);
  ReadResponse(com);
  r.ModemFound = ReadAnswer(com, "ATE0") == "OK";
  if (!r.ModemFound) return;

  SendCommand(com, "ATI");
  ModemDelay(300, waiting);
  r.ModemIdent = ReadAnswer(com, "ATI");
  if (r.ModemIdent.find("1496") == std::string::npos) return;

  SendCommand(com, "ATI1");
  ModemDelay(300, waiting);
  ReadResponse(com);
  ModemDelay(100, waiting);
  ReadResponse(com);
  r.ModemIdent1 = ReadAnswer(com, "ATI1");

  SendCommand(com, "AT+FCLASS=?");
  ModemDelay(300, waiting);
  r.ModemClasses = ReadResponse(com);
  r.ModemClasses = ReadAnswer(com, "AT+FCLASS=?");
  r.ModemVoice = r.ModemClasses.find('8') != std::string::npos;
  com.ClearReceive();
}

void ReinitModem(SerialPort& com, int port, int irq, ModemResults& results, const WaitHook& waiting) {
  com.CloseComPort();
  SerialStartup();
  ProbeModem(com, port, irq, results, waiting);
}

}  // namespace varkel::modem
