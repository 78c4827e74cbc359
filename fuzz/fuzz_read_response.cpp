// ReadResponse over the serial driver's receive ring, fed with random bytes
// through a real pseudo-terminal. The first input byte sets how many bytes
// arrive between two reads. Every call must take at least one byte while
// bytes wait (else the probe would spin), and no line may pass 255 characters.
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "modem/modem.h"
#include "platform/serial.h"

namespace {

struct Line {
  int master = -1, slave = -1;
  varkel::SerialPort port;
  Line() {
    termios t{};
    cfmakeraw(&t);
    char name[256] = {};
    if (openpty(&master, &slave, name, &t, nullptr) != 0 || !port.OpenDevice(name)) {
      std::perror("pseudo-terminal");
      std::abort();
    }
  }
  // Sends the bytes and waits, bounded, until they are readable on the port.
  void Arrive(const std::uint8_t* data, std::size_t n) {
    for (std::size_t done = 0; done < n;) {
      const ssize_t w = write(master, data + done, n - done);
      if (w < 0 && errno == EINTR) continue;  // libFuzzer's timer
      if (w <= 0) {
        std::perror("pseudo-terminal write");
        std::abort();
      }
      done += static_cast<std::size_t>(w);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    int queued = 0;
    while (ioctl(slave, FIONREAD, &queued) == 0 && queued < static_cast<int>(n) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
  }
};

Line& TheLine() {
  static Line line;
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 4096) return 0;
  const std::size_t chunk = 1 + data[0] % 200;
  ++data, --size;
  Line& line = TheLine();
  line.port.ClearReceive();
  std::size_t sent = 0;
  while (sent < size) {
    const std::size_t n = std::min(chunk, size - sent);
    line.Arrive(data + sent, n);
    sent += n;
    // Reads whatever has arrived, the way the probe reads after each command.
    for (int calls = 0; line.port.ByteAvailable(); ++calls) {
      if (calls > 2 * 256 + 2) {
        std::fputs("ReadResponse takes no byte of a waiting line\n", stderr);
        std::abort();
      }
      const std::uint8_t before_head = line.port.RxHead(), before_tail = line.port.RxTail();
      const std::string s = varkel::modem::ReadResponse(line.port);
      if (s.size() > 255) std::abort();
      if (line.port.RxHead() == before_head && line.port.RxTail() == before_tail && s.empty() &&
          line.port.ByteAvailable()) {
        std::fputs("ReadResponse returned without taking a byte\n", stderr);
        std::abort();
      }
    }
  }
  if (line.port.Failed()) std::abort();
  return 0;
}
