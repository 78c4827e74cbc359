// A bare pseudo-terminal pair for tests that play the other side by hand.
#pragma once

#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/modem/test_locks.h"

namespace varkel::test {

struct PtyPair {
  int master = -1, slave = -1;
  std::string path;
  PtyPair() {
    KeepLocksAway();
    termios t{};
    cfmakeraw(&t);
    cfsetspeed(&t, B9600);  // distinct from what the driver sets
    char name[256] = {};
    EXPECT_EQ(openpty(&master, &slave, name, &t, nullptr), 0);
    path = name;
  }
  ~PtyPair() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  // Writes to the line and waits (bounded) until it has all arrived.
  void Put(const std::string& bytes) const {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int queued = 0;
    while (ioctl(slave, FIONREAD, &queued) == 0 && queued < static_cast<int>(bytes.size()) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void Put(const std::vector<std::uint8_t>& bytes) const { Put(std::string(bytes.begin(), bytes.end())); }
  speed_t Speed() const {
    termios t{};
    tcgetattr(slave, &t);
    return cfgetospeed(&t);
  }
};

}  // namespace varkel::test
