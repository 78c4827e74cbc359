// Recording from the simulated modem into ZVD files, without a screen.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/modem/record_window.h"
#include "modem/modem_play.h"
#include "modem/modem_record.h"
#include "platform/signal_chain.h"
#include "platform/ticks.h"
#include "tests/lib/simulated_clock.h"
#include "tests/lib/voice_headers.h"
#include "tests/modem/sim_modem.h"
#include "tests/modem/voice_bytes.h"

namespace varkel::modem {
namespace {

using app::RecordInWindow;

using test::Bytes;

const std::vector<std::string> kClosing = {"ATH+VSL=0", "AT+FCLASS=0", "AT&F"};
// Content of a file already standing under the target name; finding it unchanged shows that a
// failed recording did not replace it.
constexpr std::string_view kEarlier = "an earlier take";

using test::Data;
using test::Zvd;

Bytes Text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The length is cut to the data there is, so a recording longer than the source gives a mismatch
// instead of a read past the end.
Bytes Prefix(const Bytes& data, std::size_t n) { return Bytes(data.begin(), data.begin() + std::min(n, data.size())); }

// The watching side: a stop rule over the bytes seen, and what it was told.
class Watcher : public RecordHost {
 public:
  // Gets the count from the latest Progress() call. The default lets the recording run until the
  // modem or a limit ends it.
  std::function<bool(std::uint64_t bytes)> stopWhen = [](std::uint64_t) { return false; };
  // Runs before the stop rule whenever the recorder asks, which gives a test a way to act in the
  // middle of a recording.
  std::function<void()> onAsked;
  std::vector<char> events;
  std::uint64_t bytes = 0;
  bool started = false;
  // The program's clock at CONNECT and at the first stop asked for, and the
  // data seen then.
  std::int64_t startedAt = -1, stoppedAt = -1;
  std::uint64_t bytesAtStop = 0;

  bool StopWanted() override {
    if (onAsked) onAsked();
    const bool stop = stopWhen(bytes);
    // Only the first yes is noted. The recorder may ask again while it winds up, and later answers
    // must not move the time or the byte count of the stop.
    if (stop && stoppedAt < 0) {
      stoppedAt = ClockMilliseconds();
      bytesAtStop = bytes;
    }
    return stop;
  }
  void Started() override {
    started = true;
    startedAt = ClockMilliseconds();
  }
  void Progress(std::uint64_t b) override {
    bytes = b;
    progress.emplace_back(ClockMilliseconds(), b);
  }
  std::vector<std::pair<std::int64_t, std::uint64_t>> progress;  // the clock, the data
  void Event(char code) override { events.push_back(code); }
};

class Record : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/varkel-record-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/TAKE.ZVD";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  RecordResult Run(test::SimOptions options, RecordSettings settings = {}) {
    sim_ = std::make_unique<test::SimModem>(std::move(options));
    // EXPECT and not ASSERT, because ASSERT returns without a value and this helper returns a
    // result.
    EXPECT_TRUE(com_.OpenDevice(sim_->SlavePath())) << com_.OpenError();
    RecordResult r = RecordZvdOnModem(com_, settings, path_, host_);
    // Three more seconds for the modem to take the closing commands before the test reads its
    // records.
    sim_->Settle(3000);
    return r;
  }

  // A missing file gives an empty result, the same as an empty file; where that matters the tests
  // ask for the file's existence as well.
  Bytes FileBytes() const {
    std::ifstream in(path_, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The data of the recorded file, after a check of its header.
  Bytes Recorded(std::uint8_t compression) const {
    Bytes f = FileBytes();
    EXPECT_GE(f.size(), 16u);
    // The check above does not stop the test, so this guard keeps the iterators below inside a
    // short file.
    if (f.size() < 16) return {};
    // Zvd with no data is the bare header, so all 16 header bytes are compared and not just the
    // compression code.
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 16), Zvd(compression, {}));
    return Bytes(f.begin() + 16, f.end());
  }
  // The temporary stream closes with this statement, so the file is complete before a recording
  // starts.
  void Earlier(std::string_view data) const { std::ofstream(path_, std::ios::binary) << data; }
  // Hidden working files left beside the target.
  std::vector<std::string> Stray() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      if (e.path().filename().string()[0] == '.') names.push_back(e.path().filename().string());
    return names;
  }
  std::vector<std::string> LastCommands(std::size_t n) const {
    auto all = sim_->Commands();
    return all.size() < n ? all : std::vector<std::string>(all.end() - n, all.end());
  }

  std::string dir_, path_;
  Watcher host_;
  SerialPort com_;
  std::unique_ptr<test::SimModem> sim_;
  // Simulated time: the modem's bounds cost nothing, its answers are awaited.
  // Each wait, with the count of commands the modem had by then.
  std::vector<std::pair<std::size_t, std::int64_t>> waits_;
  // Declared last so that it goes before the modem, the port and waits_, which its hook uses.
  test::SimulatedClock clock_{[this](std::int64_t ms) {
    if (!sim_) return;
    // What was sent before the wait has reached the modem, and its answer us.
    for (int i = 0; i < 200 && sim_->Received().size() < com_.SentCount(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    sim_->Settle(ms);
    // The count is taken after the modem caught up, so a wait is booked under the command that
    // went out just before it.
    waits_.emplace_back(sim_->Commands().size(), ms);
  }};
};

struct SetupCase {
  const char* name;
  RecordSettings settings;
  std::string vsm, vls, vsd;
  // Also the measure for the simulated time: 20000 bytes at 2400 a second take a little over eight
  // seconds.
  int rate;  // data bytes a second
};

void PrintTo(const SetupCase& c, std::ostream* os) { *os << c.name; }

class RecordSetup : public Record, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(RecordSetup, DialogueInOrderAndTheFileIsWhatTheModemSent) {
  const SetupCase& c = GetParam();
  test::SimOptions o;
  o.recordData = Data(20000, c.settings.compression + 3);
  // Stops once all the data has been seen, so the file can be compared with the complete source
  // and not just its beginning.
  host_.stopWhen = [&](std::uint64_t b) { return b >= o.recordData.size(); };
  RecordResult r = Run(o, c.settings);

  EXPECT_EQ(r.outcome, RecordOutcome::kStopped);
  EXPECT_TRUE(r.kept);
  EXPECT_TRUE(host_.started);
  EXPECT_EQ(r.bytes, o.recordData.size());
  EXPECT_EQ(Recorded(c.settings.compression), o.recordData);
  // Unlike in a playback, the voice class is set here without "+VIP " after it.
  std::vector<std::string> expected = {"AT", "AT E0", "AT+FCLASS=8", c.vsm, c.vls, c.vsd, "AT+VRX"};
  expected.insert(expected.end(), kClosing.begin(), kClosing.end());
  EXPECT_EQ(sim_->Commands(), expected);
  EXPECT_EQ(sim_->Receptions(), 1);

  // The time waited after each command before the next one went out.
  std::vector<std::int64_t> after(expected.size() + 1, 0);
  for (auto [commands, ms] : waits_) after[commands] += ms;
  EXPECT_GE(after[0], 600) << "DLE ETX, then 500 ms before AT";
  // Entries 1 to 6 are the waits after AT, AT E0, the voice class, VSM, VLS and VSD. The wait
  // after AT+VRX is left out because the data comes in during it.
  EXPECT_EQ(std::vector<std::int64_t>(after.begin() + 1, after.begin() + 7),
            (std::vector<std::int64_t>{200, 10, 300, 300, 300, 300}));

  // The data came at the modem's rate for the compression, in the
  // program's time: from a second in to the end.
  auto second = std::find_if(host_.progress.begin(), host_.progress.end(),
                             [&](const auto& p) { return p.first >= host_.startedAt + 1000; });
  ASSERT_NE(second, host_.progress.end());
  // The bytes between the first progress report a full second after CONNECT and the stop, divided
  // by the time between them. The start is left out, and 3% is allowed: 72 bytes a second at a
  // rate of 2400.
  const double rate = static_cast<double>(host_.bytesAtStop - second->second) * 1000.0 /
                      static_cast<double>(host_.stoppedAt - second->first);
  EXPECT_NEAR(rate, c.rate, c.rate * 0.03);
}

// Keeps the table below to one line a case; the last two numbers become the pair in AT+VSD, so 15
// and 70 give AT+VSD=15,70.
RecordSettings Settings(std::uint8_t compression, int device, int sds, int sdi) {
  RecordSettings s;
  s.compression = compression;
  s.device = device;
  s.silenceSensitivity = sds;
  s.silenceTime = sdi;
  return s;
}

// As in a playback, the VSM number is the compression code plus one. The device number, however,
// goes into AT+VLS as it is.
INSTANTIATE_TEST_SUITE_P(
    Compressions, RecordSetup,
    ::testing::Values(SetupCase{"TwoBitFromTheLine", Settings(1, 2, 15, 70), "AT+VSM=2", "AT+VLS=2", "AT+VSD=15,70",
                                2400},
                      SetupCase{"ThreeBitFromTheHandset", Settings(2, 1, 0, 0), "AT+VSM=3", "AT+VLS=1", "AT+VSD=0,0",
                                3600},
                      SetupCase{"CelpFromTheMicrophone", Settings(0, 8, 31, 255), "AT+VSM=1", "AT+VLS=8",
                                "AT+VSD=31,255", 1200}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Record, StopCodeIsOneWriteAndTheModemEndsWithEtxAndVcon) {
  test::SimOptions o;
  // At 2400 bytes a second this is 25 seconds of data, so the modem is still sending when the stop
  // comes after 3000 bytes.
  o.recordData = Data(60000);
  host_.stopWhen = [](std::uint64_t b) { return b >= 3000; };
  RecordResult r = Run(o);
  EXPECT_EQ(r.outcome, RecordOutcome::kStopped);
  EXPECT_EQ(sim_->DuringReception(), (Bytes{0x10, '!'})) << "nothing but the stop code goes out during the data";
  // One read of two bytes: DLE and '!' arrived together. Sent apart, they would show as two reads
  // of one byte.
  EXPECT_EQ(sim_->ReceptionReads(), (std::vector<std::size_t>{2}));
  // What came before the stop is kept; what the modem sent before it saw
  // the stop is not.
  Bytes got = Recorded(1);
  EXPECT_GE(got.size(), 3000u);
  EXPECT_EQ(got.size(), host_.bytesAtStop);
  EXPECT_EQ(r.bytes, got.size());
  EXPECT_LE(got.size(), sim_->RecordSent());
  EXPECT_EQ(got, Prefix(o.recordData, got.size()));
  EXPECT_EQ(LastCommands(4), (std::vector<std::string>{"AT+VRX", "ATH+VSL=0", "AT+FCLASS=0", "AT&F"}));
}

TEST_F(Record, XonAndXoffFromOurSideDoNotStopTheModem) {
  test::SimOptions o;
  // The seed is fixed, and the data holds bytes equal to XON and XOFF as well, which must come
  // through as plain data.
  o.recordData = Data(30000, 4);
  bool sent = false;
  host_.onAsked = [&] {
    // Sent once, after CONNECT, so that the bytes arrive during the data; if sending fails, the
    // next question tries again.
    if (host_.started && !sent) sent = com_.SendBytes("\x11\x13\x11");
  };
  host_.stopWhen = [&](std::uint64_t b) { return b >= o.recordData.size(); };
  RecordResult r = Run(o);
  EXPECT_EQ(r.outcome, RecordOutcome::kStopped);
  EXPECT_EQ(Recorded(1), o.recordData);
  // The modem receives the three bytes as they are, ahead of the stop code, and the recording
  // above is still complete.
  EXPECT_EQ(sim_->DuringReception(), (Bytes{0x11, 0x13, 0x11, 0x10, '!'}));
}

struct EventCase {
  const char* name;
  char code;
  // Asks the recorder to go on after the silence events; ends tells whether the event stops the
  // recording all the same.
  bool keepGoing;
  bool ends;
  std::string text;
};

void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }

class RecordEvent : public Record, public ::testing::WithParamInterface<EventCase> {};

TEST_P(RecordEvent, IsReportedAndEndsTheRecordingOrNot) {
  const EventCase& c = GetParam();
  test::SimOptions o;
  o.recordData = Data(24000, 7);
  // The event is placed after 5000 data bytes, so a recording that it ends must hold at least
  // these.
  o.recordEvents = {{5000, c.code}};
  // Where the event does not end it, the modem closes with ETX after the data, so the outcome is
  // kModemEnded instead of a stall.
  o.endWithEtx = !c.ends;  // what does not stop ends with the data
  RecordSettings s;
  s.keepGoing = c.keepGoing;
  RecordResult r = Run(o, s);

  EXPECT_EQ(host_.events, std::vector<char>{c.code});
  EXPECT_EQ(EventName(c.code), c.text);
  EXPECT_TRUE(r.kept);
  Bytes got = Recorded(1);
  if (c.ends) {
    EXPECT_EQ(r.outcome, RecordOutcome::kModemEvent);
    EXPECT_EQ(r.event, c.code);
    EXPECT_GE(got.size(), 5000u);
    EXPECT_EQ(got, Prefix(o.recordData, got.size()));
    // When an event ends the recording, our side still has to send the stop code, because the
    // modem goes on sending after it.
    EXPECT_EQ(sim_->DuringReception(), (Bytes{0x10, '!'}));
  } else {
    EXPECT_EQ(r.outcome, RecordOutcome::kModemEnded);
    EXPECT_EQ(got, o.recordData);
    EXPECT_TRUE(sim_->DuringReception().empty()) << "no stop code when the modem ends by itself";
  }
  EXPECT_EQ(LastCommands(3), kClosing);
}

// The silence events 's' and 'q' end the recording unless keepGoing is set. The tones 'b' and 'd'
// end it even then, and the DTMF digits just get reported.
INSTANTIATE_TEST_SUITE_P(
    Events, RecordEvent,
    ::testing::Values(EventCase{"Silence", 's', false, true, "presumed hang-up"},
                      EventCase{"Quiet", 'q', false, true, "presumed end of message"},
                      EventCase{"QuietKeepingOn", 'q', true, false, "presumed end of message"},
                      EventCase{"SilenceKeepingOn", 's', true, false, "presumed hang-up"},
                      EventCase{"BusyToneAlwaysEnds", 'b', true, true, "busy tone"},
                      EventCase{"DialToneAlwaysEnds", 'd', true, true, "dial tone"},
                      EventCase{"DtmfDigit", '5', false, false, "DTMF 5"},
                      EventCase{"DtmfHash", '#', false, false, "DTMF #"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Record, LimitKeepsExactlyThatMuchData) {
  test::SimOptions o;
  o.recordData = Data(40000, 9);
  RecordSettings s;
  s.compression = 2;
  // RecordRate(2) is 3600 bytes a second, so the limit is 7200 bytes. The 40000 bytes on offer go
  // well past it, and the file must be cut at exactly that byte.
  s.maxBytes = 2 * RecordRate(2);  // two seconds, in the data's own time
  RecordResult r = Run(o, s);
  EXPECT_EQ(r.outcome, RecordOutcome::kLimit);
  EXPECT_EQ(r.bytes, 7200u);
  EXPECT_EQ(Recorded(2), Prefix(o.recordData, 7200));
  EXPECT_EQ(SecondsText(r.bytes, 2), "2.0");
  EXPECT_EQ(sim_->DuringReception(), (Bytes{0x10, '!'}));
}

// A lost line counts as an end with a result: the header and what had arrived stay under the
// target name, and the report says so.
TEST_F(Record, HangUpDuringTheDataKeepsAValidFile) {
  test::SimOptions o;
  o.recordData = Data(30000, 11);
  o.recordHangUpAfter = 9000;
  RecordResult r = Run(o);
  EXPECT_EQ(r.outcome, RecordOutcome::kHungUp);
  EXPECT_TRUE(r.kept);
  // A hang-up may lose what was still on its way; the rest is there.
  Bytes got = Recorded(1);
  EXPECT_LE(got.size(), 9000u);
  EXPECT_GE(got.size(), 4000u);
  EXPECT_EQ(got, Prefix(o.recordData, got.size()));
  EXPECT_EQ(r.bytes, got.size());
  EXPECT_NE(ReportRecording(r, "COM1", path_).line.find("what was received is kept in " + path_), std::string::npos);
  EXPECT_EQ(sim_->Commands().back(), "AT+VRX") << "nothing more is said on a dead line";
}

// The data runs out without an ETX, so the recorder has to notice the silence by itself. It keeps
// all 5000 bytes and still sends the closing commands.
TEST_F(Record, ModemThatStopsSendingEndsTheRecordingWithTheDataKept) {
  test::SimOptions o;
  o.recordData = Data(5000, 13);
  RecordResult r = Run(o);
  EXPECT_EQ(r.outcome, RecordOutcome::kStalled);
  EXPECT_TRUE(r.kept);
  EXPECT_EQ(Recorded(1), o.recordData);
  EXPECT_EQ(LastCommands(3), kClosing);
}

TEST_F(Record, ModemThatIgnoresTheStopCodeIsBoundedAndTheFileEndsAtTheStop) {
  test::SimOptions o;
  // Fifteen seconds of data at 2400 bytes a second, enough for the modem to go on sending long
  // after the stop at 1000 or 4800 bytes.
  o.recordData = Data(2400 * 15, 29);
  o.ignoreStop = true;
  for (const std::string how : {"limit", "stop"}) {
    SCOPED_TRACE(how);
    // A fresh watcher, so that the stop rule and the counts of one round do not reach the next.
    host_ = Watcher{};
    RecordSettings s;
    if (how == "limit") s.maxBytes = 2 * RecordRate(1);
    else host_.stopWhen = [](std::uint64_t b) { return b >= 1000; };
    const std::int64_t began = ClockMilliseconds();
    RecordResult r = Run(o, s);
    EXPECT_EQ(r.outcome, how == "limit" ? RecordOutcome::kLimit : RecordOutcome::kStopped);
    EXPECT_TRUE(r.unstopped);
    EXPECT_TRUE(r.kept);
    // The limit is 2 * 2400 = 4800 bytes. With the stop rule the file ends at the count seen when
    // the recorder was first told to stop.
    const std::size_t expected = how == "limit" ? 4800 : host_.bytesAtStop;
    EXPECT_EQ(Recorded(1), Prefix(o.recordData, expected)) << "nothing after the stop code";
    // More than one further second of data was sent, so the modem did ignore the stop, and the
    // extra data was thrown away.
    EXPECT_GT(sim_->RecordSent(), expected + 2400) << "the modem went on sending";
    EXPECT_LT(ClockMilliseconds() - began, 20000) << "bounded";
    const RecordReport report = ReportRecording(r, "COM1", path_);
    // The recording itself is what was asked for, so the ending is a normal one; the modem that
    // did not stop is told in the line and the warning flag.
    EXPECT_EQ(report.ending, RecordEnding::kAsAsked);
    EXPECT_EQ(report.line, "the modem did not stop when asked");
    EXPECT_TRUE(report.warning);
    // The stop code once more, then the closing commands, all into the data.
    const Bytes during = sim_->DuringReception();
    const std::string said(during.begin(), during.end());
    EXPECT_EQ(said.rfind("\x10!", 0), 0u);
    // The search starts after the first two bytes, so it finds the second stop code and not the
    // one checked above.
    EXPECT_NE(said.find("\x10!", 2), std::string::npos);
    EXPECT_NE(said.find("ATH+VSL=0\r"), std::string::npos);
    EXPECT_NE(said.find("AT&F\r"), std::string::npos);
  }
}

struct NothingCase {
  const char* name;
  std::size_t data;
  std::vector<test::SimOptions::Event> events;
  bool endWithEtx;
  bool stopAtOnce;
  RecordOutcome outcome;
  std::string report;
};

void PrintTo(const NothingCase& c, std::ostream* os) { *os << c.name; }

class RecordNothing : public Record, public ::testing::WithParamInterface<NothingCase> {};

TEST_P(RecordNothing, LeavesTheEarlierFileAndSaysWhy) {
  const NothingCase& c = GetParam();
  Earlier(kEarlier);
  test::SimOptions o;
  o.recordData = Data(c.data, 31);
  o.recordEvents = c.events;
  o.endWithEtx = c.endWithEtx;
  // Waits for CONNECT before it says stop. A stop before that would cancel the set-up and give
  // kCancelled instead.
  if (c.stopAtOnce) host_.stopWhen = [&](std::uint64_t) { return host_.started; };
  RecordResult r = Run(o);
  EXPECT_EQ(r.outcome, c.outcome);
  EXPECT_TRUE(host_.started);
  // CONNECT alone does not count as a recording: with no data byte the earlier file keeps its
  // place and the report says nothing was recorded.
  EXPECT_TRUE(NothingRecorded(r));
  EXPECT_FALSE(r.kept);
  EXPECT_EQ(r.bytes, 0u);
  EXPECT_EQ(FileBytes(), Text(kEarlier));
  EXPECT_EQ(Stray(), std::vector<std::string>{});
  const RecordReport report = ReportRecording(r, "COM1", path_);
  EXPECT_EQ(report.ending, RecordEnding::kNothing);
  EXPECT_EQ(report.line, "nothing was recorded: " + c.report);
  EXPECT_EQ(LastCommands(3), kClosing);
}

// The four ways to get CONNECT and no data: the modem falls silent, sends ETX, is stopped by us,
// or reports an event at position 0. Each must leave its own reason in the report.
INSTANTIATE_TEST_SUITE_P(
    Receptions, RecordNothing,
    ::testing::Values(NothingCase{"ConnectAndThenNothing", 0, {}, false, false, RecordOutcome::kStalled,
                                  "the modem sent no data"},
                      NothingCase{"EtxAtOnce", 0, {}, true, false, RecordOutcome::kModemEnded,
                                  "the modem ended the reception before any data came"},
                      NothingCase{"StopBeforeTheFirstByte", 5000, {}, false, true, RecordOutcome::kStopped,
                                  "stopped before any data came"},
                      NothingCase{"BusyToneFirst", 5000, {{0, 'b'}}, false, false, RecordOutcome::kModemEvent,
                                  "busy tone before any data came"}),
    [](const auto& info) { return std::string(info.param.name); });

struct WriteFailureCase {
  const char* name;
  // Includes the 16 header bytes, which is why the limits below are written as 16 plus a number of
  // data bytes.
  rlim_t limit;  // bytes a file may have
  bool keeps;    // some data is kept
};

void PrintTo(const WriteFailureCase& c, std::ostream* os) { *os << c.name; }

class RecordWriteFailure : public Record, public ::testing::WithParamInterface<WriteFailureCase> {};

// A size limit stands for a full disk: the same write error mid-recording.
TEST_P(RecordWriteFailure, KeepsWhatWasWrittenWholeUnderItsName) {
  const WriteFailureCase& c = GetParam();
  Earlier(kEarlier);
  test::SimOptions o;
  o.recordData = Data(30000, 37);
  struct rlimit saved;
  // The limit holds for the whole process, so the old value is kept and put back right after the
  // run, before the checks read or write anything else.
  getrlimit(RLIMIT_FSIZE, &saved);
  host_.onAsked = [&] {
    // Once the file is made, before the data: the header is written then.
    struct rlimit small = saved;
    // Lowering only the soft limit allows it to be raised again without privileges. A write past
    // it fails with "File too large" provided that SIGXFSZ does not end the process.
    small.rlim_cur = c.limit;
    setrlimit(RLIMIT_FSIZE, &small);
  };
  RecordResult r = Run(o);
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(r.outcome, RecordOutcome::kWriteFailed);
  EXPECT_EQ(r.reason, "File too large");
  EXPECT_EQ(Stray(), std::vector<std::string>{});
  if (c.keeps) {
    EXPECT_TRUE(r.kept);
    // Cut at the last whole write, before the limit.
    EXPECT_LE(r.bytes, c.limit - 16);
    // With a limit of 9016 bytes the data kept lies between 4904 and 9000 bytes: at most one piece
    // of 4096 bytes may be missing below the limit.
    EXPECT_GE(r.bytes, c.limit - 16 - 4096);
    EXPECT_EQ(Recorded(1), Prefix(o.recordData, r.bytes));
    EXPECT_EQ(ReportRecording(r, "COM1", path_).line,
              path_ + " cannot be written: File too large; the first " + SecondsText(r.bytes, 1) +
                  " seconds are kept in " + path_);
  } else {
    // Here the header and ten bytes would fit, but no complete piece of data was written, so the
    // earlier file stays in place.
    EXPECT_FALSE(r.kept);
    EXPECT_EQ(FileBytes(), Text(kEarlier));
    EXPECT_EQ(ReportRecording(r, "COM1", path_).line, path_ + " cannot be written: File too large");
  }
  EXPECT_EQ(LastCommands(3), kClosing) << "the modem is stopped and put back";
  EXPECT_EQ(sim_->DuringReception(), (Bytes{0x10, '!'}));
}

INSTANTIATE_TEST_SUITE_P(
    Limits, RecordWriteFailure,
    ::testing::Values(WriteFailureCase{"AfterSeconds", 16 + 9000, true},
                      WriteFailureCase{"AtTheFirstData", 16 + 10, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The number follows the highest of the names with five digits, in either letter case:
// rec00007.zvd leads to 8, while REC0003.ZVD and RECORD.ZVD are not counted. A gap below the
// highest is not filled, so 2 and 3 give 4. After 99999 the first free number from the start is
// taken.
TEST_F(Record, FreeNamesFollowTheHighestAndNeverReplace) {
  struct Case {
    std::vector<std::string> there;  // files in the folder
    std::string kept;
  };
  const std::vector<Case> cases = {
      {{}, "REC00001.ZVD"},
      {{"REC00001.ZVD", "rec00007.zvd", "REC0003.ZVD", "RECORD.ZVD"}, "REC00008.ZVD"},
      {{"REC00002.ZVD", "rec00003.ZVD"}, "REC00004.ZVD"},
      {{"REC99999.ZVD", "REC00001.ZVD"}, "REC00002.ZVD"},  // run out: from the start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directory(dir_);
    // The files contain their own names, so the check at the end of the round would show one that
    // was overwritten.
    for (const std::string& name : c.there) std::ofstream(dir_ + "/" + name) << name;
    std::error_code ec;
    OutputFile out = OutputFile::Create(dir_ + "/NONAME.ZVD", ec);
    ASSERT_FALSE(ec);
    out.Handle().Write("take", 4, ec);
    std::string keptAs;
    // The file was created under NONAME.ZVD; here it gets its final name, and keptAs tells which
    // one was free.
    ASSERT_TRUE(KeepUnderFreeName(out, dir_, "REC", ".ZVD", keptAs, ec)) << ErrorText(ec);
    EXPECT_EQ(keptAs, dir_ + "/" + c.kept);
    std::ifstream in(keptAs);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "take");
    for (const std::string& name : c.there) {
      std::ifstream was(dir_ + "/" + name);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(was), {}), name);
    }
    EXPECT_EQ(Stray(), std::vector<std::string>{});
  }
}

TEST_F(Record, SilentModemIsBoundedAndLeavesNoFile) {
  test::SimOptions o;
  o.silent = true;
  RecordResult r = Run(o);
  EXPECT_EQ(r.outcome, RecordOutcome::kNoModem);
  // AT goes out first, but its answer is not insisted on; AT E0 is the first command that must be
  // answered. Failing there counts as having no modem, not as one command without an answer.
  EXPECT_EQ(r.command, "AT E0");
  EXPECT_FALSE(r.kept);
  EXPECT_FALSE(std::filesystem::exists(path_));
  EXPECT_FALSE(host_.started);
  EXPECT_EQ(ReportRecording(r, "/dev/ttyS0", path_).line, "no modem answers on /dev/ttyS0");
}

TEST_F(Record, SetupCommandWithoutAnswerIsNamed) {
  test::SimOptions o;
  // The command that the default settings give. The modem has answered the earlier ones by then,
  // so the outcome is kNoAnswer and the closing dialogue still follows.
  o.unanswered = {"AT+VSD=15,70"};
  RecordResult r = Run(o);
  EXPECT_EQ(r.outcome, RecordOutcome::kNoAnswer);
  EXPECT_EQ(r.command, "AT+VSD=15,70");
  EXPECT_FALSE(std::filesystem::exists(path_));
  EXPECT_EQ(sim_->Receptions(), 0);
  EXPECT_EQ(LastCommands(3), kClosing);
}

// A refusal is told apart from silence: the outcome is kRefused, and the report names the command
// that the modem did not accept.
TEST_F(Record, DeviceTheModemDoesNotHaveIsRefused) {
  RecordSettings s;
  s.device = 7;
  RecordResult r = Run({}, s);
  EXPECT_EQ(r.outcome, RecordOutcome::kRefused);
  EXPECT_EQ(ReportRecording(r, "COM1", path_).line, "the modem refuses AT+VLS=7");
  EXPECT_FALSE(std::filesystem::exists(path_));
  EXPECT_EQ(LastCommands(3), kClosing);
}

TEST_F(Record, StopBeforeTheDataLeavesNothing) {
  // Yes from the first question on, so the set-up ends after AT. The closing dialogue is still
  // sent, and with no reception begun the outcome is kCancelled and not kStopped.
  host_.stopWhen = [](std::uint64_t) { return true; };
  RecordResult r = Run({});
  EXPECT_EQ(r.outcome, RecordOutcome::kCancelled);
  EXPECT_FALSE(r.kept);
  EXPECT_FALSE(std::filesystem::exists(path_));
  EXPECT_EQ(sim_->Receptions(), 0);
  EXPECT_EQ(sim_->Commands(), (std::vector<std::string>{"AT", "ATH+VSL=0", "AT+FCLASS=0", "AT&F"}));
}

TEST_F(Record, FileThatCannotBeCreatedStopsBeforeTheModemIsTouched) {
  // A folder that does not exist. The output file is created before the first byte goes to the
  // modem, so a bad path costs no dialogue.
  path_ = dir_ + "/no/such/folder/TAKE.ZVD";
  RecordResult r = Run({});
  EXPECT_EQ(r.outcome, RecordOutcome::kWriteFailed);
  EXPECT_EQ(r.reason, "No such file or directory");
  EXPECT_TRUE(sim_->Received().empty());
}

TEST_F(Record, DeviceListComesFromTheModem) {
  struct Case {
    std::string listed;
    std::vector<int> devices;
  };
  // The list can come as single numbers or with ranges in brackets; (0-2),16 is spread out to 0,
  // 1, 2 and 16.
  for (const Case& c : {Case{"0,1,2,8,16", {0, 1, 2, 8, 16}}, Case{"(0-2),16", {0, 1, 2, 16}}}) {
    test::SimOptions o;
    o.devices = c.listed;
    sim_ = std::make_unique<test::SimModem>(o);
    ASSERT_TRUE(com_.OpenDevice(sim_->SlavePath()));
    std::string failed;
    auto devices = QueryModemDevices(com_, failed);
    ASSERT_TRUE(devices) << failed;
    EXPECT_EQ(*devices, c.devices);
    sim_->Settle(2000);
    // The query leaves the voice class again when it has its answer, so the modem is not left in
    // voice mode.
    EXPECT_EQ(LastCommands(2), (std::vector<std::string>{"AT+VLS=?", "AT+FCLASS=0"}));
  }
}

TEST_F(Record, DeviceListOfASilentModemNamesTheCommand) {
  test::SimOptions o;
  o.silent = true;
  sim_ = std::make_unique<test::SimModem>(o);
  ASSERT_TRUE(com_.OpenDevice(sim_->SlavePath()));
  std::string failed;
  EXPECT_FALSE(QueryModemDevices(com_, failed));
  EXPECT_EQ(failed, "AT E0");
}

// A window's side: the text of the playback window's size, a script of
// keys (then none), and the message boxes shown.
class QuietPlayer : public PlaybackHost {
 public:
  TextWindow text{38, 10, 0x1E};
  std::vector<std::string> messages;
  std::vector<int> keys;
  std::size_t polls = 0;
  // Runs on each poll, before the keys are looked at, and also during the set-up when no key is
  // given out yet.
  std::function<void()> onPoll;
  ConsoleOut& Text() override { return text; }
  void Flush() override {}
  // The keys come once the data flows.
  int PollKey() override {
    if (onPoll) onPoll();
    // Until row 4 shows CONNECT no key is used up; an Escape given out earlier would cancel the
    // set-up instead of stopping the recording.
    if (text.Row(4).find("CONNECT") == std::string::npos) return -1;
    return polls < keys.size() ? keys[polls++] : -1;
  }
  void Message(std::string_view m, bool) override { messages.emplace_back(m); }
};

class RecordWindow : public Record {
 protected:
  // The counterpart of Run() for the window: the questions, the progress and the messages go
  // through window_, and host_ is not used.
  RecordResult RunInWindow(test::SimOptions options) {
    sim_ = std::make_unique<test::SimModem>(std::move(options));
    EXPECT_TRUE(com_.OpenDevice(sim_->SlavePath())) << com_.OpenError();
    RecordResult r = RecordInWindow(window_, com_, RecordSettings{}, path_);
    sim_->Settle(3000);
    return r;
  }
  QuietPlayer window_;
};

TEST_F(RecordWindow, ShowsTheRecordingAndEscapeStopsIt) {
  test::SimOptions o;
  o.recordData = Data(4800, 19);
  o.recordEvents = {{10, '5'}};  // in the first piece the line takes
  // The two -1 entries are polls without a key, so the Escape comes at the fourth poll after
  // CONNECT.
  window_.keys = {-1, -1, 'x', 27};  // another key first: read and ignored
  RecordResult r = RunInWindow(o);
  EXPECT_EQ(r.outcome, RecordOutcome::kStopped);
  EXPECT_TRUE(window_.messages.empty());
  const TextWindow& t = window_.text;
  EXPECT_EQ(t.Row(2), "  Compression: 2-Bit-ADPCM");
  EXPECT_EQ(t.Row(3), "  ModemDevice: Telco Line");
  EXPECT_EQ(t.Row(4), "  Modem Init = CONNECT");
  // Only the label is compared, because how much had been recorded at the Escape is not fixed.
  EXPECT_EQ(t.Row(6).rfind("  Recorded   : ", 0), 0u) << t.Row(6);
  EXPECT_EQ(t.Row(7), "  Event      : DTMF 5");
  // The button pressed, on the playback window's row.
  EXPECT_EQ(t.Row(8), "             Escape");
  EXPECT_EQ(t.At(12, 8).attr, 0x2F);
  EXPECT_EQ(t.Row(9), "");
}

TEST_F(RecordWindow, HangUpIsReportedWithTheDataKept) {
  test::SimOptions o;
  o.recordData = Data(9000, 23);
  o.recordHangUpAfter = 3000;
  RecordResult r = RunInWindow(o);
  EXPECT_TRUE(r.kept);
  EXPECT_EQ(window_.messages, std::vector<std::string>{" The modem hung up.\r What was received\r is kept. "});
}

TEST_F(RecordWindow, NothingRecordedIsSaidAndNotKept) {
  // Default options offer no data, so the modem connects and then sends nothing.
  RecordResult r = RunInWindow({});
  EXPECT_FALSE(r.kept);
  EXPECT_EQ(window_.messages, std::vector<std::string>{" Nothing was recorded:\r the modem sent no data. "});
  EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(RecordWindow, AnEndingSignalStopsItAndKeepsItUnderAFreeName) {
  for (int sig : {SIGHUP, SIGTERM, SIGQUIT}) {
    SCOPED_TRACE(sig);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directory(dir_);
    std::ofstream(dir_ + "/REC00001.ZVD") << "an earlier one";
    test::SimOptions o;
    o.recordData = Data(24000, 41);
    sim_ = std::make_unique<test::SimModem>(o);
    ASSERT_TRUE(com_.OpenDevice(sim_->SlavePath()));
    // The new window also drops the onPoll of the round before, which refers to that round's
    // signal holder.
    window_ = QuietPlayer{};
    // While this exists the three signals are caught and noted, so raise() below does not end the
    // test program.
    HeldSignals ending({SIGHUP, SIGTERM, SIGQUIT});
    window_.onPoll = [&] {
      // The signal is raised once, when two seconds are shown; the check of Caught() keeps later
      // polls from raising it again.
      if (window_.text.Row(6).find(" 2.0 sec") != std::string::npos && ending.Caught() == 0) raise(sig);
    };
    RecordResult r = RecordInWindow(window_, com_, RecordSettings{}, path_, &ending);
    sim_->Settle(3000);
    EXPECT_EQ(ending.Caught(), sig);
    EXPECT_EQ(r.outcome, RecordOutcome::kStopped);
    EXPECT_TRUE(window_.messages.empty()) << "nobody is left to read one";
    // REC00001.ZVD is already there, so the recording gets the next number and the target path
    // stays unused.
    EXPECT_EQ(r.keptAs, dir_ + "/REC00002.ZVD");
    EXPECT_FALSE(std::filesystem::exists(path_));
    std::ifstream in(r.keptAs, std::ios::binary);
    const Bytes kept(std::istreambuf_iterator<char>(in), {});
    // 1.95 seconds at 2400 bytes a second are 4680 data bytes, after the 16 of the header.
    ASSERT_GE(kept.size(), 16u + 4680);  // "2.0" is shown from 1.95 s on
    EXPECT_EQ(kept, Zvd(1, Prefix(o.recordData, kept.size() - 16)));
    std::ifstream earlier(dir_ + "/REC00001.ZVD");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "an earlier one");
    EXPECT_EQ(sim_->DuringReception(), (Bytes{0x10, '!'}));
    EXPECT_EQ(LastCommands(3), kClosing);
  }
}

TEST_F(Record, RecordedFilePlaysBackAsTheSameDataBytes) {
  test::SimOptions o;
  o.recordData = Data(12000, 17);
  // The event stands at the very end of the data, so it ends the recording with all 12000 bytes in
  // the file.
  o.recordEvents = {{12000, 'q'}};
  RecordResult r = Run(o);
  ASSERT_EQ(r.outcome, RecordOutcome::kModemEvent);
  ASSERT_EQ(Recorded(1), o.recordData);

  QuietPlayer player;
  ModemResults found;
  found.ModemFound = true;
  // Uses the same open port and the same modem as the recording, so it also shows that the closing
  // dialogue left the modem ready for a playback.
  PlayZvdOnModem(player, com_, found, path_, 1);
  sim_->Settle(3000);
  EXPECT_TRUE(player.messages.empty()) << player.messages[0];
  EXPECT_EQ(sim_->VoiceData(), o.recordData);
  EXPECT_EQ(sim_->Transmissions(), 1);
}

}  // namespace
}  // namespace varkel::modem
