// The response reader and the modem probe against a simulated modem.
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modem/modem.h"
#include "platform/ticks.h"
#include "tests/lib/simulated_clock.h"
#include "tests/modem/pty_pair.h"
#include "tests/modem/sim_modem.h"

namespace varkel::modem {
namespace {

struct ReaderCase {
  const char* name;
  std::string arrived;
  std::vector<std::string> lines;  // what successive reads return
  std::string left;                // what stays in the ring
};

void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

class ReadResponseTest : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReadResponseTest, ReadsTheLinesThatHaveArrived) {
  const ReaderCase& c = GetParam();
  test::PtyPair pty;
  SerialPort com;
  ASSERT_TRUE(com.OpenDevice(pty.path));
  pty.Put(c.arrived);
  // An expected "" stands for a read that finds no line; it is a read of its own and not a gap in
  // the list.
  for (const std::string& line : c.lines) EXPECT_EQ(ReadResponse(com), line);
  std::string left;
  while (com.ByteAvailable()) left += static_cast<char>(com.ReadByte());
  EXPECT_EQ(left, c.left);
}

// Line ends before a line are skipped, and an LF after the closing CR is taken with it, while
// another character there stays in the ring ("OK\rX" leaves X). Without a line end the last
// character taken is dropped, so ABC gives AB and leaves nothing. Of 300 characters 255 are
// returned and the other 45 are lost, and the next read starts cleanly at OK.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReadResponseTest,
    ::testing::Values(
        ReaderCase{"ResultCode", "\r\nOK\r\n", {"OK"}, ""},
        ReaderCase{"CrThenOtherCharacter", "OK\rX", {"OK"}, "X"},
        ReaderCase{"EchoThenResult", "ATE0\r\r\nOK\r\n", {"ATE0", "OK", ""}, ""},
        ReaderCase{"ControlCharactersSkipped", "\x13\x11\x01\r\nRING\r\n", {"RING"}, ""},
        ReaderCase{"UnfinishedLineLosesItsLastCharacter", "ABC", {"AB"}, ""},
        ReaderCase{"NothingYet", "", {""}, ""},
        ReaderCase{"LongLineKeeps255", std::string(300, 'x') + "\r\nOK\r\n", {std::string(255, 'x'), "OK"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadResponse, StopsAtItsDeadlineWhileBytesKeepComing) {
  test::PtyPair pty;
  SerialPort com;
  ASSERT_TRUE(com.OpenDevice(pty.path));
  pty.Put(std::string("ABCDEFGHIJKLMNOP\r\n"));
  // Ten ticks pass with every look at the clock: the 54-tick deadline of
  // the collect loop ends it after five characters.
  Ticks now = 0;
  SetTickSource([&] { return now += 10; });
  std::string line = ReadResponse(com);
  // The source refers to the local variable now, so it must be removed before the test returns.
  // The second read below also needs the normal clock.
  SetTickSource(nullptr);
  EXPECT_EQ(line, "ABCDE");
  // F is in neither line: it had been taken from the ring when the deadline struck and was
  // dropped, like the last character of an unfinished line.
  EXPECT_EQ(ReadResponse(com), "GHIJKLMNOP") << "the rest stays for the next read";
}

TEST(ReadResponse, RandomBytesGiveBoundedLinesWithoutLineEnds) {
  test::PtyPair pty;
  SerialPort com;
  ASSERT_TRUE(com.OpenDevice(pty.path));
  std::mt19937 gen(7);
  for (int round = 0; round < 20; ++round) {
    std::string noise(1 + gen() % 900, '\0');
    // About a quarter of the bytes are forced to CR, which gives many short and empty lines; the
    // others can have any value.
    for (char& c : noise) c = static_cast<char>(gen() % 4 == 0 ? '\r' : gen());
    pty.Put(noise);
    // A round has at most 900 bytes, so 2000 reads are ample. If a read took nothing, the loop
    // would still end and the check after it would fail instead of the test hanging.
    for (int reads = 0; reads < 2000 && com.ByteAvailable(); ++reads) {
      std::string line = ReadResponse(com);
      EXPECT_LE(line.size(), 255u);
      EXPECT_EQ(line.find('\r'), std::string::npos);
    }
    EXPECT_FALSE(com.ByteAvailable()) << "every read takes at least one byte";
  }
}

// The probe's outcomes, each against a modem that behaves one way.
struct ProbeCase {
  const char* name;
  test::SimOptions sim;
  // These are separate results: a modem can be found and still not count as a voice modem, because
  // of its model or its class list.
  bool found, voice;
  std::string ident, ident1, classes;
};

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

// Default options with one change, written as a lambda in the table below.
test::SimOptions With(void (*change)(test::SimOptions&)) {
  test::SimOptions o;
  change(o);
  return o;
}

class ProbeTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeTest, FindsWhatTheModemReports) {
  const ProbeCase& c = GetParam();
  test::SimModem sim(c.sim);
  // Declared after the modem, so it is destroyed first and its hook cannot run on a modem that is
  // gone.
  test::SimulatedClock clock([&](std::int64_t ms) { sim.Settle(ms); });
  // Port numbers count from zero: port 1 is looked up in VARKEL_COM2, port 0 in VARKEL_COM1.
  setenv("VARKEL_COM2", sim.SlavePath().c_str(), 1);
  SerialPort com;
  ModemResults r;
  ProbeModem(com, 1, 1, r);
  EXPECT_EQ(r.ModemFound, c.found);
  EXPECT_EQ(r.ModemVoice, c.voice);
  EXPECT_EQ(r.ModemIdent, c.ident);
  EXPECT_EQ(r.ModemIdent1, c.ident1);
  EXPECT_EQ(r.ModemClasses, c.classes);
  // A modem that does not answer is no port error; the text is for a device that cannot be opened.
  EXPECT_EQ(r.PortError, "");
  EXPECT_TRUE(com.IsOpen()) << "the port stays open whatever the probe found";
  std::vector<std::uint8_t> got = sim.Received();
  ASSERT_GE(got.size(), 2u);
  // DLE ETX goes out before the first command, and the silent modem gets it too. The size check
  // above must be fatal, as these two lines index into the bytes.
  EXPECT_EQ(got[0], 0x10);
  EXPECT_EQ(got[1], 0x03);
}

// Voice needs both the model number 1496 somewhere in the ATI answer and class 8 in the class
// list. With another model the probe stops after ATI, so the two later texts stay empty; with a
// class list lacking 8 they are filled and only the voice flag is false.
INSTANTIATE_TEST_SUITE_P(
    Modems, ProbeTest,
    ::testing::Values(
        ProbeCase{"VoiceModem", {}, true, true, "1496", "Firmware V 6.15", "0,1,2,8"},
        ProbeCase{"ModelNumberInsideTheLine", With([](auto& o) { o.ident = "X1496-B 19200"; }), true, true,
                  "X1496-B 19200", "Firmware V 6.15", "0,1,2,8"},
        ProbeCase{"AnotherModel", With([](auto& o) { o.ident = "2864"; }), true, false, "2864", "", ""},
        ProbeCase{"NoVoiceClass", With([](auto& o) { o.classes = "0,1,2"; }), true, false, "1496",
                  "Firmware V 6.15", "0,1,2"},
        // The reads are counted: with a one-line ATI1 answer the class list is
        // the first line of its step and the kept second line is "OK".
        ProbeCase{"OneLineIdentification", With([](auto& o) { o.ident1 = {"Firmware V 6.15"}; }), true, false,
                  "1496", "OK", "OK"},
        // Echo on before the reset (as a playback leaves it): the echoed
        // ATE0 comes where the answer is judged, and is passed over.
        ProbeCase{"EchoBeforeReset", With([](auto& o) { o.echoAtStart = true; }), true, true, "1496",
                  "Firmware V 6.15", "0,1,2,8"},
        ProbeCase{"Silent", With([](auto& o) { o.silent = true; }), false, false, "", "", ""},
        ProbeCase{"AnswersLaterThanTheWaits", With([](auto& o) { o.answerDelayMs = 400; }), false, false, "", "",
                  ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Probe, SendsTheDialogueInOrder) {
  test::SimModem sim;
  test::SimulatedClock clock([&](std::int64_t ms) { sim.Settle(ms); });
  setenv("VARKEL_COM1", sim.SlavePath().c_str(), 1);
  SerialPort com;
  ModemResults r;
  ProbeModem(com, 0, 1, r);
  ASSERT_TRUE(r.ModemVoice);
  // ATE0 has to follow AT&F, since the reset turns the echo on again. The DLE ETX sent first is
  // not listed as a command.
  EXPECT_EQ(sim.Commands(), (std::vector<std::string>{"AT&F", "ATE0", "ATI", "ATI1", "AT+FCLASS=?"}));
  EXPECT_FALSE(sim.Echo());
  EXPECT_FALSE(com.ByteAvailable()) << "the ring is cleared at the end";
}

TEST(Probe, ItsWaitsCallTheHookEveryFewMilliseconds) {
  test::SimModem sim;
  test::SimulatedClock clock([&](std::int64_t ms) { sim.Settle(ms); });
  setenv("VARKEL_COM1", sim.SlavePath().c_str(), 1);
  SerialPort com;
  ModemResults r;
  // Starts with the time before the probe, and the time after it is added at the end, so the gaps
  // before the first call and after the last one are measured too.
  std::vector<std::int64_t> calls{ClockMilliseconds()};
  ReinitModem(com, 0, 1, r, [&] { calls.push_back(ClockMilliseconds()); });
  ASSERT_TRUE(r.ModemVoice);
  calls.push_back(ClockMilliseconds());
  // Shows that the probe really waited; with no waits the check of the gaps below would pass
  // without proving anything.
  EXPECT_GE(calls.back() - calls.front(), 1500) << "the probe's waits";
  for (std::size_t i = 1; i < calls.size(); ++i) EXPECT_LE(calls[i] - calls[i - 1], kWaitSliceMs) << i;
}

TEST(Probe, KeepsEarlierIdentificationWhenItStopsBeforeIt) {
  ModemResults r;
  // The clock outlives the first modem, so its hook goes through this pointer. It must be set
  // before anything waits, and nothing may wait between the end of the inner block and the switch
  // to the second modem.
  const test::SimModem* line = nullptr;
  test::SimulatedClock clock([&](std::int64_t ms) { line->Settle(ms); });
  {
    test::SimModem voice;
    line = &voice;
    setenv("VARKEL_COM1", voice.SlavePath().c_str(), 1);
    SerialPort com;
    ProbeModem(com, 0, 1, r);
    ASSERT_TRUE(r.ModemVoice);
  }
  test::SimModem other(With([](auto& o) { o.ident = "2864"; }));
  line = &other;
  setenv("VARKEL_COM1", other.SlavePath().c_str(), 1);
  SerialPort com;
  // The same results object is used again: the flags and ModemIdent are renewed, but the probe
  // stops at the other model, so the two texts below are still those of the first modem.
  ProbeModem(com, 0, 1, r);
  EXPECT_TRUE(r.ModemFound);
  EXPECT_FALSE(r.ModemVoice);
  EXPECT_EQ(r.ModemIdent, "2864");
  EXPECT_EQ(r.ModemIdent1, "Firmware V 6.15");
  EXPECT_EQ(r.ModemClasses, "0,1,2,8");
}

TEST(Probe, NoPortConfiguredOpensNothing) {
  test::SimModem sim;
  // COM1 leads to a working modem, so a probe that fell back to the first port would show in
  // Received().
  setenv("VARKEL_COM1", sim.SlavePath().c_str(), 1);
  SerialPort com;
  ModemResults r;
  // Filled beforehand to prove that the flags and the identification are cleared even though no
  // port is opened.
  r.ModemFound = r.ModemVoice = true;
  r.ModemIdent = "1496";
  ProbeModem(com, kPortNone, 1, r);
  EXPECT_FALSE(r.ModemFound);
  EXPECT_FALSE(r.ModemVoice);
  EXPECT_EQ(r.ModemIdent, "");
  EXPECT_FALSE(com.IsOpen());
  EXPECT_TRUE(sim.Received().empty());
}

TEST(Probe, MissingDeviceIsNamed) {
  setenv("VARKEL_COM3", "/nonexistent/ttyUSB7", 1);
  SerialPort com;
  ModemResults r;
  ProbeModem(com, 2, 1, r);
  EXPECT_FALSE(r.ModemFound);
  EXPECT_FALSE(com.IsOpen());
  // The error names the device path taken from the environment, not the COM number.
  EXPECT_EQ(r.PortError, "/nonexistent/ttyUSB7: no such device");
}

TEST(Probe, FindsTheModemAgainAfterAPlayback) {
  test::SimModem sim;
  test::SimulatedClock clock([&](std::int64_t ms) { sim.Settle(ms); });
  setenv("VARKEL_COM1", sim.SlavePath().c_str(), 1);
  SerialPort com;
  ModemResults r;
  ProbeModem(com, 0, 1, r);
  ASSERT_TRUE(r.ModemVoice);
  // The playback's closing dialogue ends with a reset, which turns the echo on.
  SendCommand(com, "AT&F");
  // The modem needs time to carry out the reset before its echo state can be checked.
  sim.Settle(1000);
  ASSERT_TRUE(sim.Echo());
  // The port is still open and the modem now echoes, so the probe has to pass over its own ATE0
  // coming back.
  ReinitModem(com, 0, 1, r);
  EXPECT_TRUE(r.ModemFound);
  EXPECT_TRUE(r.ModemVoice);
  EXPECT_EQ(r.ModemIdent, "1496");
  EXPECT_EQ(r.ModemIdent1, "Firmware V 6.15");
  EXPECT_EQ(r.ModemClasses, "0,1,2,8");
}

}  // namespace
}  // namespace varkel::modem
