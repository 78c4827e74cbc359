// Serial port driver: one COM port on a Linux tty.
//
// The old driver filled a 256-byte ring from the UART's receive interrupt;
// here the ring is filled by draining the device whenever the program asks
// whether a byte is available, so nothing runs behind the program's back.
// Unlike the old ring, a full ring never overwrites unread bytes: they wait
// in the kernel until there is room.
//
// The port is taken with the UUCP lock of its device (see port_lock.h) and
// an exclusive flock, set raw at 38400 8N1 with DTR on
// and RTS off, and restored to the termios it was found with when it closes.
// Every wait is bounded: a byte that cannot go out within a second marks the
// device as failed, and so does a device that hangs up or reports an error.
#pragma once

#include <termios.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/port_lock.h"

namespace varkel {

// The device of COM1..COM4: $VARKEL_COMn when set, else /dev/ttyS0../dev/ttyS3.
// Empty for any other number.
std::string ComDevice(int comNumber);

struct LineSettings {
  double baud = 38400;
  std::uint8_t dataBits = 8;
  std::uint8_t stopBits = 1;
  std::uint8_t parity = 0;  // 0 none, 1 even, 2 odd
};

class SerialPort {
 public:
  static constexpr std::size_t kRingSize = 256;
  static constexpr int kSendTimeoutMs = 1000;

  SerialPort() = default;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;
  ~SerialPort();

  // Opens COM`comNumber` (1 to 4). On failure `comNumber` becomes 0, the port
  // stays closed and OpenError() says why, naming the device. `waiting` is
  // called while it waits for the modem to let go of a call.
  void OpenComPort(std::uint8_t& comNumber, const LineSettings& line = {},
                   const std::function<void()>& waiting = {});
  // Opens a device by its path; false (with OpenError) when it cannot be
  // used. `label` names the port in the message about another program
  // holding it ("COM1"); the path when empty.
  bool OpenDevice(const std::string& path, const LineSettings& line = {},
                  const std::function<void()>& waiting = {}, const std::string& label = {});
  // Drops DTR, restores the termios found at open, unlocks and closes.
  // Harmless when the port is closed.
  void CloseComPort();

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Device() const { return device_; }
  const std::string& OpenError() const { return openError_; }
  // The pid of the program whose lock kept the port from opening; 0 when
  // none did.
  pid_t LockHolder() const { return lockHolder_; }

  // False when the device has failed, now or before (see Failure()).
  bool SendByte(std::uint8_t byte);
  // The bytes in one write, for codes a modem must see together; the rest
  // of a short write follows at once.
  bool SendBytes(std::string_view bytes);
  bool ByteAvailable();
  // Waits up to `ms` milliseconds for a byte; true when one is available.
  bool WaitForByte(int ms);
  // Only after ByteAvailable() returned true.
  std::uint8_t ReadByte();
  // Steps back over the byte just read, so that it is read again.
  void UnreadByte();
  // Empties the ring, and the bytes waiting in the kernel with it.
  void ClearReceive();

  // The interrupt line selects nothing on Linux; kept so that the old call
  // sites read the same.
  void MaskIrq() {}
  void UnmaskIrq() {}

  // The device hung up, reported an error or stopped taking bytes.
  bool Failed() const { return !failure_.empty(); }
  // "The serial device /dev/ttyS0 failed: ..."; empty while all is well.
  const std::string& Failure() const { return failure_; }

  // Bytes handed to the device since it was opened.
  std::uint64_t SentCount() const { return sent_; }

  // For tests of the ring: the indices as the old driver kept them.
  std::uint8_t RxHead() const { return head_; }
  std::uint8_t RxTail() const { return tail_; }

 private:
  void Drain();
  void Fail(const std::string& what);

  int fd_ = -1;
  PortLock lock_;
  pid_t lockHolder_ = 0;
  int slot_ = -1;  // index in the table the exit handlers restore
  std::string device_;
  std::string openError_;
  std::string failure_;
  termios saved_{};
  std::array<std::uint8_t, kRingSize> ring_{};
  std::uint8_t head_ = 0;
  std::uint8_t tail_ = 0;
  std::uint64_t sent_ = 0;
};

// The main program's one port, shared by the probe and the playback.
SerialPort& ComPort();

// Run once at program start: makes sure that every open port is closed,
// its termios restored and DTR dropped when the program ends by exit(), a
// hang-up, a quit or a crash signal; handlers found in place are chained
// after ours. On any other end the kernel closes the port and HUPCL drops
// DTR. Safe to call again.
void SerialStartup();

}  // namespace varkel
