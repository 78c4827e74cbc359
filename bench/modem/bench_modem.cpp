// How fast the voice data goes out: one SendByte and one look for a byte
// from the modem per data byte, as the playback does, over a pseudo-terminal
// whose other end takes everything at once. The line itself carries 3840
// bytes a second at 38400 baud; "x_line" says how many times that the
// driver manages, so anything well above 1 keeps the line full.
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <benchmark/benchmark.h>

#include "platform/serial.h"

namespace {

constexpr double kLineBytesPerSecond = 38400.0 / 10.0;

void BM_VoiceDataOut(benchmark::State& state) {
  int master = -1, slave = -1;
  termios raw{};
  cfmakeraw(&raw);
  char name[256] = {};
  if (openpty(&master, &slave, name, &raw, nullptr) != 0) {
    state.SkipWithError("openpty failed");
    return;
  }
  std::atomic<bool> stop{false};
  std::thread drain([&] {
    char buf[4096];
    while (!stop) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 10) > 0) (void)!read(master, buf, sizeof buf);
    }
  });
  varkel::SerialPort port;
  if (!port.OpenDevice(name)) {
    state.SkipWithError(port.OpenError().c_str());
  } else {
    std::int64_t bytes = 0;
    for (auto _ : state) {
      for (int i = 0; i < 1024; ++i) {
        std::uint8_t b = static_cast<std::uint8_t>(i * 37);
        if (b == 0x10) port.SendByte(b);
        port.SendByte(b);
        benchmark::DoNotOptimize(port.ByteAvailable());
      }
      bytes += 1024;
    }
    state.SetBytesProcessed(bytes);
    state.counters["x_line"] = benchmark::Counter(static_cast<double>(bytes) / kLineBytesPerSecond,
                                                  benchmark::Counter::kIsRate);
  }
  port.CloseComPort();
  stop = true;
  drain.join();
  close(master);
  close(slave);
}
BENCHMARK(BM_VoiceDataOut)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
