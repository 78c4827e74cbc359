// The serial driver on a real pseudo-terminal.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/serial.h"
#include "tests/modem/pty_pair.h"

namespace varkel {
namespace {

using Pty = test::PtyPair;

// Reads `n` bytes from the port, waiting a bounded time for them.
std::vector<std::uint8_t> Take(SerialPort& port, std::size_t n) {
  // On a timeout the result is simply shorter than n, so callers find missing bytes by comparing
  // size or content.
  std::vector<std::uint8_t> got;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Stopping at exactly n leaves later bytes in the port for the next Take, which the wrap test
  // relies on.
  while (got.size() < n && std::chrono::steady_clock::now() < deadline) {
    if (port.ByteAvailable()) {
      got.push_back(port.ReadByte());
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return got;
}

std::vector<std::uint8_t> Iota(std::size_t n, int start = 0) {
  std::vector<std::uint8_t> v(n);
  // The cast wraps at 256: with start 200, index 55 gives 255 and index 56 gives 0.
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(start + i);
  return v;
}

TEST(SerialPort, OpensRawAt38400AndRestoresTheTermiosItFound) {
  Pty pty;
  SerialPort port;
  ASSERT_TRUE(port.OpenDevice(pty.path)) << port.OpenError();
  termios t{};
  // Terminal settings belong to the device and not to one descriptor, so the test's own slave
  // descriptor shows what the port has set.
  ASSERT_EQ(tcgetattr(pty.slave, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), B38400);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_NE(t.c_cflag & HUPCL, 0u);
  EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG), 0u);
  // With these flags off, the XON and XOFF characters pass as data and a received 0x0D is not
  // turned into 0x0A.
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);
  port.CloseComPort();
  EXPECT_FALSE(port.IsOpen());
  // 9600 is the speed from before the open, so this shows that closing put the old settings back
  // over 38400.
  EXPECT_EQ(pty.Speed(), static_cast<speed_t>(B9600));
}

TEST(SerialPort, ComNumbersMapToTheirDevices) {
  Pty pty;
  // The variable overrides the built-in name. With it unset, COM4 falls back to ttyS3, the device
  // number being one lower than the COM number.
  setenv("VARKEL_COM2", pty.path.c_str(), 1);
  unsetenv("VARKEL_COM4");
  EXPECT_EQ(ComDevice(2), pty.path);
  EXPECT_EQ(ComDevice(4), "/dev/ttyS3");
  EXPECT_EQ(ComDevice(0), "");
  EXPECT_EQ(ComDevice(5), "");

  SerialPort port;
  std::uint8_t com = 2;
  // The number goes in by reference and carries the result: it keeps its value on success and
  // becomes 0 on failure. That is why com is set afresh before each further call.
  port.OpenComPort(com);
  EXPECT_EQ(com, 2);
  EXPECT_TRUE(port.IsOpen());

  setenv("VARKEL_COM3", "/nonexistent/tty", 1);
  SerialPort missing;
  com = 3;
  missing.OpenComPort(com);
  EXPECT_EQ(com, 0);
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_EQ(missing.OpenError(), "/nonexistent/tty: no such device");

  com = 7;
  missing.OpenComPort(com);
  EXPECT_EQ(com, 0);
}

TEST(SerialPort, NamesWhyADeviceCannotBeOpened) {
  Pty pty;
  SerialPort first;
  ASSERT_TRUE(first.OpenDevice(pty.path));

  SerialPort second;
  // Both ports live in the same process, so the refusal has to work between two objects and not
  // just between two programs.
  EXPECT_FALSE(second.OpenDevice(pty.path));
  EXPECT_EQ(second.OpenError(), pty.path + ": busy, in use by another program");
  first.CloseComPort();
  EXPECT_TRUE(second.OpenDevice(pty.path)) << "the lock is released at close";
  second.CloseComPort();

  // mkstemp writes the final name over the X characters, so this must be a writable array. The
  // result is an ordinary file, which exists and can be opened but has no terminal settings.
  char file[] = "/tmp/varkel-serial-XXXXXX";
  int fd = mkstemp(file);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_FALSE(second.OpenDevice(file));
  EXPECT_EQ(second.OpenError(), std::string(file) + ": not a serial device");
  unlink(file);
}

TEST(SerialPort, PermissionDeniedNamesTheDialoutGroup) {
  Pty pty;
  // Mode 0600 leaves access to the owner alone, which shuts out the user id the child switches to
  // when the test runs as root.
  ASSERT_EQ(chmod(pty.path.c_str(), 0600), 0);
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  pid_t child = fork();
  if (child == 0) {
    // Root opens anything; an ordinary user is what this is about.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    SerialPort port;
    std::string answer = port.OpenDevice(pty.path) ? "opened" : port.OpenError();
    (void)!write(pipefd[1], answer.data(), answer.size());
    // _exit skips the exit handlers and buffered output the child inherited from the test program.
    _exit(0);
  }
  // The parent must drop its own write end, or the read below would wait forever if the child
  // ended without an answer.
  close(pipefd[1]);
  char buf[512] = {};
  // One read is enough: the child sends its short answer in a single write, which a pipe delivers
  // whole.
  ssize_t n = read(pipefd[0], buf, sizeof buf - 1);
  close(pipefd[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buf, n),
            pty.path + ": permission denied (the user must be in the dialout group)");
}

TEST(SerialPort, RingDeliversInOrderAndLosesNothingWhenFull) {
  Pty pty;
  SerialPort port;
  ASSERT_TRUE(port.OpenDevice(pty.path));
  EXPECT_FALSE(port.ByteAvailable());
  // Four times the ring: the old ring wrapped over unread bytes here.
  std::vector<std::uint8_t> sent = Iota(1000, 7);
  pty.Put(sent);
  // The values repeat every 256 bytes, so losing exactly one ring's worth would leave no gap in
  // the sequence. The length still gives it away, because Take would come back short.
  EXPECT_EQ(Take(port, sent.size()), sent);
  EXPECT_FALSE(port.ByteAvailable());
}

TEST(SerialPort, UnreadByteStepsBackAcrossTheWrap) {
  Pty pty;
  SerialPort port;
  ASSERT_TRUE(port.OpenDevice(pty.path));
  pty.Put(Iota(200));
  // Reading the first 200 bytes moves the tail to 200, so that the next block has to run over the
  // end of the ring.
  ASSERT_EQ(Take(port, 200).size(), 200u);
  pty.Put(Iota(100, 200));  // stored at ring positions 200..255, 0..43
  // 200 + 56 = 256, so this read takes the last position, 255, and leaves the tail wrapped to 0.
  std::vector<std::uint8_t> got = Take(port, 56);
  ASSERT_EQ(got.size(), 56u);
  EXPECT_EQ(got.back(), 255);  // the byte at position 255
  EXPECT_EQ(port.RxTail(), 0);
  // The step back from position 0 has to land on 255. The byte there is still intact, so the next
  // read delivers it a second time.
  port.UnreadByte();
  EXPECT_EQ(port.RxTail(), 255);
  ASSERT_TRUE(port.ByteAvailable());
  EXPECT_EQ(port.ReadByte(), 255);
  EXPECT_EQ(port.ReadByte(), 0);  // byte 256 of the stream, at position 0
}

TEST(SerialPort, ClearReceiveDropsWhatArrivedBefore) {
  Pty pty;
  SerialPort port;
  ASSERT_TRUE(port.OpenDevice(pty.path));
  pty.Put(Iota(30));
  ASSERT_EQ(Take(port, 1).size(), 1u);  // some in the ring, the rest in the kernel
  // Clearing has to empty both places. If only the ring were reset, the bytes waiting in the
  // kernel would turn up in the next read.
  port.ClearReceive();
  EXPECT_EQ(port.RxHead(), 0);
  EXPECT_EQ(port.RxTail(), 0);
  EXPECT_FALSE(port.ByteAvailable());
  // Bytes that arrive after the clearing must come through, with nothing old in front of them.
  pty.Put(std::string("\x42\x43"));
  EXPECT_EQ(Take(port, 2), (std::vector<std::uint8_t>{0x42, 0x43}));
}

TEST(SerialPort, SendsBytesAndFailsOnHangUp) {
  Pty pty;
  SerialPort port;
  ASSERT_TRUE(port.OpenDevice(pty.path));
  for (std::uint8_t b : {0x10, 0x03, 0x0D}) ASSERT_TRUE(port.SendByte(b));
  std::uint8_t buf[8] = {};
  std::size_t got = 0;  // three writes may arrive in more than one read
  while (got < 3) {
    const ssize_t n = read(pty.master, buf + got, sizeof buf - got);
    ASSERT_GT(n, 0);
    got += static_cast<std::size_t>(n);
  }
  ASSERT_EQ(got, 3u);
  EXPECT_EQ(buf[0], 0x10);
  // The carriage return arrives as sent, so output is not translated either.
  EXPECT_EQ(buf[2], 0x0D);

  // Closing the master side hangs up the line. The field is set to -1 because the old descriptor
  // number may be reused for something else.
  close(pty.master);
  pty.master = -1;
  // The port is polled before Failed is asked, which gives it an occasion to meet the hang-up.
  EXPECT_FALSE(port.ByteAvailable());
  EXPECT_TRUE(port.Failed());
  EXPECT_NE(port.Failure().find(pty.path + ": "), std::string::npos);
  EXPECT_FALSE(port.SendByte('A'));
}

TEST(SerialPort, SendByteGivesUpWhenNothingIsTaken) {
  Pty pty;  // nobody ever reads the other side
  SerialPort port;
  ASSERT_TRUE(port.OpenDevice(pty.path));
  // The first bytes succeed because the kernel buffers them; SendByte fails only once that buffer
  // stays full. The limit of ten million ends the loop even if no failure comes, and the next
  // check then reports it.
  long sent = 0;
  while (sent < 10'000'000 && port.SendByte('x')) ++sent;
  EXPECT_TRUE(port.Failed());
  EXPECT_EQ(port.Failure(), pty.path + ": it took no byte for a second");
  EXPECT_FALSE(port.SendByte('x'));
}

// A program that ends with the port open, in each of the ways a program
// ends; afterwards the line must be as it was found and free again.
class ProgramEnd : public ::testing::TestWithParam<int> {};

TEST_P(ProgramEnd, RestoresTheLineAndFreesIt) {
  Pty pty;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The startup runs in the child only and before the port is opened, so the test program itself
    // stays as it was.
    SerialStartup();
    if (!ComPort().OpenDevice(pty.path)) _exit(3);
    int how = GetParam();
    // std::exit does not destroy local objects and a signal does not either, so the line cannot be
    // restored by a local port going out of scope.
    if (how == 0) std::exit(0);
    raise(how);
    // Reached only if the signal did not end the process; 4 tells this apart from 3, a failed
    // open.
    _exit(4);
  }
  int status = 0;
  // Once the child has been waited for, the kernel has closed its descriptors, so the checks below
  // see the final state of the line.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // (Under a sanitizer a crash ends in its report and exit code instead.)
  if (GetParam() == 0) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  } else if (GetParam() == SIGTERM) {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  }
  // SIGINT and SIGTERM belong to the terminal library: the kernel closes the
  // port then, without the termios restored.
  if (GetParam() != SIGINT && GetParam() != SIGTERM) {
    EXPECT_EQ(pty.Speed(), static_cast<speed_t>(B9600));
  }
  SerialPort again;
  EXPECT_TRUE(again.OpenDevice(pty.path)) << again.OpenError();
}

INSTANTIATE_TEST_SUITE_P(Ways, ProgramEnd, ::testing::Values(0, SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGABRT),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so the
                           // parameter becomes for example Signal15 for SIGTERM.
                           return info.param == 0 ? std::string("Exit") : "Signal" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace varkel

namespace varkel {
namespace {

// The UUCP lock, in a lock folder of the test's own.
class PortLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/varkel-locks-XXXXXX";
    folder_ = mkdtemp(tmpl);
    const char* old = std::getenv("VARKEL_LOCK_DIR");
    // The value is copied into a string at once, since the setenv below may invalidate the pointer
    // from getenv.
    old_ = old != nullptr ? old : "";
    // A private folder keeps the tests away from the locks of real programs and lets them plant
    // files of their own.
    setenv("VARKEL_LOCK_DIR", folder_.c_str(), 1);
    setenv("VARKEL_COM1", pty_.path.c_str(), 1);
  }
  void TearDown() override {
    setenv("VARKEL_LOCK_DIR", old_.c_str(), 1);
    unsetenv("VARKEL_COM1");
    std::filesystem::remove_all(folder_);
  }
  std::string LockPath() const { return folder_ + "/" + LockFileName(pty_.path); }
  std::string LockText() const {
    std::ifstream in(LockPath(), std::ios::binary);
    // A missing lock gives an empty string, as the failed stream has nothing to iterate over.
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Pid 1234 becomes six blanks, the four digits and a newline, 11 bytes in all. The stream closes
  // within the statement, so the lock is on disk when this returns.
  void WriteLock(pid_t pid) const { std::ofstream(LockPath()) << std::setw(10) << pid << "\n"; }
  // A living process that calls itself `name`; killed by the caller.
  static pid_t Holder(const char* name) {
    const pid_t pid = fork();
    if (pid == 0) {
      // The kernel keeps at most 15 characters of the name; a longer one would be cut and the
      // comparison below would not match.
      prctl(PR_SET_NAME, name);
      for (;;) pause();
    }
    // fork returns before the child has renamed itself, and until then it carries the test
    // program's name. The wait gives up after 500 rounds of 2 ms, about one second.
    for (int i = 0; i < 500; ++i) {  // until the new name shows
      std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
      std::string got;
      if (std::getline(comm, got) && got == name) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return pid;
  }
  static void End(pid_t pid) {
    kill(pid, SIGKILL);
    // Without this the killed child would remain as a zombie, and its pid would still count as
    // existing.
    waitpid(pid, nullptr, 0);
  }

  Pty pty_;
  std::string folder_, old_;
};

TEST_F(PortLockTest, AnOpenPortHoldsItsPidAsTenCharactersAndANewline) {
  SerialPort port;
  std::uint8_t com = 1;
  port.OpenComPort(com);
  ASSERT_EQ(com, 1) << port.OpenError();
  char expected[16];
  std::snprintf(expected, sizeof expected, "%10d\n", static_cast<int>(getpid()));
  EXPECT_EQ(LockText(), expected);
  port.CloseComPort();
  EXPECT_FALSE(std::filesystem::exists(LockPath()));
}

TEST_F(PortLockTest, ALivingHolderKeepsThePortClosedAndIsNamed) {
  const pid_t holder = Holder("zvdanswer");
  WriteLock(holder);
  SerialPort port;
  std::uint8_t com = 1;
  port.OpenComPort(com);
  // These checks do not leave the test on failure, so End is still reached and the holder does not
  // stay behind.
  EXPECT_EQ(com, 0);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.OpenError(), "the modem on COM1 is in use by zvdanswer (pid " + std::to_string(holder) + ")");
  EXPECT_EQ(port.LockHolder(), holder);
  // By its path, the port is named by it.
  EXPECT_FALSE(port.OpenDevice(pty_.path));
  EXPECT_NE(port.OpenError().find("the modem on " + pty_.path + " is in use by zvdanswer"), std::string::npos);
  End(holder);
  EXPECT_EQ(LockText().size(), 11u) << "another's lock is left alone";
}

// A pid no process has whose first byte, written in binary, is the digit 1:
// such a lock must not be read as the text "1".
pid_t DeadPidWithADigitFirst() {
  // Steps of 0x100 keep the low byte at 0x31, the digit 1, which comes first in memory on a
  // little-endian machine: 0x131, 0x231 and so on. The upper bound stops pid from overflowing.
  // Only ESRCH proves that no such process exists, since a refused kill also fails for a living
  // one.
  for (pid_t pid = 0x31 + 0x100; pid < 0x7fff0000; pid += 0x100)
    if (kill(pid, 0) != 0 && errno == ESRCH) return pid;
  return 0;
}

TEST_F(PortLockTest, AStaleLockIsTakenOver) {
  // Round 0 leaves the pid as text, round 1 as four raw bytes, and round 2 as raw bytes that begin
  // with a digit.
  for (const int how : {0, 1, 2}) {
    const bool binary = how != 0;
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    // The child must be reaped before its pid is used, or it would still be found as a process and
    // the lock would not be stale.
    waitpid(gone, nullptr, 0);
    if (how == 2) gone = DeadPidWithADigitFirst();
    if (binary) {
      std::ofstream(LockPath(), std::ios::binary).write(reinterpret_cast<const char*>(&gone), 4);
    } else {
      WriteLock(gone);
    }
    // The port is local to the round, so it is destroyed before the next round plants its own
    // stale lock.
    SerialPort port;
    ASSERT_TRUE(port.OpenDevice(pty_.path)) << port.OpenError();
    // stoi skips the leading blanks. The new lock is text in every round, whichever form the stale
    // one had.
    EXPECT_EQ(std::stoi(LockText()), getpid());
  }
}

TEST_F(PortLockTest, WhatOthersLeftInTheFolderIsNeverWrittenThrough) {
  const std::string victim = folder_ + "/victim";
  std::ofstream(victim) << "keep me";
  // The link carries this process's own pid, so it sits on a name the port could pick for a
  // temporary file. Writing through it would replace the victim's text with a pid.
  std::filesystem::create_symlink(victim, folder_ + "/LTMP." + std::to_string(getpid()));
  SerialPort port;
  ASSERT_TRUE(port.OpenDevice(pty_.path)) << port.OpenError();
  std::ifstream in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
  EXPECT_EQ(std::stoi(LockText()), getpid());
}

TEST_F(PortLockTest, NoWritableLockFolderSkipsTheLockQuietly) {
  // The folder is named but not created, so no lock can be written there; the port must open all
  // the same.
  setenv("VARKEL_LOCK_DIR", (folder_ + "/missing").c_str(), 1);
  SerialPort port;
  EXPECT_TRUE(port.OpenDevice(pty_.path)) << port.OpenError();
}

TEST(LockFileName, NamesTheDeviceAsTheOtherSerialProgramsDo) {
  EXPECT_EQ(LockFileName("/dev/ttyS0"), "LCK..ttyS0");
  // The part after /dev/ is kept whole and its slash becomes an underscore, so that the result is
  // a single file name.
  EXPECT_EQ(LockFileName("/dev/pts/7"), "LCK..pts_7");
  char tmpl[] = "/tmp/varkel-link-XXXXXX";
  const std::string folder = mkdtemp(tmpl);
  Pty pty;
  // The link has to be resolved before the name is built. Otherwise a program using the link and
  // one using the device itself would hold two different locks on the same line.
  std::filesystem::create_symlink(pty.path, folder + "/modem");
  EXPECT_EQ(LockFileName(folder + "/modem"), LockFileName(pty.path)) << "one device, one lock";
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace varkel
