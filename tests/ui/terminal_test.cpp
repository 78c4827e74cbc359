// The text and terminal unit: the old character set against the C library's
// own table of it, the letter case, and the terminal given back when a
// signal ends a program (in child processes, on a real pseudo-terminal).
#include "ui/terminal.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// The byte as the C library's IBM437 converter reads it, as UTF-8.
std::string LibraryCp437(unsigned char byte) {
  // Opens and closes its own converter on each call. A missing converter and a failed conversion
  // both come back as an empty string, so a caller can probe for the converter with one byte.
  iconv_t cd = iconv_open("UTF-8", "IBM437");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  char in[1] = {static_cast<char>(byte)};
  char out[8] = {};
  char* ip = in;
  char* op = out;
  std::size_t il = 1, ol = sizeof out;
  const std::size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  // iconv moves op past what it wrote, so out to op is exactly the one to three bytes of the
  // character, with no terminating zero needed.
  return r == static_cast<std::size_t>(-1) ? "" : std::string(out, op);
}

TEST(CodePage437, UpperHalfAgreesWithTheLibraryTable) {
  if (LibraryCp437(0x80).empty()) GTEST_SKIP() << "no IBM437 converter";
  // The counter is an int because an unsigned char would wrap from 0xFF to 0 and the loop would
  // not end.
  for (int b = 0x80; b <= 0xFF; ++b) {
    std::string ours;
    varkel::ui::AppendUtf8(ours, varkel::ui::Cp437(static_cast<std::uint8_t>(b)));
    EXPECT_EQ(ours, LibraryCp437(static_cast<unsigned char>(b))) << "byte " << b;
    EXPECT_EQ(varkel::ui::Cp437Char(static_cast<std::uint8_t>(b)), ours) << "byte " << b;
  }
}

TEST(CodePage437, ControlBytesAsGlyphsOnlyWhereAsked) {
  EXPECT_EQ(varkel::ui::Cp437(0x00), U'\0');
  EXPECT_EQ(varkel::ui::Cp437(0x03), U'♥');
  EXPECT_EQ(varkel::ui::Cp437(0x7F), U'⌂');
  // The tools' characters keep ASCII, control bytes included, as it is.
  EXPECT_EQ(varkel::ui::Cp437Char(0x03), "\x03");
  EXPECT_EQ(varkel::ui::Cp437Char('A'), "A");
  // Texts keep their centring mark and line breaks.
  EXPECT_EQ(varkel::ui::Cp437ToUtf8("\x03\x10\r\n\x01"), "\x03►\r\n☺");
}

TEST(Utf8, EncoderAndSequenceLengthsMeet) {
  // One sample for each UTF-8 length: A takes one byte, ä two, ─ three and the emoji four.
  const char32_t samples[] = {U'A', U'ä', U'─', U'\U0001F600'};
  for (char32_t c : samples) {
    std::string s;
    varkel::ui::AppendUtf8(s, c);
    EXPECT_EQ(varkel::ui::Utf8SequenceLength(static_cast<unsigned char>(s[0])), s.size());
    EXPECT_EQ(varkel::ui::Utf8ToU32(s), std::u32string(1, c));
  }
  EXPECT_EQ(varkel::ui::Utf8SequenceLength(0x80), 1u);  // a stray continuation byte
}

TEST(LetterCase, TheOldSystemsRule) {
  // Besides a to z, just ä, ö and ü change; ß and é stay as they are.
  struct Case { char32_t in, out; } cases[] = {
      {U'a', U'A'}, {U'z', U'Z'}, {U'ä', U'Ä'}, {U'ö', U'Ö'}, {U'ü', U'Ü'},
      {U'ß', U'ß'}, {U'é', U'é'}, {U'A', U'A'}, {U'1', U'1'}, {U'~', U'~'}};
  for (const Case& c : cases) EXPECT_EQ(varkel::ui::ToUpper(c.in), c.out) << static_cast<int>(c.in);
}

// ---- Giving the terminal back

// How a child that ran body ended, and what it wrote on its standard output.
struct ChildEnd {
  std::string said;
  int status = 0;
};

// Runs body in a forked child whose standard output is a pipe. The parent reads until end of file
// and only then waits, so a child that fills the pipe cannot block both sides. If pipe fails, the
// result is an empty text with status 0.
template <typename Body>
ChildEnd InChild(Body body) {
  int p[2];
  if (pipe(p) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    dup2(p[1], STDOUT_FILENO);
    body();
    // _exit leaves out the exit handlers and stdio buffers copied from the test program. Status 0
    // then means that body returned, so no signal ended the child.
    _exit(0);
  }
  // The parent's copy of the write end must go, or read would wait for ever after the child has
  // ended.
  close(p[1]);
  ChildEnd end;
  char buf[256];
  for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;) end.said.append(buf, static_cast<std::size_t>(n));
  close(p[0]);
  waitpid(pid, &end.status, 0);
  return end;
}

bool EndedBy(const ChildEnd& end, int sig) { return WIFSIGNALED(end.status) && WTERMSIG(end.status) == sig; }

class SignalRestore : public ::testing::TestWithParam<int> {};

TEST_P(SignalRestore, WritesTheBytesThenEndsByTheSignal) {
  const int sig = GetParam();
  const ChildEnd end = InChild([sig] {
    varkel::ui::RestoreTerminalOnSignal("\x1b[?1049l");
    raise(sig);
  });
  EXPECT_EQ(end.said, "\x1b[?1049l");
  EXPECT_TRUE(EndedBy(end, sig)) << end.status;
}

INSTANTIATE_TEST_SUITE_P(EndSignals, SignalRestore, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// Runs as a signal handler, so it keeps to write and _exit, which are allowed there. Exit code 7
// tells it apart from the 0 of InChild.
void SayPrevious(int) {
  const char text[] = "previous";
  ssize_t ignored = write(STDOUT_FILENO, text, sizeof text - 1);
  (void)ignored;
  _exit(7);
}

TEST(SignalRestoreChain, AHandlerAlreadyInPlaceRunsAfterOurs) {
  const ChildEnd end = InChild([] {
    // The handler must be in place before RestoreTerminalOnSignal is called, since that is where
    // an earlier one can be noticed and kept.
    signal(SIGTERM, SayPrevious);
    varkel::ui::RestoreTerminalOnSignal("ours,");
    raise(SIGTERM);
  });
  EXPECT_EQ(end.said, "ours,previous");
  EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 7) << end.status;
}

TEST(SignalRestoreChain, AnIgnoredSignalStaysIgnored) {
  const ChildEnd end = InChild([] {
    signal(SIGHUP, SIG_IGN);
    varkel::ui::RestoreTerminalOnSignal("ours");
    raise(SIGHUP);
  });
  EXPECT_EQ(end.said, "");
  EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0) << end.status;
}

TEST(SignalRestoreChain, NothingOnceTheScreenIsGivenBack) {
  const ChildEnd end = InChild([] {
    varkel::ui::RestoreTerminalOnSignal("ours");
    // The empty text switches the restoring off again: nothing is written, yet SIGHUP still ends
    // the child.
    varkel::ui::RestoreTerminalOnSignal("");
    raise(SIGHUP);
  });
  EXPECT_EQ(end.said, "");
  EXPECT_TRUE(EndedBy(end, SIGHUP)) << end.status;
}

TEST(SignalRestoreChain, PutsBackTheSavedTerminalModes) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios cooked{};
  ASSERT_EQ(tcgetattr(slave, &cooked), 0);
  // Echo must be on at the start, or the comparison at the end would prove nothing.
  ASSERT_TRUE(cooked.c_lflag & ECHO);
  // The modes belong to the pseudo-terminal and not to a process, so what the child leaves behind
  // can be read here after it has died. The modes are saved before cfmakeraw clears ECHO and
  // ICANON; the other order would save the raw state.
  InChild([slave] {
    varkel::ui::SaveTerminalModes(slave);
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    varkel::ui::RestoreTerminalOnSignal("x");
    raise(SIGTERM);
  });
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag & (ECHO | ICANON), cooked.c_lflag & (ECHO | ICANON));
  close(slave);
  close(master);
}

}  // namespace
